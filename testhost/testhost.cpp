// The test host's module loading.

#include "testhost.h"

#include "moduleload.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#ifndef ZORARE_MODULE_PATH
#define ZORARE_MODULE_PATH "ZORARE.TMJ"
#endif

TestHost::~TestHost() {
    // Null unless Load succeeded, since Load stores the handle only after LoadModule returns true.
    if (module) dlclose(module);
}

bool TestHost::Load(const std::string &path) {
    LoadedModule loaded;
    if (!LoadModule(path, loaded, error)) return false;
    module = loaded.module;
    ops = loaded.ops;
    setupOut = loaded.setupOut;
    setupResult = loaded.setupResult;
    return true;
}

std::string DefaultModulePath() {
    const char *env = std::getenv("ZORARE_MODULE");
    // An empty variable counts as unset.
    return env && *env ? env : ZORARE_MODULE_PATH;
}

TestHost &Host() {
    // Built on the first call, once even with several threads. The object is never deleted, so its
    // destructor does not unload the module at exit.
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
