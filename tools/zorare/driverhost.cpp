// Loading the driver, naming statuses, documents, pages and page tags.

#include "driverhost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "hostio.h"
#include "moduleload.h"

namespace {

// One row of the display-name tables below. The names are string literals, so a pointer handed out
// by a lookup stays valid for the life of the process.
struct NameEntry {
    int32_t value;
    const char *name;
};

// The array size is deduced from the rows, which is why each row spells out NameEntry. An id
// without a row still prints, as the fallback text that TagName passes.
constexpr std::array TagNames = {
    NameEntry{TIFFTAG_IMAGEWIDTH, "ImageWidth"},
    NameEntry{TIFFTAG_IMAGELENGTH, "ImageLength"},
    NameEntry{TIFFTAG_BITSPERSAMPLE, "BitsPerSample"},
    NameEntry{TIFFTAG_COMPRESSION, "Compression"},
    NameEntry{TIFFTAG_PHOTOMETRIC, "PhotometricInterpretation"},
    NameEntry{TIFFTAG_FILLORDER, "FillOrder"},
    NameEntry{TIFFTAG_ORIENTATION, "Orientation"},
    NameEntry{TIFFTAG_SAMPLESPERPIXEL, "SamplesPerPixel"},
    NameEntry{TIFFTAG_XRESOLUTION, "XResolution"},
    NameEntry{TIFFTAG_YRESOLUTION, "YResolution"},
    NameEntry{TIFFTAG_PLANARCONFIG, "PlanarConfiguration"},
    NameEntry{TIFFTAG_COLORMAP, "ColorMap"},
    NameEntry{TIFFTAG_IMAGEDESCRIPTION, "ImageDescription"},
    NameEntry{TIFFTAG_T4OPTIONS, "T4Options"},
    NameEntry{TIFFTAG_PREDICTOR, "Predictor"},
    NameEntry{TIFFTAG_WHITEPOINT, "WhitePoint"},
    NameEntry{TIFFTAG_INKSET, "InkSet"},
    NameEntry{TIFFTAG_INKNAMES, "InkNames"},
    NameEntry{TIFFTAG_NUMBEROFINKS, "NumberOfInks"},
    NameEntry{TIFFTAG_EXTRASAMPLES, "ExtraSamples"},
    NameEntry{TIFFTAG_ICCPROFILE, "InterColorProfile"},
    NameEntry{TAG_PAGE_DECODED_FROM, "DecodedFrom"},
    NameEntry{TAG_OBJECT_OFFSETS, "ObjectOffsets"},
    NameEntry{TAG_PAGE_OBJECTS, "PageObjects"},
    NameEntry{TAG_BYTE_ORDER, "ByteOrder"},
    NameEntry{TAG_FORMAT, "Format"},
    NameEntry{TAG_ACCESS_MODE, "AccessMode"},
    NameEntry{TAG_FILE_CODE, "FileCode"},
    NameEntry{TAG_BASE_NAME, "BaseName"},
    NameEntry{TAG_VETO, "Veto"},
    NameEntry{TAG_FILE_NAME, "FileName"},
};

// Two values share the name Deflate (8 and 32946), so a name cannot be turned back into one value.
// CompressionJpeg is 6 and prints as plain JPEG, while 7 gets a name of its own.
constexpr std::array CompressionNames = {
    NameEntry{COMPRESSION_NONE, "none"},        NameEntry{2, "CCITT RLE"},
    NameEntry{COMPRESSION_CCITTFAX3, "CCITT G3"},      NameEntry{COMPRESSION_CCITTFAX4, "CCITT G4"},
    NameEntry{COMPRESSION_LZW, "LZW"},          NameEntry{CompressionJpeg, "JPEG"},
    NameEntry{7, "JPEG (TIFF)"},               NameEntry{8, "Deflate"},
    NameEntry{32773, "PackBits"},              NameEntry{32946, "Deflate"},
};

// The values need not be contiguous: 7 has no row and comes out as "unknown".
constexpr std::array PhotometricNames = {
    NameEntry{0, "MinIsWhite"}, NameEntry{1, "MinIsBlack"}, NameEntry{2, "RGB"},
    NameEntry{3, "Palette"},    NameEntry{4, "Mask"},       NameEntry{5, "CMYK"},
    NameEntry{6, "YCbCr"},      NameEntry{8, "CIELab"},     NameEntry{9, "ICCLab"},
    NameEntry{PhotometricColourJpeg, "colour JPEG"},
};

// Linear search where the first match wins, so a second row with the same value would never be
// reached. N is deduced, which lets tables of different lengths share this code.
template <size_t N> const char *Lookup(const std::array<NameEntry, N> &table, int32_t value, const char *none) {
    for (const NameEntry &e : table)
        if (e.value == value) return e.name;
    return none;
}

// Exports beside the 23 operations that a newer driver has; looked up when
// the module loads, null when it lacks them.
struct LoadedDriver {
    void *module = nullptr;
    // Zeroed until a module has passed LoadAndCheck, so calling through Ops() before LoadDriver
    // succeeds would call a null pointer.
    DriverOps ops{};
    std::string path;
    // decltype takes the signature from the header's declaration without referring to the function
    // itself, so the tool needs no such symbol at link time and a driver without the export can
    // still load.
    decltype(&ZorAreGetReason) getReason = nullptr;
    decltype(&ZorAreDocFlags) docFlags = nullptr;
    decltype(&ZorAreStatusName) statusName = nullptr;
    decltype(&ZorAreStatusText) statusText = nullptr;
    decltype(&ZorAreSetPassword) setPassword = nullptr;
    decltype(&ZorAreImageCount) imageCount = nullptr;
    decltype(&ZorAreImageOpen) imageOpen = nullptr;
};

// The one driver record of the process, built on the first call. Ops, the status texts and the
// document and page classes all read it, so they share whichever module was loaded last.
LoadedDriver &Loaded() {
    static LoadedDriver driver;
    return driver;
}

// Follows Linux's /proc/self/exe link. An empty result means the link could not be read, and
// LoadDriver then leaves out the places it derives from the executable's folder.
std::string ExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

// Records the module only after both checks pass. A module that fails either one is closed again
// and the shared record stays as it was, so a failure here never leaves half a driver behind.
bool LoadAndCheck(const std::string &path, std::string &error) {
    LoadedModule module;
    if (!LoadModule(path, module, error)) return false;
    if (module.setupResult != 0) {
        error = "the driver's set-up failed: " + StatusText(module.setupResult);
        dlclose(module.module);
        return false;
    }
    // EmptySlot gives the index of an unfilled operation or a negative number. Testing here lets
    // the rest of the tool call through Ops() without a null check for each operation.
    if (int slot = EmptySlot(module.ops); slot >= 0) {
        error = path + " left operation slot " + std::to_string(slot) + " empty";
        dlclose(module.module);
        return false;
    }
    LoadedDriver &d = Loaded(); // kept loaded for the life of the process
    d.module = module.module;
    d.ops = module.ops;
    d.path = path;
    // These exports are optional: a missing one does not fail the load. The code that uses each
    // pointer tests it first and has its own answer for null.
    d.getReason = ModuleExport<decltype(d.getReason)>(module, "ZorAreGetReason");
    d.docFlags = ModuleExport<decltype(d.docFlags)>(module, "ZorAreDocFlags");
    d.statusName = ModuleExport<decltype(d.statusName)>(module, "ZorAreStatusName");
    d.statusText = ModuleExport<decltype(d.statusText)>(module, "ZorAreStatusText");
    d.setPassword = ModuleExport<decltype(d.setPassword)>(module, "ZorAreSetPassword");
    d.imageCount = ModuleExport<decltype(d.imageCount)>(module, "ZorAreImageCount");
    d.imageOpen = ModuleExport<decltype(d.imageOpen)>(module, "ZorAreImageOpen");
    return true;
}

// Sets one value, adding the tag if needed. When the tag could not be added, the result is the
// status FindOrAddTag left, otherwise that of the set itself.
int32_t SetScalar(TagList *list, int32_t id, int32_t type, int32_t value) {
    int32_t status = 0;
    Tag *tag = FindOrAddTag(list, id, type, status);
    return tag ? TagSetValue(tag, value) : status;
}

// The count is 1 although two integers are passed: a numerator and denominator pair is one
// RATIONAL value.
int32_t SetRational(TagList *list, int32_t id, const uint32_t rational[2]) {
    int32_t status = 0;
    Tag *tag = FindOrAddTag(list, id, TAGTYPE_RATIONAL, status);
    return tag ? TagSetValues(tag, 0, TAGTYPE_RATIONAL, 1, rational) : status;
}

// Bytes per value, as GetValues needs them. Its callers ask for ASCII, SHORT, RATIONAL or LONG,
// and LONG is the one that falls to the default of 4.
int32_t TypeSize(int32_t type) {
    switch (type) {
    case TAGTYPE_ASCII:
        return 1;
    case TAGTYPE_SHORT:
        return 2;
    case TAGTYPE_RATIONAL:
        return 8;
    default:
        return 4;
    }
}

// count values of tag as type, also from a tag whose values lie in the document.
int32_t GetValues(const Page &page, Tag *tag, int32_t type, int32_t count, void *out) {
    uint32_t flags = 0;
    TagGetFlags(tag, &flags);
    // The length argument changes its unit with the flag: bytes for values lying in the document,
    // a number of values otherwise. A colour map of 768 SHORTs passes 768 * 2 = 1536 in the first
    // case and 768 in the second. The buffer at out must hold count values either way.
    int32_t n = (flags & TAGFLAG_IN_DOCUMENT) ? count * TypeSize(type) : count;
    return Ops().ZorArePageGetData(page.page(), tag, 0, type, n, out);
}

// Writes value only after a successful read, so a missing or unreadable tag leaves the caller's
// default in place. ReadPageTags relies on this for its optional tags.
int32_t GetScalar(const Page &page, int32_t id, int32_t &value) {
    Tag *tag = TagListFind(page.Tags(), id);
    if (!tag) return TAGERR_MISSING;
    int32_t v = 0;
    int32_t status = GetValues(page, tag, TAGTYPE_LONG, 1, &v);
    if (status == 0) value = v;
    return status;
}

// Reports no status: when the tag is missing, empty or unreadable, out keeps what it held. Reading
// into a local pair first means out never receives half a rational.
void GetRational(const Page &page, int32_t id, uint32_t out[2]) {
    Tag *tag = TagListFind(page.Tags(), id);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count < 1) return;
    uint32_t value[2] = {0, 1};
    if (GetValues(page, tag, TAGTYPE_RATIONAL, 1, value) == 0) {
        out[0] = value[0];
        out[1] = value[1];
    }
}

} // namespace

// A tag already in the list is returned as it is, with its old type even if type differs, and
// status is then not written. Callers therefore start status at 0 and read it only after a null
// result.
Tag *FindOrAddTag(TagList *list, int32_t id, int32_t type, int32_t &status) {
    Tag *tag = TagListFind(list, id);
    if (tag) return tag;
    // Created with a count of 0; the callers give it its count and values afterwards.
    tag = TagCreate(id, type, 0);
    if (!tag) {
        status = TAGERR_NO_MEMORY;
        return nullptr;
    }
    status = TagListAdd(list, tag);
    return status == 0 ? tag : nullptr;
}


const char *StatusName(int32_t status) {
    const LoadedDriver &d = Loaded();
    return d.statusName ? d.statusName(status) : nullptr;
}

// Needs both a name and a meaning for the full form. Without them, -1 gets wording of its own and
// other codes are shown by number, which also covers the time before a driver is loaded.
std::string StatusText(int32_t status) {
    const LoadedDriver &d = Loaded();
    const char *name = StatusName(status);
    const char *meaning = d.statusText ? d.statusText(status) : nullptr;
    if (name && meaning) return std::string(name) + " (" + std::to_string(status) + ", " + meaning + ")";
    if (status == -1) return "status -1 (failed without a status)";
    return "status " + std::to_string(status) + " (not a status of the driver or the tag library)";
}

const char *TagName(int32_t id) { return Lookup(TagNames, id, "(unknown tag)"); }
const char *CompressionName(int32_t compression) { return Lookup(CompressionNames, compression, "unknown"); }
const char *PhotometricName(int32_t photometric) { return Lookup(PhotometricNames, photometric, "unknown"); }

const char *TagTypeName(int32_t type) {
    switch (type) {
    case TAGTYPE_BYTE:
        return "BYTE";
    case TAGTYPE_ASCII:
        return "ASCII";
    case TAGTYPE_SHORT:
        return "SHORT";
    case TAGTYPE_LONG:
        return "LONG";
    case TAGTYPE_RATIONAL:
        return "RATIONAL";
    case TAGTYPE_UNDEFINED:
        return "UNDEFINED";
    default:
        return "unknown";
    }
}

// An explicit path, or a non-empty environment variable, is final: if that module does not load,
// the search below is not tried and the error concerns the path the user chose.
bool LoadDriver(const std::string &givenPath, std::string &error) {
    if (!givenPath.empty()) return LoadAndCheck(givenPath, error);
    const char *env = std::getenv("ZORARE_MODULE");
    if (env && *env) return LoadAndCheck(env, error);

    std::vector<std::string> candidates;
    std::string exe = ExecutablePath();
    std::filesystem::path exeDir = std::filesystem::path(exe).parent_path();
    if (!exe.empty()) candidates.push_back((exeDir / "ZORARE.TMJ").string());
    // The trailing slash makes the prefix test stop at a folder boundary: with a build tree of
    // /src/build, an executable in /src/build2 does not match.
    std::string buildTree = std::string(ZORARE_BUILD_TREE) + "/";
    if (!exe.empty() && exe.compare(0, buildTree.size(), buildTree) == 0) candidates.push_back(ZORARE_BUILD_MODULE);
    // lexically_normal folds any ".." parts by text alone, without touching the file system, so
    // the path also reads well in the error below.
    if (!exe.empty())
        candidates.push_back((exeDir / ZORARE_DRIVERS_FROM_BIN / "ZORARE.TMJ").lexically_normal().string());
    candidates.push_back(ZORARE_INSTALLED_MODULE);

    // The first candidate that exists decides. If it then fails to load, that error is returned
    // rather than passing on to a later one, so a broken module is not hidden by an older copy
    // elsewhere.
    for (const std::string &path : candidates)
        if (access(path.c_str(), F_OK) == 0) return LoadAndCheck(path, error);
    error = "cannot find the driver ZORARE.TMJ; looked for";
    for (const std::string &path : candidates) error += "\n  " + path;
    error += "\ngive its path with --driver PATH or $ZORARE_MODULE";
    return false;
}

const DriverOps &Ops() { return Loaded().ops; }
const std::string &DriverPath() { return Loaded().path; }

// Closes, then frees the handle, then forgets the registered name, because the document was opened
// under that name and the handle may use it until it is gone. The status of this Close is lost; a
// caller who wrote a document must call Close itself to learn of a failure.
DriverDocument::~DriverDocument() {
    if (!handle_) return;
    if (open_) Close();
    Ops().ZorAreFree(handle_);
    if (!ioName_.empty()) HostIoForget(ioName_);
}

Password::~Password() { Wipe(); }

void Password::Wipe() {
    // explicit_bzero, because a compiler may drop a plain memset on memory that is not read again.
    // It must come before clear(), after which size() is 0 and nothing would be overwritten.
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
    given_ = false;
}

void Password::Assign(const char *bytes, size_t size) {
    Wipe();
    // clear() keeps the vector's capacity, so the swap with an empty temporary is what releases
    // the old, already wiped block.
    std::vector<char>().swap(bytes_);
    bytes_.reserve(size + 1); // one allocation: no copy is left behind by growing
    bytes_.assign(bytes, bytes + size);
    given_ = true;
}

// One document at a time: a second Open without a Close is refused before anything changes. The
// steps have an order: the handle, its I/O table, the name and mode tags, the password, and last
// the open that uses them all.
int32_t DriverDocument::Open(const std::string &path, int32_t mode, DocIo io, const Password *password) {
    const DriverOps &ops = Ops();
    if (open_) return ERR_BAD_PARAMETER;
    toolReason_.clear();
    // The handle is created once and kept after a failed open, so that Reason can still ask it and
    // a later Open can use it again.
    if (!handle_) {
        int32_t status = ops.ZorAreNew(&handle_);
        if (status != 0) {
            handle_ = nullptr;
            return status;
        }
    }
    io_ = io;
    std::string name = path;
    if (io == DocIo::Host) {
        // A repeated Open registers a fresh name, so the one from the earlier attempt is dropped
        // first.
        if (!ioName_.empty()) HostIoForget(ioName_);
        ioName_ = HostIoRegister(path);
        name = ioName_;
        IOFns table = HostIoTable();
        ops.ZorAreSetIOFns(handle_, &table);
        // Discards an error left from earlier I/O; otherwise Close would report it as this
        // document's.
        HostIoTakeError();
    }
    TagList *tags = ops.ZorAreDocTags(handle_);
    int32_t status = 0;
    Tag *nameTag = FindOrAddTag(tags, TAG_FILE_NAME, TAGTYPE_ASCII, status);
    if (!nameTag) return status;
    // The tag's count includes the terminator: "a.pdf" has 5 characters and is stored with a count
    // of 6.
    int32_t length = int32_t(name.size()) + 1; // with its NUL
    status = TagSetCount(nameTag, length);
    if (status == 0) status = TagSetValues(nameTag, 0, TAGTYPE_ASCII, length, name.c_str());
    if (status == 0) status = SetScalar(tags, TAG_ACCESS_MODE, TAGTYPE_LONG, mode);
    if (status != 0) return status;
    // A password that cannot be handed over fails the open here rather than being ignored. The
    // driver has not been asked at that point, so its reason would not fit, and toolReason_
    // carries the explanation to Why.
    if (password && password->Given()) {
        const LoadedDriver &d = Loaded();
        if (!d.setPassword) {
            toolReason_ = "the driver " + d.path + " takes no password (it has no ZorAreSetPassword)";
            return ERR_BAD_PARAMETER;
        }
        if (password->size() > size_t(ZORARE_PASSWORD_MAX)) {
            toolReason_ = "the password is longer than the " + std::to_string(ZORARE_PASSWORD_MAX) +
                          " bytes the driver takes";
            return ERR_BAD_PARAMETER;
        }
        status = d.setPassword(handle_, password->data(), int32_t(password->size()));
        if (status != 0) return status;
    }
    status = ops.ZorAreDocOpen(handle_);
    open_ = status == 0;
    openErrno_ = io == DocIo::Host ? HostIoTakeOpenErrno() : 0;
    // An errno can be recorded even though the open succeeded in the end, and it must not turn up
    // in a later Why.
    if (open_) openErrno_ = 0;
    return status;
}

// Gives "" when there is no handle, no export or nothing to report. The last byte is set to NUL so
// that a reason filling all 512 bytes still ends inside the buffer.
std::string DriverDocument::Reason() const {
    const LoadedDriver &d = Loaded();
    if (!handle_ || !d.getReason) return "";
    char text[512];
    int32_t n = d.getReason(handle_, text, int32_t(sizeof text));
    if (n <= 0) return "";
    text[sizeof text - 1] = '\0';
    return text;
}

// Starts with the status text and adds at most one cause. For the document, the tool's own reason
// comes first, then the system's error text, then the driver's reason.
std::string DriverDocument::Why(int32_t status, int32_t page) const {
    std::string text = StatusText(status);
    if (page == 0 && !toolReason_.empty()) return text + ": " + toolReason_;
    // The driver keeps the reason of the last failing open; a page's begins
    // "page N: ", which the caller's message already says. A reason of
    // another page, or of the document for a page, is not this failure's.
    std::string reason = Reason();
    // The colon and space keep page 1 from matching a reason for page 12. For page 3, "page 3: no
    // data" is cut to "no data".
    const std::string pagePrefix = "page " + std::to_string(page) + ": ";
    if (page > 0)
        reason = reason.compare(0, pagePrefix.size(), pagePrefix) == 0 ? reason.substr(pagePrefix.size()) : "";
    else if (reason.compare(0, 5, "page ") == 0)
        reason.clear();
    // A file that did not open: the system's words are the exact cause.
    if (page == 0 && openErrno_ != 0) reason = std::strerror(openErrno_);
    return reason.empty() ? text : text + ": " + reason;
}

// ERR_BAD_PARAMETER also stands for a driver without this export; CountsImages tells the two cases
// apart beforehand.
int32_t DriverDocument::ImageCount(int32_t page) const {
    const LoadedDriver &d = Loaded();
    if (!handle_) return ERR_BAD_PARAMETER;
    return d.imageCount ? d.imageCount(handle_, page) : ERR_BAD_PARAMETER;
}

// Asks for both exports, since a count is of little use to a caller who cannot open the images
// counted.
bool DriverDocument::CountsImages() const { return Loaded().imageCount && Loaded().imageOpen; }

// False also when the driver has no flags export, so false does not prove that the document was
// intact.
bool DriverDocument::Repaired() const {
    const LoadedDriver &d = Loaded();
    return handle_ && d.docFlags && (d.docFlags(handle_) & ZORARE_DOC_REPAIRED) != 0;
}

bool DriverDocument::WrittenByDriver() const {
    const LoadedDriver &d = Loaded();
    return handle_ && d.docFlags && (d.docFlags(handle_) & ZORARE_DOC_WRITTEN_BY_DRIVER) != 0;
}

std::string OpenFailure(const DriverDocument &doc, int32_t status, const Password *password) {
    std::string why = doc.Why(status);
    const std::string_view needs = "needs a password";
    std::string reason = doc.Reason();
    // Compares the end of the driver's reason, so the words before it may vary. The test uses
    // Reason rather than why, which may hold the system's error text instead.
    if ((!password || !password->Given()) && reason.size() >= needs.size() &&
        reason.compare(reason.size() - needs.size(), needs.size(), needs) == 0)
        why += " (give it with --password-file FILE, $ZORARE_PASSWORD or --password PASSWORD)";
    return why;
}

// An open document is judged by its flags. One that did not open has none to ask, so the start of
// the driver's refusal decides; rfind from position 0 can match only at the very beginning.
bool DriverDocument::Encrypted() const {
    const LoadedDriver &d = Loaded();
    if (handle_ && open_) return d.docFlags && (d.docFlags(handle_) & ZORARE_DOC_ENCRYPTED) != 0;
    return Reason().rfind(EncryptedRefusal, 0) == 0;
}

int32_t DriverDocument::Close() {
    if (!handle_ || !open_) return 0;
    // Cleared before the driver is called, so a failing close is not tried again by a second Close
    // or by the destructor.
    open_ = false;
    int32_t status = Ops().ZorAreDocClose(handle_);
    // Taken even when the driver has already failed, though the driver's status is the one
    // returned in that case.
    int32_t ioStatus = io_ == DocIo::Host ? HostIoTakeError() : 0;
    return status != 0 ? status : ioStatus;
}

int32_t DriverDocument::PageCount() const { return handle_ ? Ops().ZorAreDocPageCount(handle_) : 0; }
int32_t DriverDocument::LastError() const { return handle_ ? Ops().ZorAreError(handle_) : 0; }

Page::~Page() { Close(); }

// Any page still held is closed first and its status dropped. Whoever has just written a page
// should call Close before reusing the object, or a failure to finish it goes unseen.
int32_t Page::Open(DriverDocument &doc, int32_t number, uint32_t flags) {
    Close();
    // The driver fills a local pointer, and page_ is set only on success, so whatever a failed
    // open leaves there is never closed.
    PdfPage *page = nullptr;
    int32_t status = Ops().ZorArePageOpen(doc.handle(), &page, number, flags);
    if (status == 0) page_ = page;
    return status;
}

// The old page is closed before the export is tested, so the object holds no page after any
// failure, including a driver that cannot open images.
int32_t Page::OpenImage(DriverDocument &doc, int32_t number, int32_t index) {
    Close();
    const LoadedDriver &d = Loaded();
    if (!d.imageOpen) return ERR_BAD_PARAMETER;
    PdfPage *page = nullptr;
    int32_t status = d.imageOpen(doc.handle(), &page, number, index);
    if (status == 0) page_ = page;
    return status;
}

// Returns 0 when no page is held, so closing twice does no harm. Page keeps no link to its
// document, which leaves it to the caller to close the page before the document.
int32_t Page::Close() {
    if (!page_) return 0;
    PdfPage *page = page_;
    page_ = nullptr;
    return Ops().ZorArePageClose(page);
}

TagList *Page::Tags() const { return page_ ? Ops().ZorArePageTags(page_) : nullptr; }

int32_t ReadPageTags(const Page &page, PageTags &out) {
    const struct {
        int32_t id;
        int32_t *field;
    } required[] = {
        {TIFFTAG_IMAGEWIDTH, &out.width},           {TIFFTAG_IMAGELENGTH, &out.height},
        {TIFFTAG_BITSPERSAMPLE, &out.bitsPerSample}, {TIFFTAG_SAMPLESPERPIXEL, &out.samplesPerPixel},
        {TIFFTAG_COMPRESSION, &out.compression},    {TIFFTAG_PHOTOMETRIC, &out.photometric},
    };
    // Stops at the first tag that fails; fields read before it are already set in out, so after a
    // failure out is only partly filled.
    for (const auto &r : required) {
        int32_t status = GetScalar(page, r.id, *r.field);
        if (status != 0) return status;
    }
    // From here the tags are optional and their statuses ignored. A page without Orientation keeps
    // the 1 that a fresh PageTags starts with, but a reused one would keep the previous page's
    // value.
    GetScalar(page, TIFFTAG_ORIENTATION, out.orientation);
    GetScalar(page, TIFFTAG_PLANARCONFIG, out.planar);
    GetScalar(page, TIFFTAG_FILLORDER, out.fillOrder);
    GetRational(page, TIFFTAG_XRESOLUTION, out.xResolution);
    GetRational(page, TIFFTAG_YRESOLUTION, out.yResolution);
    // Cleared up front, so unlike the other optional fields a palette never carries over from an
    // earlier page. An empty vector stands for no map as well as for one that could not be read.
    out.colorMap.clear();
    Tag *map = TagListFind(page.Tags(), TIFFTAG_COLORMAP);
    int32_t count = 0;
    if (map && TagGetCount(map, &count) == 0 && count > 0) {
        out.colorMap.resize(size_t(count));
        if (GetValues(page, map, TAGTYPE_SHORT, count, out.colorMap.data()) != 0) out.colorMap.clear();
    }
    return 0;
}

// A tag that cannot be read does not end the dump: its entry goes in with the failing status and
// no values, and the loop moves on.
std::vector<TagDump> DumpPageTags(const Page &page) {
    std::vector<TagDump> dumps;
    TagList *list = page.Tags();
    int32_t n = 0;
    TagListCount(list, &n);
    for (int32_t i = 0; i < n; ++i) {
        Tag *tag = TagListGet(list, i);
        TagDump d;
        TagGetId(tag, &d.id);
        TagGetType(tag, &d.type);
        TagGetCount(tag, &d.count);
        // A tag with no values skips the read and appears with its id, type and count alone.
        if (d.count > 0) {
            if (d.type == TAGTYPE_ASCII && d.id == TIFFTAG_INKNAMES) {
                // Each name and its NUL: the names, ", " between.
                std::string text(size_t(d.count), '\0');
                d.status = GetValues(page, tag, TAGTYPE_ASCII, d.count, text.data());
                // With a count of 10, "Cyan", NUL, "Spot", NUL gives names ending at 4 and 9, and
                // at moves 0, 5, 10 and stops: "Cyan, Spot". A failed read skips the loop.
                for (size_t at = 0; d.status == 0 && at < text.size();) {
                    // When the last name has no NUL, find returns npos and min brings it back to
                    // the end of the text.
                    size_t end = std::min(text.find('\0', at), text.size());
                    if (end > at) d.text += (d.text.empty() ? "" : ", ") + text.substr(at, end - at);
                    at = end + 1;
                }
            } else if (d.type == TAGTYPE_ASCII) {
                std::string text(size_t(d.count), '\0');
                d.status = GetValues(page, tag, TAGTYPE_ASCII, d.count, text.data());
                // Cuts at the first NUL; if there is none, substr takes the whole text.
                if (d.status == 0) d.text = text.substr(0, text.find('\0'));
            } else if (d.type == TAGTYPE_UNDEFINED || d.type == TAGTYPE_BYTE) {
                d.bytes = true; // opaque bytes (an ICC profile): their count says enough
            } else if (d.type == TAGTYPE_RATIONAL) {
                // Two integers for each rational, so 3 rationals need room for 6.
                std::vector<uint32_t> pairs(size_t(d.count) * 2);
                d.status = GetValues(page, tag, TAGTYPE_RATIONAL, d.count, pairs.data());
                if (d.status == 0) d.values.assign(pairs.begin(), pairs.end());
            } else {
                std::vector<int32_t> values(size_t(d.count));
                d.status = GetValues(page, tag, TAGTYPE_LONG, d.count, values.data());
                // SHORT tags are read as LONG too, so one buffer type serves both. Other values
                // are widened as unsigned: 0xFFFFFFFF is listed as 4294967295, not -1.
                if (d.status == 0)
                    for (int32_t v : values) d.values.push_back(d.type == TAGTYPE_SHORT ? v : int64_t(uint32_t(v)));
            }
        }
        dumps.push_back(std::move(d));
    }
    return dumps;
}

// The planar configuration is written as 1 whatever tags.planar says, and fillOrder is not written
// at all. Tags set before a failure stay in the list.
int32_t WritePageTags(const Page &page, const PageTags &tags) {
    TagList *list = page.Tags();
    const struct {
        int32_t id;
        int32_t type;
        int32_t value;
    } scalars[] = {
        {TIFFTAG_IMAGEWIDTH, TAGTYPE_LONG, tags.width},
        {TIFFTAG_IMAGELENGTH, TAGTYPE_LONG, tags.height},
        {TIFFTAG_SAMPLESPERPIXEL, TAGTYPE_LONG, tags.samplesPerPixel},
        {TIFFTAG_BITSPERSAMPLE, TAGTYPE_LONG, tags.bitsPerSample},
        {TIFFTAG_COMPRESSION, TAGTYPE_LONG, tags.compression},
        {TIFFTAG_PHOTOMETRIC, TAGTYPE_SHORT, tags.photometric},
        {TIFFTAG_ORIENTATION, TAGTYPE_LONG, tags.orientation},
        {TIFFTAG_PLANARCONFIG, TAGTYPE_LONG, 1},
    };
    for (const auto &s : scalars) {
        int32_t status = SetScalar(list, s.id, s.type, s.value);
        if (status != 0) return status;
    }
    int32_t status = SetRational(list, TIFFTAG_XRESOLUTION, tags.xResolution);
    if (status == 0) status = SetRational(list, TIFFTAG_YRESOLUTION, tags.yResolution);
    if (status != 0) return status;
    // The tag is set even for an empty palette: its count becomes 0, so a map already in the list
    // does not outlast the call.
    Tag *map = FindOrAddTag(list, TIFFTAG_COLORMAP, TAGTYPE_SHORT, status);
    if (!map) return status;
    int32_t count = int32_t(tags.colorMap.size());
    status = TagSetCount(map, count);
    if (status == 0 && count > 0) status = TagSetValues(map, 0, TAGTYPE_SHORT, count, tags.colorMap.data());
    return status;
}

// The division drops the fraction: 300/1 gives 300 and 7299/100 gives 72. A zero denominator means
// no resolution, and the cap keeps a quotient such as 4294967295/1 from turning negative in the
// signed result.
int32_t ResolutionOf(const uint32_t rational[2]) {
    if (rational[1] == 0) return 0;
    return int32_t(std::min<uint32_t>(rational[0] / rational[1], 0x7FFFFFFF));
}
