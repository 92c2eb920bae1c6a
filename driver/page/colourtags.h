// The tags a page carries for colour TIFF's basic tags do not say: CMYK and
// other inks as Separated samples (InkSet, NumberOfInks, InkNames), Lab as
// CIELab, and an ICC profile as InterColorProfile.
#ifndef ZORARE_COLOURTAGS_H
#define ZORARE_COLOURTAGS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zidezezn.h"

namespace zorare {

struct ColourTags {
    int32_t photometric = 0;
    int32_t samples = 0;
    int32_t inkSet = 0;       // InkSet; 0: no tag (CMYK, TIFF's default)
    int32_t numberOfInks = 0; // NumberOfInks; 0: no tag
    std::string inkNames;     // InkNames: each name and a NUL after it; empty: no tag
};

// CMYK samples: Separated, four samples, TIFF's default inks.
ColourTags CmykTags();
// Lab samples in TIFF's CIELab encoding (colourexpand.h).
ColourTags LabTags();
// The inks of a DeviceN or Separation space, as their names stand (PDF
// names without "/"): Separated with InkSet 2 and the names, or CMYK when
// the inks are exactly Cyan, Magenta, Yellow and Black in that order.
ColourTags InkTags(std::span<const std::string> names);

// Adds to a page's tag list the tags of colour beyond PhotometricInterpretation
// and SamplesPerPixel (which the page's own tags give): InkSet, NumberOfInks
// and InkNames where colour has them, and InterColorProfile (UNDEFINED, the
// profile stream's decoded bytes) when profile is not empty. 0 or the tag
// library's status.
int32_t AddColourTags(TagList *tags, const ColourTags &colour, std::string_view profile);

} // namespace zorare

#endif
