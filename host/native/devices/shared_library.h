// A system library opened when it is first needed rather than when fmtune starts. The sound and
// MIDI libraries bring some forty others with them (X11, Wayland, PulseAudio, ALSA): loaded at
// start they cost every command about four milliseconds, most of a short render's time, though
// only play, edit and bank play ever open a device. Once open, a library stays open for the
// process's life: its threads and exit handlers may outlast any owner here.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_SHARED_LIBRARY_H
#define FMTUNE_HOST_NATIVE_DEVICES_SHARED_LIBRARY_H

#include <string>

class SharedLibrary {
  public:
    // `soname`: the library's run-time name (libSDL2-2.0.so.0), as the build found it.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why it did not load, or which symbol it lacked: the loader's own words.
    const std::string& fault() const { return fault_; }

    // Sets `function` to the library's `name`; false (and fault() says so) when it has none.
    template <typename Function>
    bool find(const char* name, Function& function) {
        void* address = symbol(name);
        function = reinterpret_cast<Function>(address);
        return address != nullptr;
    }

  private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string fault_;
};

// The table of functions `Functions` that `findAll` fills from the library `soname`, made on the
// first call and kept for the process's life (as the library is); null, with the loader's words
// in `fault`, when the library or one of its functions is missing. One table per `Functions`.
template <typename Functions>
const Functions* functionsOf(const char* soname, bool (*findAll)(SharedLibrary&, Functions&),
                             std::string& fault) {
    struct Loaded {
        SharedLibrary library;
        Functions functions{};
        bool complete;
        Loaded(const char* name, bool (*find)(SharedLibrary&, Functions&))
            : library(name), complete(find(library, functions)) {}
    };
    static const Loaded* const loaded = new Loaded(soname, findAll);
    if (!loaded->complete) {
        fault = loaded->library.fault();
        return nullptr;
    }
    return &loaded->functions;
}

#endif
