// The part of SDL2 the audio device uses, opened on first use (host/native/devices/
// shared_library.h). The declarations come from SDL's own header, so the types are checked
// against it at build time; only the linking waits until a device is wanted.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_SDL_AUDIO_H
#define FMTUNE_HOST_NATIVE_DEVICES_SDL_AUDIO_H

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>

struct SdlAudio {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;

    // The library, loaded the first time it is asked for; null when it cannot be, and `fault`
    // then says why in the loader's words.
    static const SdlAudio* get(std::string& fault);
};

#endif
