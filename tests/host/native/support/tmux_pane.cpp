#include "tests/host/native/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "tests/editing/key_script.h"

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

namespace {

// A named key of a script as tmux calls it; modifiers as C-, S- and M-.
std::string tmuxName(const std::string& name) {
    static const std::map<std::string, std::string> names = {
        {"up", "Up"},      {"down", "Down"},   {"left", "Left"},  {"right", "Right"},
        {"pgup", "PPage"}, {"pgdn", "NPage"},  {"home", "Home"},  {"end", "End"},
        {"ins", "IC"},     {"del", "DC"},      {"bs", "BSpace"},  {"tab", "Tab"},
        {"btab", "BTab"},  {"enter", "Enter"}, {"esc", "Escape"}, {"space", "Space"},
        {"lt", "<"},       {"gt", ">"}};
    if (name.size() > 2 && name[1] == '-') {
        const std::string inner = name.substr(2);
        const auto found = names.find(inner);
        const char modifier = name[0] == 'A' ? 'M' : name[0];
        return std::string(1, modifier) + "-" + (found != names.end() ? found->second : inner);
    }
    const auto found = names.find(name);
    return found != names.end() ? found->second : name;
}

}  // namespace

// A server of its own for each pane: one that is still shutting down for the pane before would
// otherwise take the new session down with it. The pane stays when its command ends (set before
// the session is made, so that even a command that ends at once leaves it), with nothing added to
// its screen, so that what the command left there can be read at any time after.
TmuxPane::TmuxPane(const std::string& command, int width, int height, const std::string& tag)
    : socket_("fmtune-test-" + std::to_string(getpid()) + "-" + std::to_string(panesMade_++) +
              tag) {
    run(tmux() + " start-server \\; set-option -gw remain-on-exit on \\; set-option -gw" +
        " remain-on-exit-format '' \\; new-session -d -x " + std::to_string(width) + " -y " +
        std::to_string(height) + " '" + command + "'");
}

TmuxPane::~TmuxPane() {
    run(tmux() + " kill-server 2>/dev/null");
}

std::string TmuxPane::screen() const {
    return run(tmux() + " capture-pane -p 2>/dev/null");
}

std::string TmuxPane::styledScreen() const {
    return run(tmux() + " capture-pane -p -e 2>/dev/null");
}

void TmuxPane::keys(const std::string& names) const {
    run(tmux() + " send-keys " + names + " 2>/dev/null");
}

void TmuxPane::type(const std::string& text) const {
    std::string quoted;
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    run(tmux() + " send-keys -l '" + quoted + "'");
}

void TmuxPane::typeScript(const std::string& script) const {
    for (const std::string& token : keyTokens(script)) {
        if (token.size() == 1) {
            type(token);
        } else {
            keys("'" + tmuxName(token.substr(1, token.size() - 2)) + "'");
        }
    }
}

void TmuxPane::resize(int width, int height) const {
    run(tmux() + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

int TmuxPane::processId() const {
    return std::atoi(run(tmux() + " display-message -p '#{pane_pid}' 2>/dev/null").c_str());
}

bool TmuxPane::alive() const {
    return run(tmux() + " display-message -p '#{pane_dead}' 2>/dev/null") == "0\n";
}

bool TmuxPane::waitFor(const std::function<bool(const std::string&)>& test, double seconds) const {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (test(screen())) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
