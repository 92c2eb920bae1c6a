// The exception boundary of the C ABI: no exception leaves the driver.
#ifndef ZORARE_GUARD_H
#define ZORARE_GUARD_H

#include <cstdint>
#include <new>

#include "zorare.h"

namespace zorare {

// Runs f, turning any exception into a status: no exception crosses the ABI.
template <typename F> int32_t Guarded(F &&f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return ERR_NO_MEMORY;
    } catch (...) {
        return ERR_BAD_PARAMETER;
    }
}

} // namespace zorare

#endif
