#include "host/dos/program_driver.h"
#include "tune/builtin_tune.h"

extern "C" int programMain() {
    return playTune(builtinTuneImage);
}
