// What an OPL2 board lacks that a stream of OPL3 writes may use, and which writes the Opl2 link
// leaves out. An OPL2 has one register bank of nine two-operator channels, waveforms 0..3 and no
// OPL3 mode, so a stream needs an OPL3 when it keys a note on in the second bank, joins
// channels into four-operator voices (0x104) or picks waveforms 4..7 while the OPL3 mode is on.
// Everything else of the second bank (the player's reset sweeps it, instruments are programmed
// there before they sound) only keeps silent what an OPL2 does not have, and is left out
// unsaid; so are waveforms 4..7, which an OPL2 would read as others.
#ifndef FMTUNE_OPL_LINK_OPL2_LACKS_H
#define FMTUNE_OPL_LINK_OPL2_LACKS_H

#include <cstdint>
#include <string>

#include "opl_link/link_write.h"

struct Opl2Lacks {
    bool secondBankNotes = false;
    bool fourOperatorVoices = false;
    bool upperWaveforms = false;

    bool any() const { return secondBankNotes || fourOperatorVoices || upperWaveforms; }
    // "no second register bank (notes on chip channels 10-18) and no four-operator voices"
    std::string words() const;
};

class Opl2Check {
  public:
    void see(LinkWrite write);
    const Opl2Lacks& lacks() const { return lacks_; }

  private:
    Opl2Lacks lacks_;
    bool opl3Mode_ = false;
};

// Whether the Opl2 link sends this write, with the OPL3 mode as the writes before it left it.
bool opl2Carries(LinkWrite write, bool opl3Mode);
// The OPL3 mode as a write leaves it.
bool opl3ModeAfter(LinkWrite write, bool opl3Mode);

#endif
