// What a new page's tags ask for beyond the catalogue's eleven variants: the
// image's filter and decode parameters, colour space (grey, RGB, CMYK,
// L*a*b*, palette, ICC profile), decode array, soft mask from its alpha, its
// placement, and the PDF version all that needs. Read at the first write.
#ifndef ZORARE_PAGEKIND_H
#define ZORARE_PAGEKIND_H

#include <cstdint>
#include <string>
#include <vector>

#include "../base/records.h"
#include "pagelayout.h"

namespace zorare {

enum class KindColour : uint8_t { Gray, Rgb, Cmyk, Lab, Indexed };

struct PageKind {
    int32_t compression = 0; // TIFF's value
    int32_t width = 0, height = 0;
    int32_t bits = 0;
    int32_t colours = 1; // colour samples (an index for Indexed)
    KindColour colour = KindColour::Gray;
    int32_t predictor = 1;          // TIFF's 1 or 2, or PNG's 10 to 15
    bool blackIs1 = false;          // CCITT data whose 1 bits are black
    std::vector<double> decode;     // the /Decode array; empty: none
    double whitePoint[3] = {};      // L*a*b*: X, Y (1), Z
    std::string icc;                // the ICC profile's bytes; empty: none
    int32_t paletteEntries = 0;     // Indexed
    uint8_t palette[PaletteBytes] = {};
    int32_t alpha = 0;              // 0 none, else TIFF's ExtraSamples value
    int32_t alphaBits = 0;
    int32_t imageBytes = 0;         // with alpha: bytes of the colour data
    int32_t version = 1;            // the PDF 1.x the page needs
    bool placed = false;            // TAG_PAGE_PLACEMENT 1
    LayoutRequest layout;
    // Objects, once the first write has numbered them.
    int32_t iccObject = 0, paletteObject = 0, maskObject = 0;
    // Writing the alpha: its stream is open, and its bytes so far.
    bool inMask = false;
    int32_t maskLength = 0;
};

// The kind of a new page from its tags (values: width, height, samples,
// bits, compression, photometric as the first write read them; resolution:
// XResolution). True with extended set when the page needs the general
// templates; false when its tags describe nothing PDF can hold.
bool ReadPageKind(PdfPage *page, const int32_t (&values)[6], const uint32_t (&resolution)[2], PageKind &kind,
                  bool &extended);

// Whether the exact placement of a page of the eleven variants is what the
// scale rule gives (same size, no turn): such a page keeps its old bytes.
bool ScaleRuleGivesLayout(const PageKind &kind);

} // namespace zorare

#endif
