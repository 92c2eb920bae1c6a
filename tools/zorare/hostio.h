// The tool's own I/O table over local files, which a host may give the driver
// in place of its defaults: names of any length (registered here, since the
// driver takes at most 127 characters of a name), writes gathered in a buffer
// so that the many small object texts cost few system calls, and a failure
// that surfaces only when the buffer is flushed at close (whose result the
// driver does not examine) kept for the tool to see.
#ifndef ZORARE_TOOL_HOSTIO_H
#define ZORARE_TOOL_HOSTIO_H

#include <cstdint>
#include <string>

#include "zorare.h"

// The I/O table.
IOFns HostIoTable();
// A short name that the table's open and create resolve to path.
std::string HostIoRegister(const std::string &path);
void HostIoForget(const std::string &name);
// The first failure of any stream since the last call, or 0; clears it.
int32_t HostIoTakeError();

#endif
