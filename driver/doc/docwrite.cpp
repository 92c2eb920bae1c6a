// Document writer: the header of a new document and the closing objects,
// cross-reference table and trailer of every document written to.

#include "docwrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "../base/guard.h"
#include "../base/stream.h"
#include "../base/textformat.h"
#include "../page/pagelife.h"
#include "../page/pagewrite.h"
#include "../pdf/objects.h"
#include "../pdf/producer.h"
#include "docinfo.h"

namespace zorare {

namespace {


int32_t EntryOf(Tag *table, int32_t index) {
    int32_t value = 0;
    TagGetValues(table, index, TAGTYPE_LONG, 1, &value); // an entry never recorded reads as 0
    return value;
}

// Short lines of one kind (the page list, the cross-reference entries)
// gathered into writes of a few kilobytes rather than one write a line.
struct Lines {
    explicit Lines(ObjectWriter &writer) : out(writer) {}
    ObjectWriter &out;
    std::array<char, 4096> bytes;
    size_t used = 0;

    void Add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        int n = FormatText(bytes.data() + used, bytes.size() - used, format, args);
        if (n >= 0 && size_t(n) >= bytes.size() - used) {
            // It did not fit: the lines before it go first.
            Flush();
            n = FormatText(bytes.data(), bytes.size(), format, again);
        }
        va_end(again);
        va_end(args);
        if (n >= 0) used += std::min(size_t(n), bytes.size() - 1);
    }
    // One cross-reference entry, as "%010ld %05u %c \n" gives it: the
    // offset, generation 65535 and "f" for the free head of the list, else
    // generation 0 and "n".
    void AddEntry(int32_t offset, bool freeHead) {
        if (offset < 0) return Add("%010ld %05u %c \n", long(offset), freeHead ? 65535u : 0u, freeHead ? 'f' : 'n');
        if (used + XrefEntryBytes > bytes.size()) Flush();
        char *p = bytes.data() + used;
        std::memcpy(p, freeHead ? "0000000000 65535 f \n" : "0000000000 00000 n \n", XrefEntryBytes);
        for (int k = 9; offset > 0 && k >= 0; --k, offset /= 10) p[k] = char('0' + offset % 10);
        used += XrefEntryBytes;
    }
    void Flush() {
        if (used > 0) out.Bytes(bytes.data(), int32_t(used));
        used = 0;
    }
};

constexpr char HeaderText[] = "%PDF-1.1\n";
constexpr int32_t HeaderVersionBytes = 8; // "%PDF-1.1" without its line feed

// The version the document's pages need, stated where readers look: in the
// header of a document the handle created, else (the header is another
// writer's, and stays) in the catalog's /Version when the header says less.
// 0 and the catalog's version (0: none), or a failing status.
int32_t StateVersion(PdfHandle *handle, bool appended, int32_t &catalogVersion) {
    catalogVersion = 0;
    int32_t version = handle->docWrite ? handle->docWrite->version : 1;
    if (version <= 1) return 0;
    if (!appended) {
        std::array<char, 16> header{};
        FormatText(header.data(), header.size(), "%%PDF-1.%d", int(version));
        int32_t status = StreamSeek(handle, 0, ORIGIN_START);
        if (status >= 0) status = StreamWrite(handle, header.data(), HeaderVersionBytes);
        return status < 0 ? status : 0;
    }
    std::array<char, HeaderVersionBytes> header{};
    bool read = StreamSeek(handle, 0, ORIGIN_START) == 0 && StreamRead(handle, header.data(), HeaderVersionBytes) == 0;
    bool enough = read && std::memcmp(header.data(), "%PDF-", 5) == 0 && header[6] == '.' &&
                  std::isdigit(uint8_t(header[5])) && std::isdigit(uint8_t(header[7])) &&
                  (header[5] > '1' || header[7] - '0' >= version);
    if (!enough) catalogVersion = version;
    return 0;
}

// Writes objects 1 to 3, the cross-reference table and the trailer at the
// end of the document; 0 or the status of the first write that failed.
int32_t WriteClosing(PdfHandle *handle) {
    const bool appended = !handle->docWrite || !handle->docWrite->created;
    // Everything read from the document (its old Info and trailer, its
    // header) is read before the closing objects are written.
    ClosingTexts texts = GatherClosingTexts(handle, appended);
    int32_t catalogVersion = 0;
    if (int32_t status = StateVersion(handle, appended, catalogVersion); status < 0) return status;
    // Offsets recorded after a failed move would point anywhere.
    int32_t end = StreamSeek(handle, 0, ORIGIN_END);
    if (end < 0) return end;
    ObjectWriter out{handle};
    IdDigest digest;
    if (texts.wantId) digest.Add(texts.info.data(), texts.info.size());
    out.Offset(InfoObject);
    out.Bytes(texts.info.data(), int32_t(texts.info.size()));
    out.Offset(CatalogObject);
    if (catalogVersion)
        out.Text("%d 0 obj\n<</Type /Catalog\n/Pages %d 0 R\n/Version /1.%d>>\nendobj\n", CatalogObject,
                 PageTreeObject, int(catalogVersion));
    else
        out.Text("%d 0 obj\n<</Type /Catalog\n/Pages %d 0 R>>\nendobj\n", CatalogObject, PageTreeObject);
    out.Offset(PageTreeObject);
    out.Text("%d 0 obj\n<</Type /Pages\n/Count %d\n/Kids [", PageTreeObject, handle->pageCount);
    Lines kids{out};
    for (int32_t i = 1; i <= handle->pageCount && out.Ok(); ++i) kids.Add(" %d 0 R\n", EntryOf(handle->pageObjects, i));
    kids.Flush();
    out.Text("]\n>>\nendobj\n");

    int32_t size = handle->nextObject;
    out.Offset(size);
    out.Text("xref\n0 %d\n", size);
    Lines entries{out};
    for (int32_t i = 0; i < size && out.Ok(); ++i) {
        int32_t offset = EntryOf(handle->objectOffsets, i);
        entries.AddEntry(offset, i == 0);
        if (texts.wantId) digest.Add(&offset, sizeof offset);
    }
    entries.Flush();
    if (out.Ok()) handle->xrefOffset = EntryOf(handle->objectOffsets, size);
    std::string id = IdLine(texts, digest);
    if (id.empty())
        out.Text("trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R>>\nstartxref\n%ld\n", size, CatalogObject,
                 InfoObject, long(handle->xrefOffset));
    else
        out.Text("trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R\n%s>>\nstartxref\n%ld\n", size, CatalogObject,
                 InfoObject, id.c_str(), long(handle->xrefOffset));
    out.Text("%%%%EOF\n");
    return out.status;
}

// Ends the objects of pages still open, so that they lie inside the document
// that the closing objects describe; a new page that never got data leaves
// the page tree.
int32_t FinishOpenPages(PdfHandle *handle) {
    for (PageLink *link = handle->pages.next; link != &handle->pages; link = link->next) {
        int32_t status = PageFinish(PageOfLink(link));
        if (status < 0) return status;
    }
    return 0;
}

} // namespace

int32_t DocCreate(PdfHandle *handle, const DocOpenArgs &args) {
    handle->file = handle->io.create ? handle->io.create(args.name, args.format, args.fileCode, args.baseName, 0)
                                     : ERR_CREATE;
    if (handle->file < 0) return handle->file;
    handle->writing = true;
    handle->position = 0;
    // Nothing of a document this handle held before survives into the new one.
    handle->nextObject = FirstPageObject;
    handle->pageCount = 0;
    handle->foreign = false;
    handle->objectCount = 0;
    handle->documentLength = 0;
    TagSetCount(handle->objectOffsets, 0);
    int32_t zero = 0;
    TagSetValues(handle->objectOffsets, 0, TAGTYPE_LONG, 1, &zero);
    TagSetCount(handle->pageObjects, 0);
    TagSetCount(handle->pageObjects, 1);
    delete handle->docWrite;
    handle->docWrite = nullptr;
    WriteStateOf(handle).created = true;
    int32_t status = StreamWrite(handle, HeaderText, int32_t(sizeof HeaderText - 1));
    if (status < 0) return status;
    TagSetValue(TagListFind(handle->docTags, TAG_FORMAT), FORMAT_PDF);
    return 0;
}

int32_t DocClose(PdfHandle *handle) {
    int32_t status = 0;
    bool written = handle->file >= 0 && handle->writing;
    if (written) {
        // A document some of whose bytes did not reach the file is not
        // finished: without closing objects no reader takes it for whole.
        status = handle->writeFailure;
        if (status == 0) status = FinishOpenPages(handle);
        // Pages and stream are closed below whatever happens here.
        if (status == 0) status = Guarded([&] { return WriteClosing(handle); });
    }
    while (handle->pages.next != &handle->pages) PageClose(PageOfLink(handle->pages.next));
    if (handle->file >= 0) {
        int32_t closed = handle->io.close ? handle->io.close(handle->file) : 0;
        handle->file = -1;
        // For a written document the close may be where its bytes fail to reach the file.
        if (written && status == 0 && closed < 0) status = closed;
    }
    DocumentRelease(handle);
    delete handle->docWrite;
    handle->docWrite = nullptr;
    return status;
}

} // namespace zorare
