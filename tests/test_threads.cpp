// Sixteen handles on sixteen threads at once, each writing and reading its
// own documents (through the in-memory table and through the default file
// entries), among them run-length, ASCIIHex and ASCII85 pages of a hand-made
// document: every document comes out complete and every page reads back its
// own bytes. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "docs.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "support.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int Threads = 16;
constexpr int Rounds = 10;

// Three pages that differ per thread and round: CCITT, an 8-bit palette
// page and colour JPEG, with data that name their thread, round and page.
std::vector<PageToWrite> PagesFor(int thread, int round) {
    std::vector<PageToWrite> pages(3);
    for (size_t p = 0; p < pages.size(); ++p) {
        PageToWrite &desc = pages[p];
        desc.width = 40 + thread;
        desc.height = 30 + round;
        size_t bytes = 100 + size_t(thread) * 37 + size_t(round) * 11 + p * 5;
        for (size_t i = 0; i < bytes; ++i) desc.data.push_back(uint8_t(thread * 16 + round * 3 + int(p) + i * 7));
        desc.piece = 1 + size_t(thread + round) % 50;
    }
    pages[1].compression = 5;
    pages[1].bits = 8;
    pages[1].photometric = 3;
    for (int i = 0; i < 768; ++i) pages[1].colorMap.push_back(uint16_t((i + thread) * 83));
    pages[2].compression = 6;
    pages[2].samples = 3;
    pages[2].bits = 8;
    pages[2].photometric = 2;
    return pages;
}

// A document of another producer's making: three pages whose data are
// run-length, ASCIIHex and ASCII85 encoded, each naming the thread.
struct Encoded {
    std::string document;
    std::vector<Bytes> pages;
};

Encoded EncodedFor(int thread) {
    Encoded e;
    const char digits[] = "0123456789ABCDEF";
    std::string runs, hex;
    Bytes runBytes;
    for (int r = 0; r < 5; ++r) {
        uint8_t value = uint8_t(thread * 8 + r);
        int n = 3 + thread + r * 9; // runs of 3 to 55
        runs += char(257 - n);
        runs += char(value);
        runBytes.insert(runBytes.end(), size_t(n), value);
        runs += char(2);
        runs += std::string{char(thread), char(r), char(0x80)};
        runBytes.insert(runBytes.end(), {uint8_t(thread), uint8_t(r), 0x80});
    }
    runs += char(0x80);
    Bytes hexBytes;
    for (int i = 0; i < 40 + thread; ++i) {
        uint8_t b = uint8_t(thread * 13 + i);
        hexBytes.push_back(b);
        hex += digits[b >> 4];
        hex += digits[b & 15];
        if (i % 7 == 6) hex += "\r\n";
    }
    hex += ">";
    // "Hello world!" in ASCII85, as many times as the thread's number plus one.
    std::string a85;
    Bytes a85Bytes;
    for (int i = 0; i <= thread; ++i) {
        a85 += "87cURD]j7BEbo80\n";
        for (char c : std::string("Hello world!")) a85Bytes.push_back(uint8_t(c));
    }
    a85 += "~>";
    e.pages = {runBytes, hexBytes, a85Bytes};

    PdfText doc;
    doc.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    doc.Object(2, "<</Type /Pages /Kids [3 0 R 6 0 R 9 0 R] /Count 3 /MediaBox [0 0 612 792]>>");
    const std::string filters[3] = {"/RunLengthDecode", "/ASCIIHexDecode", "/ASCII85Decode"};
    const std::string *data[3] = {&runs, &hex, &a85};
    for (int i = 0; i < 3; ++i) {
        int n = 3 + 3 * i;
        doc.Object(n, "<</Type /Page /Parent 2 0 R /Resources <</XObject <</Im1 " + std::to_string(n + 2) +
                          " 0 R>>>> /Contents " + std::to_string(n + 1) + " 0 R>>");
        doc.Stream(n + 1, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
        doc.Stream(n + 2,
                   "/Type /XObject /Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                   "/Filter " + filters[i] + " /Length " + std::to_string(data[i]->size()),
                   *data[i]);
    }
    e.document = doc.Finish(1);
    return e;
}

// Reads every page of an open document in pieces; "" when each page holds
// exactly its bytes, else what went wrong.
std::string ExpectPages(Doc &doc, const std::vector<Bytes> &pages, int32_t piece) {
    if (doc.PageCount() != int32_t(pages.size())) return "page count " + std::to_string(doc.PageCount());
    for (size_t p = 0; p < pages.size(); ++p) {
        PdfPage *page = nullptr;
        if (Driver().ZorArePageOpen(doc.handle(), &page, int32_t(p + 1), 0) != 0)
            return "page " + std::to_string(p + 1) + " does not open: " + std::to_string(doc.Error());
        int32_t end = 0;
        Bytes got = ReadPageData(doc.handle(), page, piece, &end);
        Driver().ZorArePageClose(page);
        if (end != ERR_END_OF_DATA) return "page " + std::to_string(p + 1) + " ends with " + std::to_string(end);
        if (got != pages[p]) return "page " + std::to_string(p + 1) + " holds other bytes";
    }
    return "";
}

// One thread's work: write and read back its documents, round after round.
std::string Work(int thread, const std::string &folder) {
    bool files = thread % 2 == 1; // odd threads go through the default file entries
    Encoded encoded = EncodedFor(thread);
    for (int round = 0; round < Rounds; ++round) {
        std::string name = (files ? folder + "/" : std::string("threads-")) + std::to_string(thread) + "-" +
                           std::to_string(round) + ".pdf";
        std::vector<PageToWrite> pages = PagesFor(thread, round);
        std::string where = "round " + std::to_string(round) + ": ";
        {
            Doc doc;
            if (!files) doc.UseMemory();
            if (doc.Open(name, ModeNew) != 0) return where + "create failed: " + std::to_string(doc.Error());
            for (const PageToWrite &desc : pages)
                if (doc.AddPage(desc) != 0) return where + "a page write failed: " + std::to_string(doc.Error());
            if (doc.Close() != 0) return where + "the close failed";
        }
        std::vector<Bytes> expected;
        for (const PageToWrite &desc : pages) expected.push_back(desc.data);
        {
            Doc doc;
            if (!files) doc.UseMemory();
            if (doc.Open(name, MODE_READ) != 0) return where + "the written document does not open";
            std::string wrong = ExpectPages(doc, expected, 1 + (thread * 7 + round) % 64);
            if (!wrong.empty()) return where + "written document: " + wrong;
        }
        {
            std::string encodedName = "threads-encoded-" + std::to_string(thread) + "-" + std::to_string(round);
            MemPut(encodedName, encoded.document);
            Doc doc;
            doc.UseMemory();
            if (doc.Open(encodedName, MODE_READ) != 0) return where + "the encoded document does not open";
            std::string wrong = ExpectPages(doc, encoded.pages, 1 + (thread + round * 5) % 23);
            if (!wrong.empty()) return where + "encoded document: " + wrong;
        }
    }
    return "";
}

TEST(Threads, SixteenHandlesWriteAndReadTheirOwnDocuments) {
    TempDir folder;
    Driver(); // the module is loaded before the threads start
    std::vector<std::string> results(Threads);
    std::vector<std::thread> threads;
    std::latch start(Threads); // all begin together
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&results, &folder, &start, t] {
            start.arrive_and_wait();
            results[size_t(t)] = Work(t, folder.path());
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(results[size_t(t)], "") << "thread " << t;
    EXPECT_EQ(MemOpenStreams(), 0);
}

} // namespace
