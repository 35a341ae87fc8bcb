// The small option grammar the front end's commands share: at most one positional tune file (or
// several, for a command that takes a list),
// options as "--name value", "--name=value" or a short "-o value", flags without a value, and
// options whose value may be left out ("--normalize" or "--normalize=-14").
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_COMMAND_OPTIONS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_COMMAND_OPTIONS_H

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "host/native/commands/commands.h"
#include "outcome/refusal.h"

struct KnownOption {
    const char* name;       // "--rate"
    const char* shortName;  // "-o", or nullptr
    bool takesValue;
    // The value may be left out: given only as "--name=value", else the option is a flag.
    bool valueOptional = false;
};

struct CommandOptions {
    std::string file;  // the positional argument (a tune or source file); empty when none was given
    std::vector<std::string> files;             // every positional argument, in order
    std::map<std::string, std::string> values;  // by long name; flags map to ""
    bool help = false;
    Refusal refusal;  // a usage error; none when the arguments were well formed

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string value(const std::string& name) const;
};

// What fmtune play and fmtune edit take for a real chip and a keyboard
// (host/native/devices/live_peers.h).
constexpr KnownOption boardOption{"--opl", nullptr, true};
constexpr KnownOption forceOption{"--force", nullptr, false};
constexpr KnownOption midiOption{"--midi", nullptr, true};
constexpr KnownOption velocityOption{"--velocity", nullptr, false};
constexpr KnownOption channelOption{"--midi-channel", nullptr, true};
constexpr KnownOption instrumentOption{"--midi-instrument", nullptr, true};
constexpr KnownOption chordsOption{"--chords", nullptr, false};

enum class Positionals : uint8_t { One, Several };

// "--help" and "-h" are always known. More than one positional argument is a usage error unless
// `positionals` is Several; `file` is then the first.
CommandOptions parseCommandOptions(const Arguments& args,
                                   std::initializer_list<KnownOption> accepted,
                                   Positionals positionals = Positionals::One);

// A count as the options take one: decimal digits only (no sign, space or fraction; leading
// zeros are fine), lowest..highest. False leaves `count` as it was.
bool parseCount(const std::string& text, uint32_t lowest, uint32_t highest, uint32_t& count);

// Prints "fmtune NAME: message" and a line pointing to NAME's --help on stderr, rather than the
// whole help, whose first lines would scroll the message away; returns exitUsage.
int usageError(const char* command, const std::string& message);

#endif
