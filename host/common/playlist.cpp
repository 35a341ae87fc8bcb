/*
 * Steps through a list that the constructor keeps from being empty, holding the position within
 * its ends so that current() has a name to return.
 */
#include "host/common/playlist.h"

#include <utility>

Playlist::Playlist(std::vector<std::string> names) : names_(std::move(names)) {
    if (names_.empty()) {
        names_.emplace_back();
    }
}

std::string Playlist::place() const {
    return names_.size() > 1 ? std::to_string(position_ + 1) + "/" + std::to_string(names_.size())
                             : std::string();
}

bool Playlist::step(int delta) {
    if (delta < 0) {
        const size_t back = static_cast<size_t>(-delta);
        // Compared before subtracting, as size_t would wrap: from position 1, three back gives 0.
        position_ = position_ > back ? position_ - back : 0;
        return true;
    }
    position_ += static_cast<size_t>(delta);
    if (position_ >= names_.size()) {
        position_ = names_.size() - 1;
        return false;
    }
    return true;
}
