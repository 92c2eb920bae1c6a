// Loading libcurl at run time, only where an internet address is used, so
// that no program pays for libcurl's many libraries at its start: the shared
// object's name and the binding of its entries.
#ifndef ZORARE_NETLIBRARY_H
#define ZORARE_NETLIBRARY_H

#include <dlfcn.h>

namespace zorare {

constexpr char DefaultNetLibrary[] = "libcurl.so.4";

// Sets out to the entry called name of a module that dlopen loaded; false
// when the module has none.
template <typename F> bool FindSymbol(void *module, const char *name, F &out) {
    out = reinterpret_cast<F>(dlsym(module, name));
    return out != nullptr;
}

} // namespace zorare

#endif
