// Several files given to play, one after another, the same list for whatever plays them (the
// terminal's play now, a mixer of the page's later): which one plays, which of how many it is, and
// the steps a listener takes through them. It holds names only: each host takes the file when its
// turn comes, so that a file that cannot be read is said when it would have played, and skipped.
#ifndef FMTUNE_HOST_COMMON_PLAYLIST_H
#define FMTUNE_HOST_COMMON_PLAYLIST_H

#include <cstddef>
#include <string>
#include <vector>

class Playlist {
  public:
    // At least one name; none given is the built-in tune's empty name.
    explicit Playlist(std::vector<std::string> names);

    const std::string& current() const { return names_[position_]; }
    size_t position() const { return position_; }
    size_t size() const { return names_.size(); }
    // "2/5", which of how many plays now; empty for a list of one, which needs no saying.
    std::string place() const;
    // On by `delta` files: false once past the last (the list is done); back before the first is
    // the first again.
    bool step(int delta);

  private:
    std::vector<std::string> names_;
    size_t position_ = 0;
};

#endif
