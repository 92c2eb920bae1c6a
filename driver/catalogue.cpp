// Format catalogue: the image types and compressions the driver writes, and
// the tag values that describe each variant.

#include "driver.h"

int32_t FormatCount(int32_t, int32_t, uint16_t *countOut) {
    if (countOut) *countOut = 0;
    return 0;
}
int32_t FormatName(int32_t, int32_t, int32_t, char *nameOut, FormatValues *valuesOut) {
    if (nameOut) *nameOut = 0;
    if (valuesOut) valuesOut->count = 0;
    return ERR_OLD_LIBRARY;
}
