// Host library version check: the tag library's version, read once per
// process, and the warning when it is older than the driver needs.

#include "driver.h"
