#include "host/native/devices/sdl_audio.h"

#include "host/native/devices/shared_library.h"

namespace {

struct Loaded {
    SharedLibrary library{FMTUNE_SDL2_SONAME};
    SdlAudio functions;
    bool complete = false;

    Loaded() {
        SdlAudio& f = functions;
        complete = library.find("SDL_SetHint", f.SetHint) &&
                   library.find("SDL_InitSubSystem", f.InitSubSystem) &&
                   library.find("SDL_QuitSubSystem", f.QuitSubSystem) &&
                   library.find("SDL_GetError", f.GetError) &&
                   library.find("SDL_OpenAudioDevice", f.OpenAudioDevice) &&
                   library.find("SDL_PauseAudioDevice", f.PauseAudioDevice) &&
                   library.find("SDL_GetAudioDeviceStatus", f.GetAudioDeviceStatus) &&
                   library.find("SDL_CloseAudioDevice", f.CloseAudioDevice);
    }
};

}  // namespace

const SdlAudio* SdlAudio::get(std::string& fault) {
    // Made once, on the first device, and never let go (shared_library.h says why).
    static const Loaded* const loaded = new Loaded();
    if (!loaded->complete) {
        fault = loaded->library.fault();
        return nullptr;
    }
    return &loaded->functions;
}
