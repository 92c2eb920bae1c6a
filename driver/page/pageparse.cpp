// Page parsing. The driver's own pages take a fast path: short windows of
// the page's objects, read with the tokenizer and the value parser
// (objectwindow.h), one seek and one short read per object, and only when
// every object is byte for byte what the page writer makes (pageformat.h).
// Every other page, and any own page that differs, goes to the general
// parser on the object layer (pageforeign.h).

#include "pageparse.h"

#include <algorithm>
#include <cstring>

#include "../../fileio/tammem.h"
#include "../base/reason.h"
#include "../base/stream.h"
#include "../pdf/objects.h"
#include "../pdf/objectwindow.h"
#include "../pdf/pdftoken.h"
#include "pagedata.h"
#include "pageforeign.h"
#include "pageformat.h"
#include "pagegeometry.h"
#include "pageread.h"
#include "pagetags.h"

namespace zorare {

namespace {

using ObjectWindow = TextWindow<256>;

// The page object is read as 255 bytes; content, image and length objects as
// 256 bytes whose last becomes the NUL. Either way at most 255 bytes of text.
constexpr size_t PageWindowRead = 255;
constexpr size_t ObjectWindowRead = 256;
constexpr size_t WindowText = 255;

int32_t ReadObjectWindow(PdfHandle *handle, int32_t objectNumber, ObjectWindow &window, size_t readCount) {
    int32_t offset = 0;
    if (ObjectOffset(handle, objectNumber, &offset) != 0) return ERR_BAD_FORMAT;
    ReadWindow(handle, offset, window, readCount, WindowText); // a short read just ends the text
    return 0;
}

// The bytes that arrived in a window, NULs included, up to its text limit.
std::string_view DeliveredBytes(const ObjectWindow &window) {
    return {window.bytes.data(), std::min<size_t>(size_t(std::max(window.delivered, 0)), WindowText)};
}

// What a /Filter value names, once checked: at most one transport encoding,
// first, and at most one compression. Anything else is refused.
struct FilterChoice {
    PageFilter filter = FilterNone;
    int32_t encoding = EncodingBinary;
    bool ccitt = false;
    bool compressed = false;
};

// A /Filter name the fast path takes (by its full name), and what it sets.
struct DeliveredFilter {
    std::string_view name;
    bool transport;
    int32_t value; // PageEncoding for a transport filter, PageFilter otherwise
};

constexpr DeliveredFilter DeliveredFilters[] = {
    {"ASCIIHexDecode", true, EncodingHex}, {"ASCII85Decode", true, EncodingA85},
    {"LZWDecode", false, FilterLZW},       {"DCTDecode", false, FilterDCT},
    {"CCITTFaxDecode", false, FilterG4},   {"RunLengthDecode", false, FilterRunLength},
};

bool AddFilter(const Value &name, FilterChoice &choice, bool first) {
    for (const DeliveredFilter &known : DeliveredFilters) {
        if (!name.IsName(known.name)) continue;
        if (known.transport) {
            if (!first) return false;
            choice.encoding = known.value;
        } else {
            if (choice.compressed) return false;
            choice.compressed = true;
            choice.filter = PageFilter(known.value);
            choice.ccitt = known.value == FilterG4;
        }
        return true;
    }
    return false; // a filter the driver does not know: Flate, JBIG2, JPX, Crypt...
}

// Reads a /Filter value (a name or an array of names; none when absent).
// False when it is not one the driver can deliver.
bool ParseFilters(const Value *filter, FilterChoice &choice) {
    if (!filter) return true;
    if (!filter->IsArray()) return AddFilter(*filter, choice, true);
    for (size_t i = 0; i < filter->Size(); ++i)
        if (!AddFilter((*filter)[i], choice, i == 0)) return false;
    return true;
}

// Group 3 or 4 from the decode parameters' K (absent means 0): a negative K
// is pure two-dimensional coding, Group 4. Of an array of parameters, the
// first dictionary counts.
PageFilter CcittFilter(const Value *parms) {
    if (parms && parms->IsArray()) {
        auto items = parms->Items();
        auto dict = std::find_if(items.begin(), items.end(), [](const Value &v) { return v.IsDict(); });
        parms = dict != items.end() ? &*dict : nullptr;
    }
    const Value *k = parms && parms->IsDict() ? parms->Get("K") : nullptr;
    return k && k->IsNumber() && k->Number() < 0 ? FilterG4 : FilterG3;
}

int32_t Resolution(int32_t width, int32_t mediaWidth) {
    if (mediaWidth <= 0) return ZORARE_DEFAULT_RESOLUTION;
    return int32_t(int64_t(width) * ZORARE_POINTS_PER_INCH / mediaWidth);
}

} // namespace

int32_t StreamLength(PdfHandle *handle, int32_t objectNumber) {
    ObjectWindow window;
    if (ReadObjectWindow(handle, objectNumber, window, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    // The dictionary's entries that the window holds whole.
    WindowObject object = ParseWindowObject(window.text());
    const Value *length = object.value.Get("Length");
    if (!length) return ERR_BAD_FORMAT;
    if (!length->IsRef()) return CountOf(length) >= 0 ? CountOf(length) : ERR_BAD_FORMAT;
    // An indirect length: the number that the object it names holds.
    ObjectWindow lengthWindow;
    if (ReadObjectWindow(handle, length->ref.number, lengthWindow, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    WindowObject held = ParseWindowObject(lengthWindow.text());
    int32_t n = held.result == ParseResult::Ok ? CountOf(&held.value) : -1;
    return n >= 0 ? n : ERR_BAD_FORMAT;
}

namespace {

// The fast path: a page the driver wrote, read from its objects' windows.
int32_t OwnPageParse(PdfPage *page, int32_t pageNumber) {
    PdfHandle *handle = page->handle;
    int32_t pageObject = 0;
    if (TagGetValues(handle->pageObjects, pageNumber, TAGTYPE_LONG, 1, &pageObject) != 0) return ERR_BAD_FORMAT;
    ObjectWindow window;
    if (ReadObjectWindow(handle, pageObject, window, PageWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view text = window.text();
    if (!MatchesFormat(text, PageObjectFormat)) return ERR_BAD_FORMAT;
    WindowObject object = ParseWindowObject(text);
    if (object.result != ParseResult::Ok || !object.value.IsDict()) return ERR_BAD_FORMAT;
    const Value &dict = object.value;

    page->contentsObject = RefNumberOf(dict.Get("Contents"));
    page->contentLength = StreamLength(handle, page->contentsObject);
    if (page->contentLength < 0) return ERR_BAD_FORMAT;

    // The image: the first resource of /XObject.
    const Value *resources = dict.Get("Resources");
    const Value *images = resources && resources->IsDict() ? resources->Get("XObject") : nullptr;
    if (!images || !images->IsDict() || images->Size() == 0) return ERR_BAD_FORMAT;
    page->imageObject = RefNumberOf(&(*images)[0]);
    page->inlineImage = false;
    page->dataLength = StreamLength(handle, page->imageObject);
    if (page->dataLength < 0) return ERR_BAD_FORMAT;

    const Value *media = dict.Get("MediaBox");
    page->mediaWidth = media ? MediaWidth(*media) : handle->defaultMediaWidth;
    int32_t status = ContentParse(page);
    if (status == 0) status = ImageParse(page);
    return status;
}

// A page record as it was before a parse began: what the fast path set is
// forgotten before the general parser runs.
void ForgetParse(PdfPage *page) {
    page->inlineImage = false;
    page->memoryData = nullptr;
    page->memoryLeft = 0;
    page->imageObject = page->paletteObject = page->contentsObject = 0;
    page->contentLength = page->dataStart = page->dataLength = 0;
    page->paletteEntries = 0;
    page->filter = FilterNone;
    page->encoding = EncodingBinary;
    page->orientation = 1;
}

} // namespace

int32_t PageParse(PdfPage *page, int32_t pageNumber) {
    int32_t status = ERR_BAD_FORMAT;
    if (!page->handle->foreign) status = OwnPageParse(page, pageNumber);
    if (status != 0) {
        ForgetParse(page);
        ResetReason(page->handle);
        status = GeneralPageParse(page, pageNumber);
    }
    if (status != 0) return status;
    return PageReadPrepare(page);
}

// The content stream of a page the writer made: the matrix that draws its
// image gives the orientation.
int32_t ContentParse(PdfPage *page) {
    ObjectWindow window;
    if (ReadObjectWindow(page->handle, page->contentsObject, window, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view windowText = window.text();
    if (!MatchesFormat(windowText, ContentObjectFormat)) return ERR_BAD_FORMAT;
    WindowObject object = ParseWindowObject(windowText);
    if (object.result != ParseResult::Ok || !object.after.IsKeyword("stream")) return ERR_BAD_FORMAT;
    std::string_view content = DeliveredBytes(window).substr(StreamDataStart(DeliveredBytes(window), object.after.end));
    if (!MatchesFormat(content, ContentTextFormat)) return ERR_BAD_FORMAT;
    Tokenizer tokens(content);
    double m[6];
    for (double &operand : m) {
        Token t = tokens.Next();
        if (!t.Is(TokenKind::Integer) && !t.Is(TokenKind::Real)) return ERR_BAD_FORMAT;
        operand = t.real;
    }
    if (!tokens.Next().IsKeyword("cm")) return ERR_BAD_FORMAT;
    page->orientation = PlacedOrientation({m[0], m[1], m[2], m[3], m[4], m[5]}, 0);
    return 0;
}

int32_t ImageParse(PdfPage *page) {
    PdfHandle *handle = page->handle;
    ObjectWindow window;
    if (ReadObjectWindow(handle, page->imageObject, window, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view text = window.text();
    if (!MatchesFormat(text, ImageObjectFormat)) return ERR_BAD_FORMAT;
    WindowObject object = ParseWindowObject(text);
    if (object.result != ParseResult::Ok || !object.value.IsDict() || !object.after.IsKeyword("stream"))
        return ERR_BAD_FORMAT;
    const Value &dict = object.value;

    // Filter and encoding: the full names only.
    FilterChoice choice;
    if (!ParseFilters(dict.Get("Filter"), choice)) return ERR_BAD_FORMAT;
    if (choice.ccitt) choice.filter = CcittFilter(dict.Get("DecodeParms"));
    page->filter = choice.filter;
    page->encoding = choice.encoding;

    page->width = CountOf(dict.Get("Width"));
    page->height = CountOf(dict.Get("Height"));
    page->bitsPerSample = CountOf(dict.Get("BitsPerComponent"));
    if (page->width < 0 || page->height < 0 || page->bitsPerSample < 0) return ERR_BAD_FORMAT;
    page->resolution = Resolution(page->width, page->mediaWidth);
    const Value *space = dict.Get("ColorSpace");
    if (!space) return ERR_BAD_FORMAT;

    if (space->IsArray() && space->Size() > 0 && (*space)[0].IsName("Indexed")) {
        // [/Indexed /DeviceRGB highest lookup]; the palette buffer holds 256 entries.
        page->samplesPerPixel = 1;
        if (space->Size() != 4 || !(*space)[1].IsName("DeviceRGB")) return ERR_BAD_FORMAT;
        int32_t highest = CountOf(&(*space)[2]);
        if (highest <= 0 || highest > 255) return ERR_BAD_FORMAT;
        page->paletteEntries = highest + 1;
        page->paletteObject = RefNumberOf(&(*space)[3]);
        if (page->paletteObject == 0) return ERR_BAD_FORMAT;
        if (PaletteLoad(page) < 0) return ERR_BAD_FORMAT;
    } else if (space->IsName("DeviceRGB") || space->IsName("DeviceGray")) {
        page->samplesPerPixel = space->IsName("DeviceRGB") ? 3 : 1;
        page->paletteEntries = 0;
    } else {
        return ERR_BAD_FORMAT; // a colour space the writer never uses
    }

    page->dataStart = window.At(StreamDataStart(DeliveredBytes(window), object.after.end));
    return DataInDocument(page);
}

} // namespace zorare
