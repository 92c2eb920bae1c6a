// Loading the driver module as a host does (moduleload.h).

#include "moduleload.h"

#include <dlfcn.h>

bool LoadModule(const std::string &path, LoadedModule &out, std::string &error) {
    // Clearing out first means a failed load leaves module null, for which ModuleSymbol returns
    // nullptr.
    out = LoadedModule{};
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror hands out its message once and then clears it, so the text is taken in a single
        // call.
        const char *why = dlerror();
        error = "cannot load the driver " + path + ": " + (why ? why : "dlopen failed");
        return false;
    }
    auto setup = reinterpret_cast<decltype(&TamIFSetup)>(dlsym(module, "TamIFSetup"));
    if (!setup) {
        error = path + " is not a file driver: it has no TamIFSetup";
        dlclose(module);
        return false;
    }
    out.module = module;
    out.setupResult = setup(&out.setupOut, &out.ops);
    return true;
}

int EmptySlot(const DriverOps &ops) {
    // The table is read as a plain array of pointers, so DriverOps must begin with
    // DRIVER_OPS_SLOTS pointer-sized entries and no other fields between them.
    const auto *slots = reinterpret_cast<void *const *>(&ops);
    for (int i = 0; i < DRIVER_OPS_SLOTS; ++i)
        if (!slots[i]) return i;
    return -1;
}

void *ModuleSymbol(const LoadedModule &loaded, const char *name) {
    return loaded.module ? dlsym(loaded.module, name) : nullptr;
}
