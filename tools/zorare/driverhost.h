// The tool as a host of ZORARE.TMJ: finding and loading the module, naming
// statuses, documents and pages as owners, and the page tags a host reads
// and sets. The driver is reached only through DriverOps and the tag library.
#ifndef ZORARE_TOOL_DRIVERHOST_H
#define ZORARE_TOOL_DRIVERHOST_H

#include <cstdint>
#include <string>
#include <vector>

#include <tiff.h> // the page tags' numbers and Compression values are TIFF's

#include "zorare.h"

// The page tags' JPEG Compression value: TIFF's 6, which libtiff names after
// the old-style JPEG encoding (its COMPRESSION_JPEG is 7).
constexpr int32_t CompressionJpeg = COMPRESSION_OJPEG;
// The host's photometric value for colour JPEG pages.
constexpr int32_t PhotometricColourJpeg = ZORARE_PHOTOMETRIC_COLOUR_JPEG;

// "ERR_NOT_FOUND (-4514, file or path not found)", from the driver's
// ZorAreStatusName and ZorAreStatusText; unknown codes by number.
std::string StatusText(int32_t status);
// The name alone, or nullptr for a code the driver does not know.
const char *StatusName(int32_t status);

// Display names for info and messages.
const char *TagName(int32_t id);
const char *CompressionName(int32_t compression);
const char *PhotometricName(int32_t photometric);
const char *TagTypeName(int32_t type);
// The tag id of list, added with type when the list has none; nullptr,
// with the tag library's status in status, when it cannot be added.
Tag *FindOrAddTag(TagList *list, int32_t id, int32_t type, int32_t &status);

// Loads the module: the path given (--driver), else $ZORARE_MODULE, else the
// first that exists of the executable's folder, this build tree's module, the
// installed drivers folders. False with error set when none loads.
bool LoadDriver(const std::string &givenPath, std::string &error);
// The loaded module's operations and path.
const DriverOps &Ops();
const std::string &DriverPath();

// Which I/O entries a document uses: the driver's defaults (local files and
// internet addresses), or the tool's own buffered local files (hostio.h).
enum class DocIo { Default, Host };

// The password of encrypted documents the user gave: held in memory of its
// own, wiped when it goes.
class Password {
public:
    Password() = default;
    ~Password();
    Password(const Password &) = delete;
    Password &operator=(const Password &) = delete;

    // Takes the bytes (wiping any held before).
    void Assign(const char *bytes, size_t size);
    bool Given() const { return given_; }
    const char *data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    void Wipe();
    std::vector<char> bytes_;
    bool given_ = false;
};

// The driver's refusals of an encrypted document begin so.
constexpr const char *EncryptedRefusal = "the document is encrypted";

// One driver handle holding at most one document.
class DriverDocument {
public:
    DriverDocument() = default;
    ~DriverDocument();
    DriverDocument(const DriverDocument &) = delete;
    DriverDocument &operator=(const DriverDocument &) = delete;

    // Opens (or with MODE_CREATE creates) path with the access mode given,
    // an encrypted document with the password when one is given.
    int32_t Open(const std::string &path, int32_t mode, DocIo io, const Password *password = nullptr);
    // Finishes and closes: the driver's status, or the I/O table's first
    // failure when the driver had none to report.
    int32_t Close();
    PdfHandle *handle() const { return handle_; }
    int32_t PageCount() const;
    // The handle's last failing status (ZorAreError).
    int32_t LastError() const;
    // A failing status as text with its cause: for the document (page 0)
    // the system's error text of a local file that did not open, else the
    // driver's one-line reason for the failing open of the document or of
    // page number, where the driver gives one.
    std::string Why(int32_t status, int32_t page = 0) const;
    // The driver's reason alone ("" when it gives none).
    std::string Reason() const;
    // The driver opened the document by repairing it.
    bool Repaired() const;
    // The images page number draws (ZorAreImageCount), or a status; and
    // whether the driver counts and opens them (ZorAreImageOpen).
    int32_t ImageCount(int32_t page) const;
    bool CountsImages() const;
    // The driver wrote the document (ZORARE_DOC_WRITTEN_BY_DRIVER).
    bool WrittenByDriver() const;
    // The document is encrypted: it opened (ZORARE_DOC_ENCRYPTED), or the
    // driver refused it as encrypted.
    bool Encrypted() const;

private:
    PdfHandle *handle_ = nullptr;
    std::string ioName_;
    DocIo io_ = DocIo::Default;
    bool open_ = false;
    int openErrno_ = 0; // of a failed open through the tool's own entries
    std::string toolReason_; // why the tool did not open the document, where the driver was not asked
};

// Why a document did not open (DriverDocument::Why), with a word on how to give
// a password where the driver says the document needs one and none was.
std::string OpenFailure(const DriverDocument &doc, int32_t status, const Password *password);

// One open page; closed (and for a new page finished) when it goes.
class Page {
public:
    Page() = default;
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // Opens page number for reading, or with PAGE_CREATE appends a new page.
    int32_t Open(DriverDocument &doc, int32_t number, uint32_t flags);
    // Opens image index of page number (ZorAreImageOpen) for reading.
    int32_t OpenImage(DriverDocument &doc, int32_t number, int32_t index);
    // Finishes the page: ZorArePageClose's status.
    int32_t Close();
    PdfPage *page() const { return page_; }
    TagList *Tags() const;

private:
    PdfPage *page_ = nullptr;
};

// What a page's tags say, as a host reads them.
struct PageTags {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerSample = 0;
    int32_t samplesPerPixel = 0;
    int32_t compression = 0;
    int32_t photometric = 0;
    int32_t orientation = 1;
    uint32_t xResolution[2] = {0, 1}; // numerator, denominator
    uint32_t yResolution[2] = {0, 1};
    int32_t planar = 1;
    int32_t fillOrder = 1;
    std::vector<uint16_t> colorMap; // all reds, then greens, then blues
};

// One tag as the driver reports it, for info.
struct TagDump {
    int32_t id = 0;
    int32_t type = 0;
    int32_t count = 0;
    std::vector<int64_t> values; // rationals as numerator, denominator pairs
    std::string text;            // ASCII tags (InkNames: the names, ", " between)
    bool bytes = false;          // BYTE and UNDEFINED tags: count bytes, not read
    int32_t status = 0;          // a failing read of the values
};

// Reads the tags through ZorArePageGetData; 0 or the first failing status of
// a tag that must be there (size, bits, samples, compression, photometric).
int32_t ReadPageTags(const Page &page, PageTags &out);
// Every tag of the page's list, in list order.
std::vector<TagDump> DumpPageTags(const Page &page);
// Sets the attributes a new page's first write reads (and the orientation),
// creating a tag that the list lacks; 0 or the tag library's status.
int32_t WritePageTags(const Page &page, const PageTags &tags);

// Pixels per inch from a rational (0 for none).
int32_t ResolutionOf(const uint32_t rational[2]);

#endif
