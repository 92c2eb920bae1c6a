// Why an internet address did not open: the driver's default entries report
// only a status, so the tool asks the server once more itself.
#ifndef ZORARE_TOOL_NETREASON_H
#define ZORARE_TOOL_NETREASON_H

#include <string>

// ": HTTP status 404" or ": " and libcurl's message (for example "Could not
// resolve host: ..."), or "" when the address answers well now.
std::string InternetReason(const std::string &address);

#endif
