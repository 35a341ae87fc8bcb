// A bank open in the editor's instrument panel, the same in the terminal and the page: its
// instruments listed as fmtune bank list lists them, one chosen with the arrows, heard on the
// panel's piano keys on the audition chip, and taken into the tune. The edit session holds it
// while it is open; the hosts hand it the bank's bytes however they come by them.
#ifndef FMTUNE_HOST_COMMON_BANK_BROWSER_H
#define FMTUNE_HOST_COMMON_BANK_BROWSER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/bank_intake.h"
#include "playback/view/play_view.h"

class BankBrowser {
  public:
    // The bank must list at least one instrument.
    explicit BankBrowser(TakenBank bank);

    const TakenBank& bank() const { return bank_; }
    // The chosen instrument, by its index in the bank.
    size_t chosen() const { return listed_[at_]; }
    // Up, Down, PgUp, PgDn, Home, End (the editor's key codes): true when the key is one.
    bool move(int key);

    // The instruments notes are struck with while the bank is open: the chosen one, as
    // instrument 01 of a source of its own.
    std::string auditionSource() const;

    // `height` lines: a heading that says what Enter and Ctrl-A take the chosen instrument as
    // (`into`, the panel's instrument), the list around the chosen one, and what it drops.
    std::vector<ViewLine> lines(size_t width, int height, uint8_t into) const;

  private:
    TakenBank bank_;
    std::vector<size_t> listed_;
    size_t at_ = 0;  // in listed_
};

#endif
