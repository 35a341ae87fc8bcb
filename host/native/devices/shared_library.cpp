/*
 * Opens a library with dlopen, resolving its symbols at once, and looks functions up by name.
 */
#include "host/native/devices/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        // dlerror may return null; the name then keeps fault_ from being unset.
        fault_ = why != nullptr ? why : soname;
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        fault_ = std::string(name) + " not found in the library";
    }
    return address;
}
