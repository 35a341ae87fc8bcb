/*
 * Fills a table of SDL2's audio functions by name when it is first asked for, so the program
 * itself needs no link to SDL2.
 */
#include "host/native/devices/sdl_audio.h"

#include "host/native/devices/shared_library.h"

namespace {

// The chain stops at the first name not found, so true means that every pointer is set.
bool findAll(SharedLibrary& library, SdlAudio& f) {
    return library.find("SDL_SetHint", f.SetHint) &&
           library.find("SDL_InitSubSystem", f.InitSubSystem) &&
           library.find("SDL_QuitSubSystem", f.QuitSubSystem) &&
           library.find("SDL_GetError", f.GetError) &&
           library.find("SDL_OpenAudioDevice", f.OpenAudioDevice) &&
           library.find("SDL_PauseAudioDevice", f.PauseAudioDevice) &&
           library.find("SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus) &&
           library.find("SDL_CloseAudioDevice", f.CloseAudioDevice);
}

}  // namespace

const SdlAudio* SdlAudio::get(std::string& fault) {
    // Found on the first device, and never let go (shared_library.h says why).
    return functionsOf(FMTUNE_SDL2_SONAME, findAll, fault);
}
