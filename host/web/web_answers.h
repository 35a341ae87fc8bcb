// The fixed places the module's answers go to (fm_result_*, fm_text_*, fm_state), for the
// exports of every file: the page reads them at once after each call.
#ifndef FMTUNE_HOST_WEB_WEB_ANSWERS_H
#define FMTUNE_HOST_WEB_WEB_ANSWERS_H

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t>& answerBytes();
std::string& answerText();
// 18 numbers.
int32_t* answerState();

class KeyMap;
// The page's one key map, on the page's clock: its player's keys and its editor's play keys.
KeyMap& pageKeys();
// The page's clock at `milliseconds`, for the key map's waits.
void setPageClock(double milliseconds);

// What an editor key asks of the host (editing::EditRequest), each by the page's name for it
// in the enum's order, as a JSON array's items.
std::string editRequestNames();

#endif
