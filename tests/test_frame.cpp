// The driver frame seen by a host: the operation table, the name, handles and
// their document tags, the I/O table.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "docs.h"
#include "memio.h"
#include "testhost.h"

namespace {

// One tag flattened to plain numbers, so that a test can compare it without going back to the tag
// list. A value of 0 can also mean that no value was read.
struct TagInfo {
    int32_t id, type, count, value;
};

// Takes a snapshot of a list in list order, which lets the tests check positions as well as
// contents. The tags themselves stay with the list; the result holds copies of their numbers and
// remains usable after the list has changed.
std::vector<TagInfo> ListTags(TagList *list) {
    std::vector<TagInfo> tags;
    int32_t n = 0;
    EXPECT_EQ(TagListCount(list, &n), 0);
    for (int32_t i = 0; i < n; ++i) {
        Tag *tag = TagListGet(list, i);
        TagInfo info{};
        TagGetId(tag, &info.id);
        TagGetType(tag, &info.type);
        TagGetCount(tag, &info.count);
        // The field has room for a single int32_t, so text is not fetched into it. A tag of count
        // 0 has nothing to fetch and keeps the 0 from the initialiser.
        if (info.type != TAGTYPE_ASCII && info.count > 0) TagGetValue(tag, &info.value);
        tags.push_back(info);
    }
    return tags;
}

TEST(Frame, SetupFillsTheSlotsInOrderAndReports18) {
    TestHost &host = Host();
    EXPECT_EQ(host.setupResult, 0);
    // The reported 18 is not the number of slots: the list below names 23.
    EXPECT_EQ(host.setupOut, 18);
    static const char *const names[DRIVER_OPS_SLOTS] = {
        "ZorAreNew",          "ZorAreNew2",         "ZorAreFree",          "ZorAreError",      "ZorAreDocOpen",
        "ZorAreDocClose",     "ZorAreDocTags",      "ZorAreDocPageCount",  "ZorAreDocPageCheck", "ZorAreDocPageMove",
        "ZorAreDocPageDelete", "ZorArePageOpen",    "ZorArePageReset",     "ZorArePageClose",  "ZorArePageTags",
        "ZorArePageRead",     "ZorArePageWrite",    "ZorArePageGetData",   "ZorAreGetName",    "ZorAreSetIOFns",
        "ZorAreGetIOFns",     "ZorAreGetFormatCount", "ZorAreGetFormatName",
    };
    // Equal sizes mean that the table is slot-sized pointers from end to end, without padding, so
    // the copy below fills the array exactly.
    static_assert(sizeof(DriverOps) == DRIVER_OPS_SLOTS * sizeof(void *));
    void *slots[DRIVER_OPS_SLOTS];
    // The members are function pointers of different types. Copying their bytes gives one array
    // that can be walked by index.
    std::memcpy(slots, &host.ops, sizeof slots);
    for (int i = 0; i < DRIVER_OPS_SLOTS; ++i) {
        // Each symbol is looked up by its exported name. Two operations of the same signature in
        // swapped slots would still compile, and this comparison catches them.
        void *exported = dlsym(host.module, names[i]);
        ASSERT_NE(exported, nullptr) << names[i];
        EXPECT_EQ(slots[i], exported) << "slot " << i << " is not " << names[i];
    }
}

TEST(Frame, NameIs44BytesEndingInTwoNuls) {
    char buffer[64];
    // The fill is neither NUL nor part of the text, so byte 44 shows whether the driver went too
    // far.
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(Driver().ZorAreGetName(buffer), 0);
    // The text takes bytes 0 to 35 and its NUL byte 36, the pattern bytes 37 to 41 and its NUL
    // byte 42. The literal's own terminator is byte 43, which makes 44.
    static const char expected[44] = "Acrobat Portable Doc. Format (*.PDF)\0*.pdf\0";
    EXPECT_EQ(std::memcmp(buffer, expected, 44), 0);
    EXPECT_EQ(buffer[42], '\0');
    EXPECT_EQ(buffer[43], '\0');
    EXPECT_EQ(buffer[44], 0x5A) << "wrote past the 44 bytes";
}

TEST(Frame, NewHandleHasTheDefaultDocumentTags) {
    PdfHandle *handle = nullptr;
    ASSERT_EQ(Driver().ZorAreNew(&handle), 0);
    ASSERT_NE(handle, nullptr);
    auto tags = ListTags(Driver().ZorAreDocTags(handle));
    struct Expected {
        int32_t id, type, count, value;
    };
    // The order counts, because the loop compares by index. The two ASCII entries expect value 0
    // since ListTags reads no text, and the two object tables come last with no entries yet.
    const Expected expected[] = {
        {TAG_FILE_NAME, TAGTYPE_ASCII, 0, 0},
        {TAG_FORMAT, TAGTYPE_LONG, 1, FORMAT_PDF},
        {TAG_FILE_CODE, TAGTYPE_LONG, 1, 0x54414D56},
        {TAG_BASE_NAME, TAGTYPE_ASCII, 0, 0},
        {TAG_ACCESS_MODE, TAGTYPE_LONG, 1, 0x10002},
        {TAG_BYTE_ORDER, TAGTYPE_SHORT, 1, 0x4949},
        {TAG_PAGE_OBJECTS, TAGTYPE_LONG, 0, 0},
        {TAG_OBJECT_OFFSETS, TAGTYPE_LONG, 0, 0},
    };
    // Stops the test on a different length, as the loop would otherwise index past the end of the
    // expected array.
    ASSERT_EQ(tags.size(), std::size(expected));
    for (size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tags[i].id, expected[i].id);
        EXPECT_EQ(tags[i].type, expected[i].type);
        EXPECT_EQ(tags[i].count, expected[i].count);
        EXPECT_EQ(tags[i].value, expected[i].value);
    }
    EXPECT_EQ(Driver().ZorAreError(handle), 0);
    EXPECT_EQ(Driver().ZorAreDocPageCount(handle), 0) << "no pages yet";
    EXPECT_EQ(Driver().ZorAreDocPageCheck(handle, 5, 7), 0);
    EXPECT_EQ(Driver().ZorAreFree(handle), 0);
}

TEST(Frame, New2AppendsTheTwoTablesToTheHostsList) {
    TagList *list = nullptr;
    ASSERT_EQ(TagListCreate(&list), 0);
    // A tag of the host's own, put in first, shows that the driver appends its tables and leaves
    // what is there in place.
    Tag *own = TagCreate(4711, TAGTYPE_LONG, 0);
    ASSERT_EQ(TagListAdd(list, own), 0);
    PdfHandle *handle = nullptr;
    ASSERT_EQ(Driver().ZorAreNew2(&handle, list), 0);
    // The same pointer comes back: the handle works on the host's list, not on a copy. The list
    // therefore has to outlive the handle, and the host destroys it after ZorAreFree.
    EXPECT_EQ(Driver().ZorAreDocTags(handle), list);
    auto tags = ListTags(list);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].id, 4711);
    EXPECT_EQ(tags[1].id, TAG_PAGE_OBJECTS);
    EXPECT_EQ(tags[2].id, TAG_OBJECT_OFFSETS);
    EXPECT_EQ(Driver().ZorAreFree(handle), 0);
    // The host's list stays with the host, the two tables included.
    EXPECT_EQ(ListTags(list).size(), 3u);
    EXPECT_EQ(TagListDestroy(list), 0);
}

TEST(Frame, New2OverAMissingListFailsAndLeavesTheOutputAlone) {
    // A marker that is never dereferenced. It differs from null, so a driver that cleared the
    // output on failure would be noticed too. No handle was created, hence no ZorAreFree.
    PdfHandle *handle = reinterpret_cast<PdfHandle *>(0x1234);
    EXPECT_EQ(Driver().ZorAreNew2(&handle, nullptr), TAGERR_MISSING);
    EXPECT_EQ(handle, reinterpret_cast<PdfHandle *>(0x1234));
}

TEST(Frame, IOTableAfterCreationHoldsTheDefaults) {
    PdfHandle *handle = nullptr;
    ASSERT_EQ(Driver().ZorAreNew(&handle), 0);
    IOFns io;
    // With every byte set beforehand, the checks for 0 and for a null reserved entry pass only if
    // the driver really wrote those fields.
    std::memset(&io, 0xEE, sizeof io);
    EXPECT_EQ(Driver().ZorAreGetIOFns(handle, &io), 0);
    EXPECT_EQ(io.header, 2);
    EXPECT_EQ(io.zero, 0);
    void *const entries[] = {(void *)io.create, (void *)io.remove, (void *)io.open, (void *)io.close,
                             (void *)io.write,  (void *)io.read,   (void *)io.seek};
    for (void *entry : entries) EXPECT_NE(entry, nullptr);
    EXPECT_EQ(io.reserved, nullptr);

    // A replaced table reads back byte for byte.
    IOFns mem = MemIOFns();
    // A header unlike the default 2 shows that the whole table is stored, not just its function
    // pointers.
    mem.header = 7;
    EXPECT_EQ(Driver().ZorAreSetIOFns(handle, &mem), 0);
    IOFns back;
    EXPECT_EQ(Driver().ZorAreGetIOFns(handle, &back), 0);
    EXPECT_EQ(std::memcmp(&back, &mem, sizeof mem), 0);
    EXPECT_EQ(Driver().ZorAreFree(handle), 0);
}

// Both calls report success although the handle has no document open, and the page count stays 0.
TEST(Frame, PageMoveAndDeleteChangeNothing) {
    PdfHandle *handle = nullptr;
    ASSERT_EQ(Driver().ZorAreNew(&handle), 0);
    EXPECT_EQ(Driver().ZorAreDocPageMove(handle, 1, 2, 3), 0);
    EXPECT_EQ(Driver().ZorAreDocPageDelete(handle, 1, 2), 0);
    EXPECT_EQ(Driver().ZorAreDocPageCount(handle), 0);
    EXPECT_EQ(Driver().ZorAreFree(handle), 0);
}

TEST(Frame, NullArgumentsDoNotCrash) {
    EXPECT_EQ(Driver().ZorAreFree(nullptr), 0);
    EXPECT_EQ(Driver().ZorAreDocTags(nullptr), nullptr);
    EXPECT_EQ(Driver().ZorAreDocPageCount(nullptr), 0);
    // With no place to put the handle, creation reports a status, while the read below answers -1,
    // the failure value of a call that otherwise returns a byte count.
    EXPECT_EQ(Driver().ZorAreNew(nullptr), ERR_BAD_PARAMETER);
    EXPECT_EQ(Driver().ZorArePageTags(nullptr), nullptr);
    EXPECT_EQ(Driver().ZorArePageRead(nullptr, nullptr, 10), -1);
}

} // namespace

namespace {

// The position mirror seen by a host: reading a page in pieces moves the
// stream only once, to the data's first byte; the reads that follow each
// start where the last one ended and cost no seek.
TEST(Frame, ReadingOnFromWhereTheLastReadEndedCostsNoSeek) {
    PageToWrite desc;
    desc.data.assign(5000, 0x5A);
    ASSERT_EQ(WriteDocument("mirror.pdf", {desc}, true), 0);
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("mirror.pdf", MODE_READ), 0);
    PdfPage *page = nullptr;
    ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, 1, 0), 0);
    // Forgets the calls made while opening, so the counts below belong to the reads alone.
    MemResetLog();
    std::vector<uint8_t> got, piece(500);
    // 5000 bytes in pieces of 500 take ten calls that deliver data. The eleventh returns no bytes,
    // ends the loop and leaves ERR_END_OF_DATA on the handle without touching the stream, which is
    // why ten stream reads are expected.
    for (int32_t n; (n = Driver().ZorArePageRead(page, piece.data(), int32_t(piece.size()))) > 0;)
        got.insert(got.end(), piece.begin(), piece.begin() + n);
    EXPECT_EQ(got, desc.data);
    EXPECT_EQ(Driver().ZorAreError(doc.handle()), ERR_END_OF_DATA);
    EXPECT_EQ(MemCount(MemCall::Read), 10);
    EXPECT_EQ(MemCount(MemCall::Seek), 0) << "the parse left the stream at the data; every read follows the last";

    // After a reset the first read moves the stream back once.
    EXPECT_EQ(Driver().ZorArePageReset(page), 0);
    // The log is emptied after the reset, so the limit of one seek covers the two reads that
    // follow and not the reset itself.
    MemResetLog();
    EXPECT_EQ(Driver().ZorArePageRead(page, piece.data(), 500), 500);
    EXPECT_EQ(Driver().ZorArePageRead(page, piece.data(), 500), 500);
    EXPECT_LE(MemCount(MemCall::Seek), 1);
    EXPECT_EQ(Driver().ZorArePageClose(page), 0);
}

} // namespace
