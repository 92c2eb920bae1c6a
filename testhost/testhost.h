// The test host: loads ZORARE.TMJ by file name with dlopen and reaches the
// driver only through TamIFSetup and the DriverOps table, as a real host does.
#ifndef ZORARE_TESTHOST_H
#define ZORARE_TESTHOST_H

#include <cstdint>
#include <string>

#include "zorare.h"

struct TestHost {
    void *module = nullptr;
    DriverOps ops{};
    int32_t setupOut = 0;    // what TamIFSetup stored through its first argument
    int32_t setupResult = 0; // what TamIFSetup returned
    std::string error;

    TestHost() = default;
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;
    ~TestHost();

    // Loads the module at path and sets it up; false with error set on failure.
    bool Load(const std::string &path);
};

// The path of the module built with this tree (or $ZORARE_MODULE when set).
std::string DefaultModulePath();

// The process's one loaded driver; aborts when it cannot be loaded.
TestHost &Host();
// Shorthand for Host().ops.
inline const DriverOps &Driver() { return Host().ops; }

#endif
