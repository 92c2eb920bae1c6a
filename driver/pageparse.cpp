// Page parsing. The driver's own pages take a fast path: short windows of
// the page's objects, keys found by substring search, one seek and one short
// read per object, and only when every object is byte for byte what the
// page writer makes (pageformat.h). Every other page, and any own page that
// differs, goes to the general parser on the object layer (pageforeign.h).

#include <algorithm>
#include <cstring>

#include "driver.h"
#include "pdftoken.h"
#include "pagetext.h"
#include "pageforeign.h"
#include "pageformat.h"
#include "pagescale.h"
#include "../fileio/tammem.h"

namespace zorare {

namespace {

using pagetext::StreamDataAt;

using ObjectWindow = TextWindow<256>;

// The page object is read as 255 bytes; content, image and length objects as
// 256 bytes whose last becomes the NUL. Either way at most 255 bytes of text.
constexpr size_t PageWindowRead = 255;
constexpr size_t ObjectWindowRead = 256;
constexpr size_t WindowText = 255;

constexpr int32_t A85TailBytes = 50;   // where the ASCII85 end marker is looked for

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


size_t SkipPdfSpace(std::string_view text, size_t at) {
    while (at < text.size() && IsPdfSpace(uint8_t(text[at]))) ++at;
    return at;
}

size_t SkipDigits(std::string_view text, size_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at;
}

bool IsDelimiter(char c) { return IsPdfSpace(uint8_t(c)) || IsDelimiterByte(uint8_t(c)); }

// A key in a dictionary: the name followed by a delimiter, so that "/F" is
// not found inside "/Filter".
size_t FindKey(std::string_view text, std::string_view key, size_t from = 0) {
    for (size_t at = FindText(text, key, from); at != NotFound; at = FindText(text, key, at + 1)) {
        size_t after = at + key.size();
        if (after == text.size() || IsDelimiter(text[after])) return at;
    }
    return NotFound;
}


// True when [start, start + length) lies in the document: within the length
// found at open, or else within the stream's present end.
bool InDocument(PdfHandle *handle, int64_t start, int64_t length) {
    if (start < 0 || length < 0) return false;
    int64_t end = start + length;
    if (handle->documentLength > 0 && end <= handle->documentLength) return true;
    int32_t back = handle->position;
    int32_t size = StreamSeek(handle, 0, ORIGIN_END);
    if (back >= 0) StreamSeek(handle, back, ORIGIN_START);
    return size >= 0 && end <= size;
}

// A length read from the document. One that is not a number (a name, a
// minus sign, nothing), or whose value comes out negative, is ERR_BAD_FORMAT.
int32_t LengthNumber(std::string_view text, size_t at) {
    at = SkipPdfSpace(text, at);
    if (at == text.size() || text[at] < '0' || text[at] > '9') return ERR_BAD_FORMAT;
    int32_t n = ScanNumber(text, at);
    return n < 0 ? ERR_BAD_FORMAT : n;
}

// After a length's number: true for an indirect reference ("n g R"), false
// for a direct number; -1 when the text ends before that can be told.
int32_t IsReference(std::string_view text, size_t at) {
    at = SkipPdfSpace(text, at);
    size_t end = SkipDigits(text, at);
    if (end == at) return 0;
    size_t next = SkipPdfSpace(text, end);
    if (next == text.size()) return -1;
    if (next == end || text[next] < '0' || text[next] > '9') return 0;
    next = SkipPdfSpace(text, SkipDigits(text, next));
    if (next == text.size()) return -1;
    if (text[next] != 'R') return 0;
    return next + 1 == text.size() || IsDelimiter(text[next + 1]) ? 1 : 0;
}

// What a /Filter value names, once checked: at most one transport encoding,
// first, and at most one compression. Anything else is refused.
struct FilterChoice {
    PageFilter filter = FilterNone;
    int32_t encoding = EncodingBinary;
    bool ccitt = false;
    bool compressed = false;
};

// A /Filter name the fast path takes, in full or abbreviated, and what it sets.
struct DeliveredFilter {
    std::string_view name;
    bool abbreviation;
    bool transport;
    int32_t value; // PageEncoding for a transport filter, PageFilter otherwise
};

constexpr DeliveredFilter DeliveredFilters[] = {
    {"ASCIIHexDecode", false, true, EncodingHex},  {"AHx", true, true, EncodingHex},
    {"ASCII85Decode", false, true, EncodingA85},   {"A85", true, true, EncodingA85},
    {"LZWDecode", false, false, FilterLZW},        {"LZW", true, false, FilterLZW},
    {"DCTDecode", false, false, FilterDCT},        {"DCT", true, false, FilterDCT},
    {"CCITTFaxDecode", false, false, FilterG4},    {"CCF", true, false, FilterG4},
    {"RunLengthDecode", false, false, FilterRunLength}, {"RL", true, false, FilterRunLength},
};

bool AddFilter(std::string_view name, bool abbreviations, FilterChoice &choice, bool first) {
    for (const DeliveredFilter &known : DeliveredFilters) {
        if (known.name != name || (known.abbreviation && !abbreviations)) continue;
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

// Reads the value of the /Filter key at key (a name or an array of names) in
// dict. False when the value is not one the driver can deliver.
bool ParseFilters(std::string_view dict, size_t valueAt, bool abbreviations, FilterChoice &choice) {
    size_t at = SkipPdfSpace(dict, valueAt);
    bool array = at < dict.size() && dict[at] == '[';
    if (array) ++at;
    for (bool first = true;; first = false) {
        at = SkipPdfSpace(dict, at);
        if (at == dict.size()) return false;
        if (array && dict[at] == ']') return true;
        if (dict[at] != '/') return false;
        size_t end = at + 1;
        while (end < dict.size() && !IsDelimiter(dict[end])) ++end;
        if (!AddFilter(dict.substr(at + 1, end - at - 1), abbreviations, choice, first)) return false;
        at = end;
        if (!array) return true;
    }
}

// Group 3 or 4 from the decode parameters' K (absent means 0): a negative K
// is pure two-dimensional coding, Group 4.
PageFilter CcittFilter(std::string_view dict, size_t paramsAt) {
    if (paramsAt == NotFound) return FilterG3;
    size_t k = FindKey(dict, "/K", paramsAt);
    if (k == NotFound) return FilterG3;
    size_t at = SkipPdfSpace(dict, k + 2);
    return at < dict.size() && dict[at] == '-' ? FilterG4 : FilterG3;
}

int32_t Resolution(int32_t width, int32_t mediaWidth) {
    if (mediaWidth <= 0) return pagescale::DefaultResolution;
    return int32_t(int64_t(width) * pagescale::PointsPerInch / mediaWidth);
}

// MediaBox [llx lly urx ury]: the third value, the right edge.
int32_t MediaRight(std::string_view text, size_t key) {
    size_t at = SkipAny(text, key + 9, " [");
    for (int value = 0; value < 2; ++value) {
        while (at < text.size() && text[at] != ' ') ++at;
        at = SkipAny(text, at, " ");
    }
    return ScanNumber(text, at);
}


} // namespace

// ASCII85 data end with "~>", which is not delivered: the data stop before
// the marker found in their last 50 bytes.
static int32_t TrimA85End(PdfPage *page) {
    PdfHandle *handle = page->handle;
    int32_t tail = std::min(A85TailBytes, page->dataLength);
    std::array<char, A85TailBytes> bytes{};
    if (StreamSeek(handle, page->dataStart + page->dataLength - tail, ORIGIN_START) < 0) return ERR_BAD_FORMAT;
    StreamRead(handle, bytes.data(), tail);
    size_t marker = FindText(std::string_view(bytes.data(), size_t(tail)), "~>");
    if (marker == NotFound) return ERR_BAD_FORMAT;
    page->dataLength -= tail - int32_t(marker);
    return 0;
}

// Checks and finishes data that stay in the document: in range, trimmed,
// and the stream left at their first byte.
int32_t DataInDocument(PdfPage *page) {
    if (page->dataLength < 0 || !InDocument(page->handle, page->dataStart, page->dataLength)) return ERR_BAD_FORMAT;
    if (page->encoding == EncodingA85 && TrimA85End(page) != 0) return ERR_BAD_FORMAT;
    if (StreamSeek(page->handle, page->dataStart, ORIGIN_START) != page->dataStart) return ERR_BAD_FORMAT;
    return 0;
}


int32_t MatrixOrientation(std::string_view text) {
    size_t cm = FindText(text, " cm");
    if (cm == NotFound) return 1;
    // Signs of the six operands before "cm", last first. An operand begins
    // after a space, a line end or the start of the text; only spaces are
    // stepped over between operands.
    bool negative[6] = {};
    size_t end = cm;
    while (end > 0 && text[end - 1] == ' ') --end;
    for (int operand = 5; operand >= 0; --operand) {
        size_t start = end;
        while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
        negative[operand] = start < text.size() && text[start] == '-';
        end = start;
        while (end > 0 && text[end - 1] == ' ') --end;
    }
    // Orientation by the signs of a, b, c and d (true = negative).
    struct Signs {
        bool a, b, c, d;
        int32_t orientation;
    };
    constexpr Signs table[] = {
        {false, false, false, false, 1}, {false, true, false, false, 2}, {true, false, false, true, 3},
        {false, false, true, false, 4},  {true, false, false, false, 5}, {true, true, false, false, 6},
        {false, false, false, true, 7},  {true, false, true, false, 8},
    };
    for (const Signs &row : table)
        if (row.a == negative[0] && row.b == negative[1] && row.c == negative[2] && row.d == negative[3])
            return row.orientation;
    return 1;
}

int32_t StreamLength(PdfHandle *handle, int32_t objectNumber) {
    ObjectWindow window;
    if (ReadObjectWindow(handle, objectNumber, window, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view text = window.text();
    size_t key = FindText(text, "/Length");
    if (key == NotFound) return ERR_BAD_FORMAT;
    int32_t n = LengthNumber(text, key + 7);
    int32_t reference = IsReference(text, key + 7);
    if (n < 0 || reference < 0) return ERR_BAD_FORMAT;
    if (reference == 0) return n;
    // An indirect length: the number in object n.
    ObjectWindow lengthWindow;
    if (ReadObjectWindow(handle, n, lengthWindow, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view lengthText = lengthWindow.text();
    size_t obj = FindText(lengthText, "obj");
    if (obj == NotFound) return ERR_BAD_FORMAT;
    return LengthNumber(lengthText, SkipAny(lengthText, obj + 3, "\r\n"));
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

    size_t contents = FindText(text, "/Contents");
    if (contents == NotFound) return ERR_BAD_FORMAT;
    page->contentsObject = ScanNumber(text, SkipAny(text, contents + 9, " ["));
    page->contentLength = StreamLength(handle, page->contentsObject);
    if (page->contentLength < 0) return ERR_BAD_FORMAT;

    size_t xobject = FindText(text, "/XObject");
    if (xobject != NotFound) {
        size_t open = FindText(text, "<<", xobject);
        if (open == NotFound) return ERR_BAD_FORMAT;
        size_t name = FindText(text, "/", open);
        if (name == NotFound) return ERR_BAD_FORMAT;
        size_t space = std::min(text.find(' ', name), text.size());
        page->imageObject = ScanNumber(text, space);
        page->inlineImage = false;
        page->dataLength = StreamLength(handle, page->imageObject);
        if (page->dataLength < 0) return ERR_BAD_FORMAT;
    } else {
        page->imageObject = page->contentsObject;
        page->inlineImage = true;
        page->dataLength = page->contentLength;
    }

    size_t media = FindText(text, "/MediaBox");
    page->mediaWidth = media != NotFound ? MediaRight(text, media) : handle->defaultMediaWidth;

    // The writer's pages always draw an image XObject.
    if (page->inlineImage) return ERR_BAD_FORMAT;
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
    size_t keyword = FindText(windowText, "stream");
    if (keyword == NotFound) return ERR_BAD_FORMAT;
    std::string_view content = DeliveredBytes(window).substr(StreamDataAt(DeliveredBytes(window), keyword));
    if (!MatchesFormat(windowText, ContentObjectFormat) || !MatchesFormat(content, ContentTextFormat))
        return ERR_BAD_FORMAT;
    page->orientation = MatrixOrientation(content);
    return 0;
}

int32_t ImageParse(PdfPage *page) {
    PdfHandle *handle = page->handle;
    ObjectWindow window;
    if (ReadObjectWindow(handle, page->imageObject, window, ObjectWindowRead) != 0) return ERR_BAD_FORMAT;
    std::string_view text = window.text();
    if (!MatchesFormat(text, ImageObjectFormat)) return ERR_BAD_FORMAT;
    size_t keyword = FindText(text, "stream");
    std::string_view dict = text.substr(0, std::min(keyword, text.size()));

    // Filter and encoding: the full names only.
    FilterChoice choice;
    size_t filterKey = FindKey(dict, "/Filter");
    if (filterKey != NotFound && !ParseFilters(dict, filterKey + 7, false, choice)) return ERR_BAD_FORMAT;
    if (choice.ccitt) choice.filter = CcittFilter(dict, FindKey(dict, "/DecodeParms"));
    page->filter = choice.filter;
    page->encoding = choice.encoding;

    // The keys are the dictionary's: image data in the window are not searched.
    size_t width = FindText(dict, "/Width ");
    if (width == NotFound) return ERR_BAD_FORMAT;
    page->width = ScanNumber(text, width + 7);
    page->resolution = Resolution(page->width, page->mediaWidth);
    size_t height = FindText(dict, "/Height ");
    if (height == NotFound) return ERR_BAD_FORMAT;
    page->height = ScanNumber(text, height + 8);
    size_t bits = FindText(dict, "/BitsPerComponent ");
    if (bits == NotFound) return ERR_BAD_FORMAT;
    page->bitsPerSample = ScanNumber(text, bits + 18);
    size_t space = FindText(dict, "/ColorSpace ");
    if (space == NotFound) return ERR_BAD_FORMAT;

    size_t indexed = FindText(dict, "/Indexed ", space + 12);
    if (indexed != NotFound) {
        page->samplesPerPixel = 1;
        size_t base = FindText(dict, "/DeviceRGB", indexed);
        if (base == NotFound) return ERR_BAD_FORMAT;
        size_t hival = SkipAny(text, base + 10, " ");
        int32_t highest = ScanNumber(text, hival);
        // The palette buffer holds 256 entries.
        if (highest <= 0 || highest > 255) return ERR_BAD_FORMAT;
        page->paletteEntries = highest + 1;
        page->paletteObject = ScanNumber(text, std::min(text.find(' ', hival), text.size()));
        if (page->paletteObject == 0) return ERR_BAD_FORMAT;
        if (PaletteLoad(page) < 0) return ERR_BAD_FORMAT;
    } else {
        page->samplesPerPixel = FindText(dict, "/DeviceRGB") != NotFound ? 3 : 1;
        page->paletteEntries = 0;
    }

    if (keyword == NotFound) return ERR_BAD_FORMAT;
    page->dataStart = window.At(StreamDataAt(DeliveredBytes(window), keyword));
    return DataInDocument(page);
}

} // namespace zorare
