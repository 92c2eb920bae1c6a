// Writing and opening documents through the test host.

#include "docs.h"

#include <algorithm>
#include <stdexcept>

#include "memio.h"
#include "testhost.h"

void SetPageTags(PdfPage *page, const PageToWrite &desc) {
    TagList *tags = Driver().ZorArePageTags(page);
    TagSetValue(TagListFind(tags, TiffImageWidth), desc.width);
    TagSetValue(TagListFind(tags, TiffImageLength), desc.height);
    TagSetValue(TagListFind(tags, TiffSamplesPerPixel), desc.samples);
    TagSetValue(TagListFind(tags, TiffBitsPerSample), desc.bits);
    TagSetValue(TagListFind(tags, TiffCompression), desc.compression);
    TagSetValue(TagListFind(tags, TiffPhotometric), desc.photometric);
    TagSetValues(TagListFind(tags, TiffXResolution), 0, TAGTYPE_RATIONAL, 1, desc.xResolution);
    TagSetValues(TagListFind(tags, TiffYResolution), 0, TAGTYPE_RATIONAL, 1, desc.xResolution);
    // An empty map leaves the tag as the driver made it. Otherwise the count is set first, since
    // the map's length varies with the page.
    if (!desc.colorMap.empty()) {
        Tag *map = TagListFind(tags, TiffColorMap);
        TagSetCount(map, int32_t(desc.colorMap.size()));
        TagSetValues(map, 0, TAGTYPE_SHORT, int32_t(desc.colorMap.size()), desc.colorMap.data());
    }
    for (const ExtraTag &x : desc.extra) {
        Tag *tag = TagListFind(tags, x.id);
        // A tag the driver's list lacks is created with the type asked for and added; one that is
        // already there is reused.
        if (!tag) {
            tag = TagCreate(x.id, x.type, 0);
            TagListAdd(tags, tag);
        }
        // The text goes in exactly as given, with no NUL added, so a test decides whether its
        // value is terminated. SetText does add one.
        if (x.type == TAGTYPE_ASCII) {
            TagSetCount(tag, int32_t(x.text.size()));
            TagSetValues(tag, 0, TAGTYPE_ASCII, int32_t(x.text.size()), x.text.data());
        } else if (x.type == TAGTYPE_RATIONAL) {
            // values holds numerators and denominators in turn, so four values make two rationals.
            TagSetCount(tag, int32_t(x.values.size() / 2));
            TagSetValues(tag, 0, TAGTYPE_RATIONAL, int32_t(x.values.size() / 2), x.values.data());
        } else {
            // Other types are passed one element at a time as LONG, whatever type the tag itself
            // was created with.
            TagSetCount(tag, int32_t(x.values.size()));
            for (size_t i = 0; i < x.values.size(); ++i) {
                int32_t v = int32_t(x.values[i]);
                TagSetValues(tag, int32_t(i), TAGTYPE_LONG, 1, &v);
            }
        }
    }
}

// Sends the data in pieces: 10 bytes with piece 4 go as 4, 4 and 2. A piece of 0 means all at
// once, and empty data still makes one write of zero bytes.
int32_t WritePageData(PdfPage *page, const PageToWrite &desc) {
    size_t piece = desc.piece ? desc.piece : std::max<size_t>(desc.data.size(), 1);
    size_t at = 0;
    do {
        size_t n = std::min(piece, desc.data.size() - at);
        int32_t written = Driver().ZorArePageWrite(page, desc.data.data() + at, int32_t(n));
        // Tells a write the driver refused (-1) from one that took fewer bytes than offered
        // (ERR_WRITE).
        if (written != int32_t(n)) return written < 0 ? -1 : ERR_WRITE;
        at += n;
    } while (at < desc.data.size());
    return 0;
}

// Throws when there is no handle, so the other methods can use handle_ without testing it.
Doc::Doc() {
    if (Driver().ZorAreNew(&handle_) != 0 || !handle_) throw std::runtime_error("ZorAreNew failed");
}

Doc::~Doc() { Driver().ZorAreFree(handle_); }

void Doc::UseMemory() {
    IOFns io = MemIOFns();
    Driver().ZorAreSetIOFns(handle_, &io);
}

// The count is reset to 0 so that nothing of an earlier, longer text stays behind the new one. The
// extra byte is the terminating NUL.
void Doc::SetText(int32_t id, const std::string &text) {
    Tag *tag = TagListFind(Driver().ZorAreDocTags(handle_), id);
    TagSetCount(tag, 0);
    TagSetValues(tag, 0, TAGTYPE_ASCII, int32_t(text.size() + 1), text.c_str());
}

void Doc::SetLong(int32_t id, int32_t value) {
    TagList *tags = Driver().ZorAreDocTags(handle_);
    Tag *tag = TagListFind(tags, id);
    if (!tag) {
        tag = TagCreate(id, TAGTYPE_LONG, 0);
        TagListAdd(tags, tag);
    }
    TagSetValue(tag, value);
}

// ZorAreDocOpen is given only the handle, so the name and mode must be in the document tags before
// the call.
int32_t Doc::Open(const std::string &name, int32_t mode) {
    SetText(TAG_FILE_NAME, name);
    SetLong(TAG_ACCESS_MODE, mode);
    return Driver().ZorAreDocOpen(handle_);
}

int32_t Doc::Close() { return Driver().ZorAreDocClose(handle_); }

int32_t Doc::PageCount() const { return Driver().ZorAreDocPageCount(handle_); }

int32_t Doc::Error() const { return Driver().ZorAreError(handle_); }

// Returns nullptr when the page cannot be created, leaving the cause to Error(). The caller has to
// close the page; without desc its tags stay as the driver set them.
PdfPage *Doc::NewPage(const PageToWrite *desc) {
    PdfPage *page = nullptr;
    if (Driver().ZorArePageOpen(handle_, &page, 0, PAGE_CREATE) != 0) return nullptr;
    if (desc) SetPageTags(page, *desc);
    return page;
}

int32_t Doc::AddPage(const PageToWrite &desc) {
    PdfPage *page = NewPage(&desc);
    if (!page) return Error();
    int32_t status = WritePageData(page, desc);
    // The driver's error is fetched before the page is closed, as the close is another driver
    // call. The page is closed even after a failed write, and the write's error takes precedence
    // over the close's.
    if (status != 0) status = Error();
    int32_t closed = Driver().ZorArePageClose(page);
    return status != 0 ? status : closed;
}

// Stops at the first failure and returns its status without calling Close; the Doc destructor then
// frees the handle.
int32_t WriteDocument(const std::string &name, const std::vector<PageToWrite> &pages, bool inMemory) {
    Doc doc;
    if (inMemory) doc.UseMemory();
    int32_t status = doc.Open(name, ModeNew);
    if (status != 0) return status;
    for (const PageToWrite &desc : pages) {
        status = doc.AddPage(desc);
        if (status != 0) return status;
    }
    return doc.Close();
}

// A missing tag, one of another type and an empty one all give an empty string.
std::string TagText(Tag *tag) {
    int32_t type = 0, count = 0;
    if (!tag || TagGetType(tag, &type) != 0 || type != TAGTYPE_ASCII || TagGetCount(tag, &count) != 0 || count <= 0)
        return {};
    std::string text(size_t(count), '\0');
    if (TagGetValues(tag, 0, TAGTYPE_ASCII, count, text.data()) != 0) return {};
    // Cuts the text at its first NUL, so a stored count of 4 for "abc" and its terminator gives
    // three characters.
    return std::string(text.c_str());
}

// A rational adds two numbers, so 200/1 comes back as 200 and 1 and the result is twice as long as
// the tag's count. Other types are read as LONG.
std::vector<int64_t> TagNumbers(Tag *tag) {
    std::vector<int64_t> numbers;
    int32_t type = 0, count = 0;
    if (TagGetType(tag, &type) != 0 || TagGetCount(tag, &count) != 0) return numbers;
    for (int32_t i = 0; i < count; ++i) {
        if (type == TAGTYPE_RATIONAL) {
            uint32_t pair[2] = {};
            TagGetValues(tag, i, TAGTYPE_RATIONAL, 1, pair);
            numbers.push_back(pair[0]);
            numbers.push_back(pair[1]);
        } else {
            int32_t value = 0;
            TagGetValues(tag, i, TAGTYPE_LONG, 1, &value);
            numbers.push_back(value);
        }
    }
    return numbers;
}
