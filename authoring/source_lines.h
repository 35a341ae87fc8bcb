// Cutting tune source text into lines as an editor shows them, whatever wrote the line ends.
#ifndef FMTUNE_AUTHORING_SOURCE_LINES_H
#define FMTUNE_AUTHORING_SOURCE_LINES_H

#include <cstddef>
#include <string>

namespace authoring {

// A line ends at a line feed, a carriage return, or the two as a pair (CR LF), so that sources
// from any system read alike, mixed ones too, and LF CR is two line ends. Line numbers count
// lines as an editor shows them. A text of n line ends has n + 1 lines, the last maybe empty.
// A byte order mark at the start, which some editors write, is not part of the first line.
class SourceLines {
  public:
    explicit SourceLines(const std::string& text);
    // The next line without its line end, false after the last one.
    bool next(std::string& line);
    // The number of the line that next() gave last, from 1.
    int number() const { return number_; }

  private:
    const std::string& text_;
    size_t start_ = 0;
    int number_ = 0;
    bool done_ = false;
};

}  // namespace authoring

#endif
