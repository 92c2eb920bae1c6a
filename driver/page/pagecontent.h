// Content-stream geometry of other producers' pages: walks a page's content
// (every stream of /Contents, and the Form XObjects it draws) tracking the
// transformation matrix, and lists the images drawn with the matrix each is
// drawn with, inline images with their data; then the appearance streams of
// the page's annotations, whose images count as the page's. It also notes
// text and vector painting, which an image-only reader would otherwise lose
// without a word.
#ifndef ZORARE_PAGECONTENT_H
#define ZORARE_PAGECONTENT_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "../pdf/objects.h"
#include "pagegeometry.h"

namespace zorare {

struct DrawnImage {
    bool isInline = false;
    int32_t object = 0;     // an XObject's number; 0 for an inline image
    Value dict;             // the image dictionary (an inline image's keys as written)
    Value resources;        // the resources the image was drawn under (for an inline colour space name)
    int buffer = -1;        // inline: index of the content buffer holding its data; -1 when let go
    size_t dataAt = 0;      // inline: the data's first byte in that buffer
    size_t dataEnd = 0;     // inline: just after its last byte
    Matrix placement;    // the matrix in force where it was drawn
    int64_t width = 0, height = 0; // as the dictionary gives them, within 0 to MaxImageSide
    bool inForm = false;
    bool copied = false;    // inline in a form: its data were copied into a buffer of their own
    bool noEnd = false;     // inline: the content ends before its "EI"; its data run to the end
    bool inAnnotation = false; // drawn by an annotation's appearance stream
};

struct PageContent {
    // Decoded content: [0] the page's, then each form walked (elements never
    // move). A form's is released when its walk ends; only the data of an
    // inline image drawn in it that is the page's largest so far are kept,
    // in a buffer of their own.
    std::deque<std::string> buffers;
    std::vector<DrawnImage> images;   // in drawing order (at most MaxDrawnImages)
    size_t imagesDrawn = 0;           // all images drawn, including those not kept
    bool text = false;                // text shown
    bool drawing = false;             // paths filled or stroked, shadings painted
    std::string unread;               // why the first XObject that could not be read was passed over
};

// The image Largest chooses: the first of the largest area.
const DrawnImage *Largest(const PageContent &content);

struct WalkOptions {
    const Value *annots = nullptr; // the page's /Annots, walked after its content; null: none
    bool keepInline = false;       // every inline image drawn in a form keeps its data, not only the largest
};

// Walks the page's /Contents (a stream or an array of streams, direct or
// indirect) under its resources, then the normal appearance of each
// annotation that is not hidden (one that cannot be read is passed over).
// 0, or ERR_BAD_FORMAT with a reason (a content stream that cannot be
// decoded, a limit passed).
int32_t WalkPageContent(PdfHandle *handle, const Value &contents, const Value &resources, PageContent &out,
                        const WalkOptions &options = {});

} // namespace zorare

#endif
