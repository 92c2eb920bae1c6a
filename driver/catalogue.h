// Format catalogue: the constant tables behind ZorAreGetFormatCount and
// ZorAreGetFormatName, and the fill routine the tag library calls back.
#ifndef ZORARE_CATALOGUE_H
#define ZORARE_CATALOGUE_H

#include <cstdint>

#include "zidezezn.h"

namespace zorare {

namespace catalogue {

// The tag numbers and starting values FormatFill copies, in their order.
constexpr int32_t FormatTagCount = 9;
struct FormatTagTable {
    int32_t count;
    FormatTagValue pairs[FormatTagCount];
};

// The driver's catalogue entries, handed to the tag library unchanged: the
// first holds the eleven variants the driver has always written, the others
// the kinds beyond them.
constexpr int32_t FormatEntryCount = 3;
extern const ::FormatCatalogue FormatEntries[FormatEntryCount];
// The first entry.
extern const ::FormatCatalogue &FormatCatalogue;
extern const FormatTagTable FormatTags;

// Fills values with the nine tag values of variant (and ExtraSamples for the
// kinds with alpha); hostArg is not read. 0.
int32_t FormatFill(const FormatVariant *variant, int32_t hostArg, FormatValues *values);

} // namespace catalogue

// The operations behind ZorAreGetFormatCount and ZorAreGetFormatName.
int32_t FormatCount(int32_t a, int32_t b, uint16_t *countOut);
int32_t FormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut);

} // namespace zorare

#endif
