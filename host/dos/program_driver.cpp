#include "host/dos/program_driver.h"

#include "chip/opl3_registers.h"
#include "host/dos/opl_port.h"
#include "host/dos/platform.h"
#include "host/dos/program_player.h"
#include "host/dos/tick_timer.h"
#include "player/player_view.h"

TunePlayer programPlayer;
volatile uint8_t breakRequested;

namespace {

// The flag comes first on every pass: once the tune has repeated, a waiting key is left for
// whoever reads the console next.
void waitForEnd() {
    for (;;) {
        if (tuneRepeated != 0) {
            return;
        }
        if (consoleKeyWaiting()) {
            consoleReadKey();
            return;
        }
        // DOS reports a break from inside the key test, which then finds no key.
        if (breakRequested != 0) {
            return;
        }
    }
}

}  // namespace

int playTune(const uint8_t* image) {
    // A chip left in OPL2 mode, after power-on or by another program, takes no write to its
    // second bank, and the reset that load ends with writes that bank before it turns OPL3
    // mode on. Turning the mode on first lets the reset reach both banks.
    writeOplPort(nullptr, opl3::opl3Enable, opl3::opl3ModeOn);
    // Whether the image was accepted is not looked at: a rejected one leaves a player without
    // a writer, whose ticks and final reset reach no port, and a rate the timer service runs
    // at its slowest.
    programPlayer.load(image, writeOplPort, nullptr);
    // DOS's own break handling would end the program with vector 8 still on its handler. DOS
    // puts vector 0x23 back from the program segment prefix when the program ends.
    writeVector(program_driver::breakVector, breakInterruptEntry());
    installTickTimer(
        static_cast<uint32_t>(static_cast<int32_t>(PlayerView(programPlayer).tickRate())));
    waitForEnd();
    removeTickTimer();
    programPlayer.reset();
    return 0;
}
