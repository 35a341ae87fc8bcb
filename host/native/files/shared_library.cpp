/*
 * Opens a library in the constructor and looks up functions by name, storing failures as text, so
 * that a caller can bind everything first and ask once whether it worked.
 */
#include "host/native/files/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname, const char* package)
    : soname_(soname), package_(package) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror() forgets its message once read, so it is read just once.
        const char* error = dlerror();
        openError_ = error != nullptr ? error : "not found";
    }
}

void* SharedLibrary::lookup(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(handle_, name);
    // Only the first missing name is kept for problem().
    if (symbol == nullptr && missingSymbol_.empty()) {
        missingSymbol_ = name;
    }
    return symbol;
}

std::string SharedLibrary::problem() const {
    if (handle_ == nullptr) {
        return "cannot load " + soname_ + " (" + openError_ +
               "); install it with: apt-get install " + package_;
    }
    if (!missingSymbol_.empty()) {
        return soname_ + " lacks " + missingSymbol_ +
               "; install a current version with: " + "apt-get install " + package_;
    }
    return std::string();
}
