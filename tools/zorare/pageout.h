// The tags a host adds for what the catalogue's variants do not hold: on a
// new page, its layout (exact size, page size, fit, border) and its kind
// (predictor, alpha, ICC profile, decode array, white point); on the
// document, its Info entries and its /ID.
#ifndef ZORARE_TOOL_PAGEOUT_H
#define ZORARE_TOOL_PAGEOUT_H

#include <cstdint>
#include <optional>
#include <string>

#include "driverhost.h"
#include "pagein.h"

// How pages are laid out, as img2pdf's -S, -f and -b say it (points).
struct LayoutOptions {
    bool pageSize = false;
    double pageWidth = 0, pageHeight = 0; // 0: follow the image
    int32_t fit = PAGE_FIT_INTO;
    double borderH = 0, borderV = 0;
};

// The Info entries and the ID a document is asked to carry.
struct DocumentOptions {
    std::optional<std::string> title, author, subject, keywords, creator;
    std::optional<std::string> creationDate; // a PDF date; "" for none
    bool id = true;
};

// Sets the page's layout and kind tags; 0 or the tag library's status.
int32_t WritePageExtras(const Page &page, const PageImage &image, const LayoutOptions &layout);
// Sets the document's Info and ID tags; 0 or the tag library's status.
int32_t WriteDocumentTags(const DriverDocument &doc, const DocumentOptions &options);

// Where the driver puts a page's image with these tags: the page's size in
// points as shown, and whether the page needs more than 200 inches a side
// (what PDF readers show at most).
struct ShownSize {
    double width = 0, height = 0;
};
ShownSize ShownPageSize(const PageImage &image, const LayoutOptions &layout);

#endif
