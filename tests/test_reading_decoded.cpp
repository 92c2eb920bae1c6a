// Other producers' pages whose data the driver decodes (a predictor undone, a
// Flate, LZW or run-length step before the kept compression removed): they
// are decoded as the host reads them, in pieces, never held whole; opening
// such a page does not decode it; and what a page delivers is bounded by
// what its image needs, however much its data claim. Costs are counted in
// bytes read through the in-memory I/O table.

#include <gtest/gtest.h>
#include <zlib.h>

#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "popplerjudge.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string A85(const std::string &data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(data[i + k]) : 0);
        char group[5];
        for (int k = 4; k >= 0; --k, v /= 85) group[k] = char('!' + v % 85);
        out.append(group, n + 1);
        if (i % 40 == 36) out += "\n";
    }
    return out + "~>";
}

std::string ImageDocument(const std::string &keys, const std::string &data) {
    return OnePageDocument({}, {{"/Type /XObject /Subtype /Image " + keys, data}});
}

std::string Grey(int width, int height) {
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /BitsPerComponent 8 /ColorSpace /DeviceGray ";
}

// PNG rows (Up, then Sub, then None, in turn) of a grey image whose samples are
// Sample(x, y); the samples themselves go to samples.
std::string PngRows(int width, int height, std::string &samples) {
    std::string rows;
    samples.clear();
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += char((x * 7 + y * 3 + (x * y) % 11) & 0xFF);
        int tag = y == 0 ? 0 : y % 3;
        rows += char(tag);
        for (int x = 0; x < width; ++x) {
            uint8_t v = uint8_t(row[size_t(x)]);
            uint8_t left = tag == 1 && x > 0 ? uint8_t(row[size_t(x - 1)]) : 0;
            uint8_t up = tag == 2 ? uint8_t(samples[samples.size() - size_t(width) + size_t(x)]) : 0;
            rows += char(uint8_t(v - left - up));
        }
        samples += row;
    }
    return rows;
}

// Bytes read from the document since the log was last reset.
int64_t BytesRead() {
    int64_t total = 0;
    for (const MemCallRecord &r : MemLog())
        if (r.call == MemCall::Read && r.result == 0) total += r.a;
    return total;
}

struct Opened {
    MemoryDoc doc;
    PdfPage *page = nullptr;
    int32_t status = 0;
    int64_t openRead = 0; // bytes the page open read
    explicit Opened(const std::string &bytes) : doc(bytes) {
        EXPECT_EQ(doc.Open(), 0);
        MemResetLog();
        page = doc.Page(1, &status);
        openRead = BytesRead();
        MemResetLog();
    }
    ~Opened() {
        if (page) Driver().ZorArePageClose(page);
    }
};

// Reads the page whole, in pieces of 1, 7 and 4096 bytes, and after a reset
// in the middle: always expected, ended by ERR_END_OF_DATA.
void ExpectData(Opened &o, const std::string &expected) {
    ASSERT_NE(o.page, nullptr) << "page open status " << o.status << ": " << DriverReason(o.doc.handle());
    Bytes want(expected.begin(), expected.end());
    for (int32_t piece : {int32_t(expected.size() + 16), 1, 7, 4096}) {
        EXPECT_EQ(Driver().ZorArePageReset(o.page), 0);
        int32_t end = 0;
        EXPECT_EQ(ReadPageData(o.doc.handle(), o.page, piece, &end), want) << "pieces of " << piece;
        EXPECT_EQ(end, ERR_END_OF_DATA);
    }
    Driver().ZorArePageReset(o.page);
    Bytes some(expected.size() / 2 + 1);
    EXPECT_GE(Driver().ZorArePageRead(o.page, some.data(), int32_t(expected.size() / 2)), 0);
    Driver().ZorArePageReset(o.page);
    EXPECT_EQ(ReadPageData(o.doc.handle(), o.page, 3), want) << "after a reset in the middle";
}

TEST(DecodedAsRead, ChainsGiveTheirSamplesInAnyPieces) {
    std::string samples;
    const std::string rows = PngRows(40, 30, samples);
    std::string rl;
    for (size_t i = 0; i < samples.size(); i += 100) {
        rl += char(std::min<size_t>(100, samples.size() - i) - 1);
        rl += samples.substr(i, 100);
    }
    rl += '\x80';
    const std::string png = "/DecodeParms <</Predictor 15 /Columns 40>>";
    struct Case {
        const char *name;
        std::string document;
    } cases[] = {
        {"Flate, PNG predictor", ImageDocument(Grey(40, 30) + "/Filter /FlateDecode " + png, Deflate(rows))},
        {"ASCII85 over Flate, PNG predictor",
         ImageDocument(Grey(40, 30) + "/Filter [/A85 /Fl] /DecodeParms [null <</Predictor 12 /Columns 40>>]",
                       A85(Deflate(rows)))},
        {"run-length under Flate", ImageDocument(Grey(40, 30) + "/Filter [/FlateDecode /RunLengthDecode]", Deflate(rl))},
        {"LZW, PNG predictor", ImageDocument(Grey(40, 30) + "/Filter /LZWDecode " + png, LzwCompress(rows))},
        {"inline, Flate with a PNG predictor",
         [&] {
             ImagePage page;
             page.resources = "";
             page.content = {"", "q 40 0 0 30 0 0 cm BI /W 40 /H 30 /BPC 8 /CS /G /F /Fl /DP <</Predictor 12 /Columns 40>> ID " +
                                     Deflate(rows) + "\nEI Q"};
             return OnePageDocument(page, {});
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(c.document);
        ExpectData(o, samples);
    }
    // LZW of /EarlyChange 0 is decoded (TIFF's LZW widens early): codes
    // few enough that either width rule reads them.
    const std::string small = samples.substr(0, 128);
    Opened late(ImageDocument(Grey(16, 8) + "/Filter /LZWDecode /DecodeParms <</EarlyChange 0>>", LzwCompress(small)));
    ExpectData(late, small);
}

// Data that claim far more than their image: the page delivers its image's
// samples and ends; the rest is neither decoded nor read.
TEST(DecodedAsRead, BombsEndWithTheImage) {
    std::string runs;
    for (int i = 0; i < 20000; ++i) runs += "\x81q"; // 2.5 MB of "q"
    const std::string zeros = Deflate(std::string(32 << 20, '\0'));
    struct Case {
        const char *name;
        std::string document;
        std::string samples;
    } cases[] = {
        {"run-length", ImageDocument(Grey(8, 8) + "/Filter /RunLengthDecode", runs + "\x80"), std::string(64, 'q')},
        {"run-length under ASCII85", ImageDocument(Grey(8, 8) + "/Filter [/A85 /RL]", A85(runs + "\x80")),
         std::string(64, 'q')},
        {"Flate behind a PNG predictor",
         ImageDocument(Grey(8, 8) + "/Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 8>>", zeros),
         std::string(64, '\0')},
        {"run-length under Flate", ImageDocument(Grey(8, 8) + "/Filter [/Fl /RL]", Deflate(runs)), std::string(64, 'q')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(c.document);
        ASSERT_NE(o.page, nullptr) << DriverReason(o.doc.handle());
        int32_t end = 0;
        Bytes got = ReadPageData(o.doc.handle(), o.page, 4096, &end);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.samples);
        EXPECT_EQ(end, ERR_END_OF_DATA);
        // What was read of the stored data: a piece of a few kilobytes (a
        // Flate stage takes 64 KiB at a time), not the megabytes there are.
        EXPECT_LE(o.openRead + BytesRead(), 70 * 1024);
    }
}

// Compressed data a step before the compression wraps may be larger than the
// samples they code, up to a bound (8 times the samples and 1 MiB); past it
// the data fail, every read the same way.
TEST(DecodedAsRead, CompressedDataPastTheirBoundFail) {
    const int64_t bound = 8 * 64 + (1 << 20);
    for (int64_t size : {bound, bound + 1}) {
        SCOPED_TRACE(size);
        Opened o(ImageDocument(Grey(8, 8) + "/Filter [/FlateDecode /DCTDecode]", Deflate(std::string(size_t(size), 'j'))));
        ASSERT_NE(o.page, nullptr) << DriverReason(o.doc.handle());
        EXPECT_EQ(ReadPageTags(o.page).compression, 6);
        int32_t end = 0;
        Bytes got = ReadPageData(o.doc.handle(), o.page, 100000, &end);
        EXPECT_EQ(int64_t(got.size()), bound);
        EXPECT_EQ(end, size == bound ? ERR_END_OF_DATA : ERR_BAD_FORMAT);
        uint8_t more[16];
        EXPECT_EQ(Driver().ZorArePageRead(o.page, more, 16), -1);
        EXPECT_EQ(o.doc.doc().Error(), end) << "every later read ends the same way";
    }
}

// Opening a page reads its objects and the first bytes of its data, to tell
// data that do not even begin as their filters say; it decodes no more, and
// each open costs the same.
TEST(DecodedAsRead, OpeningDoesNotDecode) {
    std::string samples, noise;
    uint32_t x = 7;
    for (int i = 0; i < 600 * 500; ++i) noise += char((x = x * 1103515245u + 12345u) >> 24);
    std::string rows;
    for (int y = 0; y < 500; ++y) rows += '\0' + noise.substr(size_t(y) * 600, 600);
    const std::string stored = Deflate(rows);
    ASSERT_GT(stored.size(), 250000u) << "noise does not compress";
    const std::string document = ImageDocument(Grey(600, 500) + "/Filter /FlateDecode /DecodeParms <</Predictor 10 /Columns 600>>", stored);
    MemoryDoc doc(document);
    ASSERT_EQ(doc.Open(), 0);
    std::vector<int64_t> opens;
    for (int i = 0; i < 3; ++i) {
        MemResetLog();
        PdfPage *page = doc.Page(1);
        ASSERT_NE(page, nullptr);
        opens.push_back(BytesRead());
        Driver().ZorArePageClose(page);
    }
    EXPECT_LE(opens[0], 70 * 1024) << "of " << document.size() << " bytes";
    EXPECT_EQ(opens, (std::vector<int64_t>(3, opens[0])));

    Opened o(document);
    ExpectData(o, noise);
    // Not a byte inflated ahead of the host: a read of one row's bytes
    // reads one chunk of the stored data.
    Driver().ZorArePageReset(o.page);
    MemResetLog();
    Bytes row(600);
    EXPECT_EQ(Driver().ZorArePageRead(o.page, row.data(), 600), 600);
    EXPECT_LE(BytesRead(), 64 * 1024);
}

// Data that do not begin as their filters say are refused when the page
// opens, with the filter named; data that go wrong later fail the read
// there, after the bytes before.
TEST(DecodedAsRead, CorruptData) {
    Opened notZlib(ImageDocument(Grey(4, 3) + "/Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 4>>", "not zlib"));
    EXPECT_EQ(notZlib.page, nullptr);
    EXPECT_EQ(notZlib.status, ERR_BAD_FORMAT);
    EXPECT_NE(DriverReason(notZlib.doc.handle()).find("page 1: its image data are corrupt (/FlateDecode)"),
              std::string::npos)
        << DriverReason(notZlib.doc.handle());

    const std::string rows = std::string("\x02\x01\x02\x03\x04\x07\x01\x01\x01\x01\x00\x05\x05\x05\x05", 15);
    Opened badRow(ImageDocument(Grey(4, 3) + "/Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 4>>", Deflate(rows)));
    ASSERT_NE(badRow.page, nullptr);
    for (int32_t piece : {100, 1, 3}) {
        Driver().ZorArePageReset(badRow.page);
        int32_t end = 0;
        EXPECT_EQ(ReadPageData(badRow.doc.handle(), badRow.page, piece, &end), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(end, ERR_BAD_FORMAT);
    }
}

// A read that fails loses nothing: the next goes on where it stopped, at
// the k-th read of the stored data for k from 1 to 4.
TEST(DecodedAsRead, AFailedReadLosesNothing) {
    // Noise, so that the stored data take several reads.
    std::string samples, rows;
    uint32_t x = 99;
    for (int y = 0; y < 800; ++y) {
        rows += '\0';
        for (int i = 0; i < 300; ++i) {
            samples += char((x = x * 1103515245u + 12345u) >> 24);
            rows += samples.back();
        }
    }
    for (const std::string &document :
         {ImageDocument(Grey(300, 800) + "/Filter /FlateDecode /DecodeParms <</Predictor 15 /Columns 300>>", Deflate(rows)),
          ImageDocument(Grey(300, 800) + "/Filter [/A85 /Fl] /DecodeParms [null <</Predictor 15 /Columns 300>>]",
                        A85(Deflate(rows)))}) {
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            Opened o(document);
            ASSERT_NE(o.page, nullptr);
            MemFailAt(MemCall::Read, k, ERR_READ);
            Bytes got, piece(777);
            int failures = 0;
            for (int calls = 0; calls < 100000; ++calls) {
                int32_t n = Driver().ZorArePageRead(o.page, piece.data(), 777);
                if (n < 0) {
                    if (o.doc.doc().Error() == ERR_END_OF_DATA) break;
                    EXPECT_EQ(o.doc.doc().Error(), ERR_READ);
                    ++failures;
                    continue;
                }
                got.insert(got.end(), piece.begin(), piece.begin() + n);
            }
            MemFailAt(MemCall::Read, 0, 0);
            // A failure before any byte of a read is that read's; one after
            // some ends the read early, and the next reads again.
            if (k == 1) {
                EXPECT_EQ(failures, 1);
            }
            EXPECT_LE(failures, 1);
            EXPECT_EQ(std::string(got.begin(), got.end()), samples);
        }
    }
}

} // namespace
