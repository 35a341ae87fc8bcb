/*
 * Hands out the text line by line, keeping a reference to it, so the text must outlive the object.
 */
#include "authoring/source_lines.h"

namespace authoring {

namespace {

const char byteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

SourceLines::SourceLines(const std::string& text) : text_(text) {
    if (text_.compare(0, sizeof byteOrderMark - 1, byteOrderMark) == 0)
        start_ = sizeof byteOrderMark - 1;
}

bool SourceLines::next(std::string& line) {
    if (done_)
        return false;
    ++number_;
    const size_t end = text_.find_first_of("\n\r", start_);
    if (end == std::string::npos) {
        line = text_.substr(start_);
        done_ = true;
        return true;
    }
    line = text_.substr(start_, end - start_);
    start_ = end + 1;
    // CR LF counts as one end: "a\r\nb" gives a and b, with no empty line between.
    if (text_[end] == '\r' && start_ < text_.size() && text_[start_] == '\n')
        ++start_;
    return true;
}

}  // namespace authoring
