// Loading the driver module as a host does: dlopen by path, TamIFSetup, and
// the operation table it fills. The tool and the test host both build this.
#ifndef ZORARE_TOOL_MODULELOAD_H
#define ZORARE_TOOL_MODULELOAD_H

#include <cstdint>
#include <string>

#include "zorare.h"

struct LoadedModule {
    void *module = nullptr;  // kept loaded by the caller
    DriverOps ops{};
    int32_t setupOut = 0;    // what TamIFSetup stored through its first argument
    int32_t setupResult = 0; // what TamIFSetup returned
};

// Loads the module at path and calls its TamIFSetup; false, with error set
// and nothing left loaded, when it does not load or has no TamIFSetup. The
// set-up's result and the table are the caller's to judge (EmptySlot).
bool LoadModule(const std::string &path, LoadedModule &out, std::string &error);

// The first of the 23 slots that the set-up left empty; -1 when none.
int EmptySlot(const DriverOps &ops);

// An export beside the 23 operations, or nullptr when the module lacks it.
void *ModuleSymbol(const LoadedModule &loaded, const char *name);
template <typename F> F ModuleExport(const LoadedModule &loaded, const char *name) {
    return reinterpret_cast<F>(ModuleSymbol(loaded, name));
}

#endif
