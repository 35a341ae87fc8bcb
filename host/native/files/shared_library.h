// A library opened at run time, so that fmtune starts and runs its other commands on a machine
// that lacks it, and a command that needs it can say which package to install.
#ifndef FMTUNE_HOST_NATIVE_FILES_SHARED_LIBRARY_H
#define FMTUNE_HOST_NATIVE_FILES_SHARED_LIBRARY_H

#include <string>

class SharedLibrary {
  public:
    // `soname` is the library's file name; `package` the Debian package that installs it.
    // The library stays loaded for the rest of the process, whatever becomes of this object:
    // libraries such as SDL leave threads and exit handlers behind that must not outlive their
    // code.
    SharedLibrary(const char* soname, const char* package);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr && missingSymbol_.empty(); }

    // Looks up `name` as a function of type F; a missing one makes the library unusable.
    template <typename F>
    void bind(F*& function, const char* name) {
        function = reinterpret_cast<F*>(lookup(name));
    }

    // One line saying what is missing and what to do, for a library that did not load.
    std::string problem() const;

  private:
    void* lookup(const char* name);

    void* handle_ = nullptr;
    std::string soname_;
    std::string package_;
    std::string openError_;
    std::string missingSymbol_;
};

#endif
