// I/O faults: every call of a full multi-page write and of a full read fails
// in turn (create, open, write, read, seek, close, with the driver's statuses
// and as a short write). Each failure must reach the host as a negative
// status, no stream may stay open, a document reported as written must be
// complete, and a damaged one must never deliver wrong bytes.

#include <gtest/gtest.h>

#include "docs.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Fault {
    MemCall call;
    int32_t status;
    bool shortWrite;
    const char *name;
};

const Fault WriteFaults[] = {
    {MemCall::Create, ERR_CREATE, false, "create"},
    {MemCall::Open, ERR_OPEN, false, "open"},
    {MemCall::Read, ERR_READ, false, "read"},
    {MemCall::Write, ERR_DISK_FULL, false, "write"},
    {MemCall::Write, ERR_DISK_FULL, true, "short write"},
    {MemCall::Write, ERR_ACCESS, false, "write refused"},
    {MemCall::Seek, ERR_SEEK, false, "seek"},
    {MemCall::Close, ERR_CLOSE, false, "close"},
    {MemCall::Any, ERR_IO, false, "any call"},
};

const Fault ReadFaults[] = {
    {MemCall::Open, ERR_OPEN, false, "open"},
    {MemCall::Read, ERR_READ, false, "read"},
    {MemCall::Seek, ERR_SEEK, false, "seek"},
    {MemCall::Close, ERR_CLOSE, false, "close"},
    {MemCall::Any, ERR_IO, false, "any call"},
};

// True when the fault armed for the k-th call of its kind was reached.
bool Reached(const Fault &fault, int k) { return MemCount(fault.call) >= k; }

// The pages of the written document: CCITT, an 8-bit palette page (six
// objects) and colour JPEG, each in several writes.
std::vector<PageToWrite> Pages() {
    std::vector<PageToWrite> pages(3);
    for (int32_t i = 0; i < 300; ++i) pages[0].data.push_back(uint8_t(i * 7));
    pages[0].piece = 100;
    pages[1].width = 64;
    pages[1].height = 48;
    pages[1].bits = 8;
    pages[1].compression = 5;
    pages[1].photometric = 3;
    for (int32_t i = 0; i < 768; ++i) pages[1].colorMap.push_back(uint16_t(i * 85));
    pages[1].data.assign(150, 0x5A);
    pages[1].piece = 60;
    pages[2].width = 32;
    pages[2].height = 32;
    pages[2].samples = 3;
    pages[2].bits = 8;
    pages[2].compression = 6;
    pages[2].photometric = 2;
    for (int32_t i = 0; i < 90; ++i) pages[2].data.push_back(uint8_t(255 - i));
    return pages;
}

// Reads a document back through the host: each page that opens, read to its
// end in pieces of 37 bytes. A page that fails is empty with its status.
struct ReadBack {
    int32_t open = 0;
    int32_t pageCount = 0;
    std::vector<Bytes> data;
    std::vector<int32_t> status; // per page: ERR_END_OF_DATA when it read to its end
    std::vector<std::vector<int64_t>> tags; // per page that opened: what its tags say
};

std::vector<int64_t> TagSummary(PdfPage *page) {
    PageTagValues t = ReadPageTags(page);
    std::vector<int64_t> v{t.width, t.length, t.bits, t.samples, t.compression, t.photometric, t.orientation};
    v.insert(v.end(), t.xResolution.begin(), t.xResolution.end());
    v.insert(v.end(), t.colorMap.begin(), t.colorMap.end());
    return v;
}

ReadBack ReadDocument(const std::string &name) {
    ReadBack r;
    Doc doc;
    doc.UseMemory();
    r.open = doc.Open(name, MODE_READ);
    if (r.open != 0) return r;
    r.pageCount = doc.PageCount();
    for (int32_t n = 1; n <= r.pageCount; ++n) {
        PdfPage *page = nullptr;
        int32_t status = Driver().ZorArePageOpen(doc.handle(), &page, n, 0);
        if (status != 0) {
            r.data.emplace_back();
            r.status.push_back(status);
            r.tags.emplace_back();
            continue;
        }
        r.tags.push_back(TagSummary(page));
        int32_t end = 0;
        r.data.push_back(ReadPageData(doc.handle(), page, 37, &end));
        r.status.push_back(end);
        Driver().ZorArePageClose(page);
    }
    return r;
}

// What one run of the host saw.
struct WriteRun {
    std::vector<int32_t> failures; // negative statuses the driver reported
    std::vector<size_t> completed; // pages written and closed without a failure
    bool opened = false;           // ZorAreDocOpen opened or created the document
    int32_t pagesBefore = 0;       // the pages it had then
    int32_t close = 0;             // ZorAreDocClose
};

// Writes the pages as a host does, into a new document or (mode
// ModeOpenOrCreate) appended to the one there. After a failure the host
// gives up and closes the document, or (carryOn) goes on with the next page.
WriteRun Write(const std::string &name, const std::vector<PageToWrite> &pages, bool carryOn, int32_t mode) {
    WriteRun run;
    Doc doc;
    doc.UseMemory();
    auto failed = [&](int32_t status) {
        EXPECT_LT(status, 0);
        run.failures.push_back(status);
    };
    int32_t open = doc.Open(name, mode);
    if (open != 0) {
        failed(open);
        EXPECT_EQ(doc.Error(), open) << "a failed open leaves its status";
        run.close = doc.Close();
        return run;
    }
    run.opened = true;
    run.pagesBefore = doc.PageCount();
    for (size_t i = 0; i < pages.size(); ++i) {
        PdfPage *page = doc.NewPage(&pages[i]);
        if (!page) {
            failed(doc.Error());
        } else {
            int32_t status = WritePageData(page, pages[i]);
            if (status != 0) {
                EXPECT_EQ(status, -1);
                failed(doc.Error());
            }
            int32_t closed = Driver().ZorArePageClose(page);
            if (closed != 0) failed(closed);
            if (status == 0 && closed == 0) run.completed.push_back(i);
        }
        if (!run.failures.empty() && !carryOn) break;
    }
    run.close = doc.Close();
    if (run.close != 0) failed(run.close);
    return run;
}

// Runs the write with every call of each kind failing in turn. base, when
// not empty, is the document the pages are appended to. Counts in
// unreported the failures that did not reach the host (and did no harm).
void EveryCallFails(const std::vector<PageToWrite> &pages, const std::vector<Bytes> &base, int &unreported) {
    const std::string name = "fault-write.pdf";
    const std::string baseBytes = base.empty() ? "" : MemGetText("fault-base.pdf");
    unreported = 0;
    for (bool carryOn : {false, true}) {
        for (const Fault &fault : WriteFaults) {
            bool reached = true;
            for (int k = 1; reached; ++k) {
                SCOPED_TRACE(std::string(fault.name) + " " + std::to_string(k) + (carryOn ? ", host carries on" : ""));
                if (!base.empty()) MemPut(name, baseBytes);
                MemResetLog();
                MemFailAt(fault.call, k, fault.status, fault.shortWrite);
                WriteRun run = Write(name, pages, carryOn, base.empty() ? ModeNew : ModeOpenOrCreate);
                reached = Reached(fault, k);
                MemFailAt(MemCall::Any, 0, 0);
                EXPECT_EQ(MemOpenStreams(), 0) << "no stream stays open";
                // An open that fails with MODE_CREATE creates the document
                // anew, as the mode asks: no failure, and no pages before.
                bool createdInstead = fault.call == MemCall::Open && !base.empty();
                // A failure reaches the host with its own status; one that
                // went unreported must have done no harm (checked below: the
                // document is then complete).
                if (!reached) {
                    EXPECT_TRUE(run.failures.empty()) << "nothing failed";
                } else if (createdInstead) {
                    EXPECT_EQ(run.pagesBefore, 0);
                } else if (!run.failures.empty()) {
                    EXPECT_EQ(run.failures.front(), fault.status) << "with its own status";
                }
                if (reached && run.failures.empty() && !createdInstead) ++unreported;
                if (!run.opened) continue; // the host knows there is no document
                // The pages the document should hold: those it had when it was
                // opened (none when it was created, also after a failed open),
                // then those written.
                std::vector<Bytes> expected(base.begin(), base.begin() + run.pagesBefore);
                for (size_t p : run.completed) expected.push_back(pages[p].data);
                ASSERT_TRUE(MemExists(name));
                ReadBack back = ReadDocument(name);
                if (run.close == 0) {
                    // Reported as written: complete, with every page that was.
                    ASSERT_EQ(back.open, 0);
                    ASSERT_EQ(back.pageCount, int32_t(expected.size()));
                    for (size_t p = 0; p < expected.size(); ++p) {
                        EXPECT_EQ(back.status[p], ERR_END_OF_DATA);
                        EXPECT_EQ(back.data[p], expected[p]) << "page " << p + 1;
                    }
                    continue;
                }
                // A damaged document: a clear error, never wrong bytes.
                if (back.open != 0) {
                    EXPECT_LT(back.open, 0);
                    continue;
                }
                for (size_t p = 0; p < back.data.size(); ++p) {
                    if (back.status[p] != ERR_END_OF_DATA) continue;
                    ASSERT_LT(p, expected.size()) << "a page that was never written reads back";
                    EXPECT_EQ(back.data[p], expected[p]) << "page " << p + 1;
                }
            }
        }
    }
}

TEST(Faults, EveryCallOfAWriteFailsInTurn) {
    // Every call of a write matters: each failure is reported.
    int unreported = 0;
    EveryCallFails(Pages(), {}, unreported);
    EXPECT_EQ(unreported, 0);
}

TEST(Faults, EveryCallOfAnAppendFailsInTurn) {
    // Two pages there, the three of Pages() appended: opening reads, then writes.
    std::vector<PageToWrite> first = Pages();
    first.resize(2);
    ASSERT_EQ(WriteDocument("fault-base.pdf", first, true), 0);
    int unreported = 0;
    EveryCallFails(Pages(), {first[0].data, first[1].data}, unreported);
}

// A document of the driver's (the pages above) and one of hand-made pages
// with ASCIIHex, ASCII85 and run-length data.
TEST(Faults, EveryCallOfAReadFailsInTurn) {
    ASSERT_EQ(WriteDocument("fault-driver.pdf", Pages(), true), 0);
    PdfText foreign;
    foreign.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    foreign.Object(2, "<</Type /Pages /Kids [3 0 R 6 0 R 9 0 R] /Count 3 /MediaBox [0 0 612 792]>>");
    const std::string grey = "/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray ";
    const std::string encoded[3][2] = {
        {"/Filter /ASCIIHexDecode", "48 65\r6c6C6f20776f726c64>"},
        {"/Filter /ASCII85Decode", "87cURD]j7BEbo80~>"},
        {"/Filter /RunLengthDecode", std::string("\x02" "abc" "\xFE" "x" "\x80", 7)},
    };
    for (int i = 0; i < 3; ++i) {
        int n = 3 + 3 * i;
        foreign.Object(n, "<</Type /Page /Parent 2 0 R /Resources <</XObject <</Im1 " + std::to_string(n + 2) +
                              " 0 R>>>> /Contents " + std::to_string(n + 1) + " 0 R>>");
        foreign.Stream(n + 1, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
        foreign.Stream(n + 2, grey + encoded[i][0] + " /Length " + std::to_string(encoded[i][1].size()),
                       encoded[i][1]);
    }
    MemPut("fault-foreign.pdf", foreign.Finish(1));

    for (const char *name : {"fault-driver.pdf", "fault-foreign.pdf"}) {
        ReadBack expected = ReadDocument(name);
        ASSERT_EQ(expected.open, 0);
        ASSERT_EQ(expected.pageCount, 3);
        for (int32_t status : expected.status) ASSERT_EQ(status, ERR_END_OF_DATA);
        for (const Fault &fault : ReadFaults) {
            bool reached = true;
            for (int k = 1; reached; ++k) {
                SCOPED_TRACE(std::string(name) + ": " + fault.name + " " + std::to_string(k));
                MemResetLog();
                MemFailAt(fault.call, k, fault.status);
                ReadBack back = ReadDocument(name);
                reached = Reached(fault, k);
                MemFailAt(MemCall::Any, 0, 0);
                EXPECT_EQ(MemOpenStreams(), 0) << "no stream stays open";
                // The host learns of the failure, or gets everything right.
                if (back.open != 0) {
                    EXPECT_LT(back.open, 0);
                    continue;
                }
                EXPECT_EQ(back.pageCount, 3) << "a failure does not change the page count";
                for (size_t p = 0; p < back.data.size(); ++p) {
                    EXPECT_LT(back.status[p], 0);
                    if (!back.tags[p].empty()) {
                        EXPECT_EQ(back.tags[p], expected.tags[p]) << "page " << p + 1;
                    }
                    if (back.status[p] == ERR_END_OF_DATA) {
                        EXPECT_EQ(back.data[p], expected.data[p]) << "page " << p + 1;
                    }
                }
            }
        }
    }
}

} // namespace
