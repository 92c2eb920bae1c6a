// The test host's module loading.

#include "testhost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#ifndef ZORARE_MODULE_PATH
// Opens a driver module, looks up its set-up function by name and lets it fill the function table
// that callers use. The path comes from the environment when set there and not empty, else from
// this macro, which the build may define. Host keeps one loaded instance for the whole process.
#define ZORARE_MODULE_PATH "ZORARE.TMJ"
#endif

TestHost::~TestHost() {
    if (module) dlclose(module);
}

bool TestHost::Load(const std::string &path) {
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        // dlerror may return null, which a std::string cannot be assigned from.
        error = why ? why : "dlopen failed";
        return false;
    }
    using SetupFn = int32_t (*)(int32_t *, DriverOps *);
    auto setup = reinterpret_cast<SetupFn>(dlsym(module, "TamIFSetup"));
    if (!setup) {
        error = "TamIFSetup not found in " + path;
        return false;
    }
    setupResult = setup(&setupOut, &ops);
    return true;
}

std::string DefaultModulePath() {
    const char *env = std::getenv("ZORARE_MODULE");
    return env && *env ? env : ZORARE_MODULE_PATH;
}

TestHost &Host() {
    // Never deleted, so the module is not unloaded while static objects are torn down.
    static TestHost *host = [] {
        auto *h = new TestHost;
        if (!h->Load(DefaultModulePath())) {
            std::fprintf(stderr, "cannot load the driver: %s\n", h->error.c_str());
            std::abort();
        }
        return h;
    }();
    return *host;
}
