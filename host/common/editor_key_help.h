// The editor's keys as the view lists them on '?' and fmtune edit --help prints them (and so
// the manual page), for the terminal and the page alike: one list, so that they cannot say
// different things. Every place that takes keys has its part: the grid, the order list, the
// instrument panel, a line of text, the questions the editor asks and the pages behind keys.
#ifndef FMTUNE_HOST_COMMON_EDITOR_KEY_HELP_H
#define FMTUNE_HOST_COMMON_EDITOR_KEY_HELP_H

#include <cstddef>
#include <string>
#include <vector>

#include "playback/view/text_page.h"

// Headings have an empty `does`.
const std::vector<KeyHelp>& editorKeyHelp();

// The list as lines of text at most `width` wide: the keys in a column as wide as they are, what
// they do wrapped beside them (playback/view/text_page.h). The width fmtune edit --help prints it
// in, indented, within 80 columns, and the page lists it in.
constexpr size_t editorKeyHelpWidth = 76;
std::vector<std::string> editorKeyHelpLines(size_t width = editorKeyHelpWidth);

#endif
