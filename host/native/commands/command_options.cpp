/*
 * Turns a command's arguments into options, and prints what the commands have to say on stderr.
 * Parsing never prints or exits: the first fault is kept as a refusal, which the command passes to
 * usageError after it has looked at help. Number values stay text until a command hands them to
 * parseCount with its own range.
 */
#include "host/native/commands/command_options.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "outcome/shown_text.h"

// A flag and an option not given both yield "", so has() is what tells them apart.
std::string CommandOptions::value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

CommandOptions parseCommandOptions(const Arguments& args,
                                   std::initializer_list<KnownOption> accepted,
                                   Positionals positionals) {
    CommandOptions options;
    // Stops at the first refusal: "--bogus --help" is a usage error, while "--help --bogus" still
    // shows the help, as commands test help first.
    for (size_t i = 0; i < args.size() && !options.refusal; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        // A lone "-" is shorter than two characters and so counts as a file, not an option.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!options.files.empty() && positionals == Positionals::One) {
                options.refusal.reason = "more than one file given";
            }
            options.files.push_back(arg);
            options.file = options.files.front();
            continue;
        }
        // Only the first '=' splits, so "--output=a=b" gives the value "a=b". Without one, substr
        // up to npos keeps the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const KnownOption* match = nullptr;
        for (const KnownOption& candidate : accepted) {
            if (name == candidate.name ||
                (candidate.shortName != nullptr && name == candidate.shortName)) {
                match = &candidate;
            }
        }
        if (match == nullptr) {
            options.refusal.reason = "unknown option '" + name + "'";
        } else if (!match->takesValue) {
            if (equals != std::string::npos) {
                options.refusal.reason = std::string(match->name) + " takes no value";
            }
            options.values[match->name] = std::string();
        } else if (equals != std::string::npos) {
            options.values[match->name] = arg.substr(equals + 1);
        } else if (match->valueOptional) {
            // Has to be tried before the next argument is taken, or "--normalize song" would
            // swallow the file name as its value.
            options.values[match->name] = std::string();
        } else if (i + 1 < args.size()) {
            // Takes the next argument as it is, even one that starts with '-', and steps past it.
            // An option given twice keeps its last value.
            options.values[match->name] = args[++i];
        } else {
            options.refusal.reason = std::string(match->name) + " needs a value";
        }
    }
    return options;
}

bool parseCount(const std::string& text, uint32_t lowest, uint32_t highest, uint32_t& count) {
    if (text.empty()) {
        return false;
    }
    uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(digit - '0');
        // Testing after each digit keeps value within 32 bits before the next multiplication, so
        // 64 bits cannot overflow however long the text is. With highest 254, "255" goes 2, 25,
        // 255 and is refused.
        if (value > highest) {
            return false;
        }
    }
    if (value < lowest) {
        return false;
    }
    count = static_cast<uint32_t>(value);
    return true;
}

int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "fmtune %s: %s\nTry 'fmtune %s --help' for more information.\n", command,
                 shownText(message, 400).c_str(), command);
    return exitUsage;
}

void sayLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up its argument list, so the printing pass needs a copy made
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // One byte more than the text for the terminator vsnprintf writes, which pop_back then drops.
    // A failed measurement counts as length 0.
    std::string line(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.pop_back();
    // Callers may end their format with a newline or not; it is taken off before shownText and one
    // is put back after.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    std::fprintf(stderr, "%s\n", shownText(line, 400).c_str());
}
