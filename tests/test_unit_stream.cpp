// Stream access: the position mirror, and the text scans every parser uses.

#include <gtest/gtest.h>

#include "driver/base/stream.h"
#include "driver/pdf/objectwindow.h"
#include "memio.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

// A handle over an in-memory document, without the rest of the driver.
struct MemHandle {
    // Value-initialised, because no driver call sets the handle up; only the fields filled in
    // below are meaningful.
    PdfHandle handle{};
    explicit MemHandle(const std::string &bytes) {
        MemPut("stream-test", bytes);
        handle.io = MemIOFns();
        handle.file = handle.io.open("stream-test", 0, 0, nullptr, 0);
        // The mirror has to agree with the stream, and a newly opened one stands at 0.
        handle.position = 0;
        // Comes after the open, so the counts in a test cover only its own calls.
        MemResetLog();
    }
    ~MemHandle() { handle.io.close(handle.file); }
};

TEST(StreamAccess, SeekToTheCurrentPlaceCostsNoCall) {
    // StreamSeek compares an absolute target with the mirrored position and skips the call when
    // they agree.
    MemHandle m(std::string(1000, 'x'));
    EXPECT_EQ(StreamSeek(&m.handle, 100, 0), 100);
    EXPECT_EQ(MemCount(MemCall::Seek), 1);
    EXPECT_EQ(StreamSeek(&m.handle, 100, 0), 100);
    EXPECT_EQ(MemCount(MemCall::Seek), 1) << "a move to where the stream stands calls nothing";
    EXPECT_EQ(StreamSeek(&m.handle, 0, 1), 100);
    EXPECT_EQ(MemCount(MemCall::Seek), 2) << "the position query always asks the stream";
    char buffer[10];
    // 0 means success, not a byte count. The mirror moves from 100 to 110 by itself, which makes
    // the next seek to 110 free.
    EXPECT_EQ(StreamRead(&m.handle, buffer, 10), 0);
    EXPECT_EQ(m.handle.position, 110);
    EXPECT_EQ(StreamSeek(&m.handle, 110, 0), 110);
    EXPECT_EQ(MemCount(MemCall::Seek), 2) << "reading on from where the last read ended";
}

TEST(StreamAccess, ShortReadNearTheEnd) {
    MemHandle m(std::string(1000, 'y'));
    std::vector<char> buffer(1023, '\0');
    EXPECT_EQ(StreamSeek(&m.handle, 900, 0), 900);
    EXPECT_EQ(StreamRead(&m.handle, buffer.data(), 1023), ERR_SHORT_READ);
    // The position moves by the 100 bytes delivered, from 900 to 1000, and not by the 1023 asked
    // for.
    EXPECT_EQ(m.handle.position, 1000);
    EXPECT_EQ(buffer[99], 'y');
    EXPECT_EQ(buffer[100], '\0') << "bytes beyond those delivered stay as they were";
}

TEST(StreamAccess, ZeroByteWriteCallsNothingAndAFailedWriteLosesThePosition) {
    MemHandle m("");
    EXPECT_EQ(StreamWrite(&m.handle, "", 0), 0);
    EXPECT_EQ(MemCount(MemCall::Write), 0);
    EXPECT_EQ(StreamWrite(&m.handle, "abcd", 4), 0);
    EXPECT_EQ(m.handle.position, 4);
    MemFailAt(MemCall::Write, 1, ERR_DISK_FULL);
    EXPECT_EQ(StreamWrite(&m.handle, "efgh", 4), ERR_DISK_FULL);
    // How far a failed write got is unknown. No valid offset equals -1, so the next absolute seek
    // goes through, even to 4, where the last good write ended.
    EXPECT_EQ(m.handle.position, -1);
    int seeks = MemCount(MemCall::Seek);
    EXPECT_EQ(StreamSeek(&m.handle, 4, 0), 4);
    EXPECT_EQ(MemCount(MemCall::Seek), seeks + 1) << "after a failure a seek must reach the stream";
}

// Offsets are 32-bit: a write that would end past 2 GiB reaches no stream
// and fails like any other, so that the document is not finished.
TEST(StreamAccess, NoWritePastTheLastOffset) {
    MemHandle m("abc");
    m.handle.position = INT32_MAX - 4;
    MemResetLog();
    EXPECT_EQ(StreamWrite(&m.handle, "abcdef", 6), ERR_WRITE);
    EXPECT_EQ(MemCount(MemCall::Write), 0);
    EXPECT_EQ(m.handle.position, -1);
    EXPECT_EQ(m.handle.writeFailure, ERR_WRITE);
    m.handle.position = INT32_MAX - 4;
    m.handle.writeFailure = 0;
    EXPECT_GE(StreamWrite(&m.handle, "abcd", 4), 0) << "up to the last offset";
}

TEST(StreamAccess, FailedSeekKeepsItsStatusAsPosition) {
    MemHandle m("abc");
    EXPECT_EQ(StreamSeek(&m.handle, -5, 0), ERR_SEEK);
    EXPECT_EQ(m.handle.position, ERR_SEEK);
    // A seek from the end finds the 3-byte document's size and makes the mirror valid again.
    EXPECT_EQ(StreamSeek(&m.handle, 0, 2), 3);
    EXPECT_EQ(m.handle.position, 3);
}

// Windows of the driver's own objects, read with the tokenizer and the value
// parser: the header, what a cut window still holds, and where data begin.
TEST(TextScan, WindowObjects) {
    struct Case {
        const char *text;
        bool header;
        int64_t number;
        ParseResult result;
        const char *key;   // a key whose integer value the parse holds ("" none)
        int64_t value;
        const char *after; // the keyword after a whole value ("" none)
    } cases[] = {
        {"6 0 obj\n25\nendobj\n", true, 6, ParseResult::Ok, "", 0, "endobj"},
        {"5 0 obj\n<</Length 6 0 R>>\nstream\n612 0 0", true, 5, ParseResult::Ok, "", 0, "stream"},
        {"7 0 obj\n<</Width 2550\n/Height 3300\n/Name (cut sh", true, 7, ParseResult::Incomplete, "Height", 3300, ""},
        {"1 0 obj\n<</Producer (Corvandi (ZORARE Ver.1.34))\n/Creator (scan", true, 1, ParseResult::Incomplete,
         "", 0, ""},
        {"  3 0 obj <</Count 4>> endobj", true, 3, ParseResult::Ok, "Count", 4, "endobj"},
        {"xref\n0 7\n", false, 0, ParseResult::Error, "", 0, ""},   // no object header
        {"4 0 R <</Type /Page>>", false, 0, ParseResult::Error, "", 0, ""},
        {"4294967296 0 obj 1 endobj", true, 4294967296, ParseResult::Ok, "", 0, "endobj"}, // no 32-bit wrap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WindowObject o = ParseWindowObject(c.text);
        EXPECT_EQ(o.header, c.header);
        EXPECT_EQ(o.result, c.result);
        if (!c.header) continue;
        EXPECT_EQ(o.number, c.number);
        if (*c.key) {
            EXPECT_EQ(CountOf(o.value.Get(c.key)), c.value);
        }
        if (*c.after) {
            EXPECT_TRUE(o.after.IsKeyword(c.after));
        }
    }
    WindowObject producer = ParseWindowObject(cases[3].text);
    ASSERT_NE(producer.value.Get("Producer"), nullptr) << "a value the window holds whole stays";
    EXPECT_EQ(producer.value.Get("Creator"), nullptr) << "a value cut by the window is left out";

    // Stream data begin after CR LF, LF or a lone CR; bytes after those stay data.
    EXPECT_EQ(StreamDataStart("stream\r\n\n1", 6), 8u);
    EXPECT_EQ(StreamDataStart("stream\n\r1", 6), 7u);
    EXPECT_EQ(StreamDataStart("stream\r1", 6), 7u);
    EXPECT_EQ(StreamDataStart("stream 1", 6), 6u);
    EXPECT_EQ(CountOf(nullptr), -1);
}

TEST(TextScan, FindText) {
    EXPECT_EQ(FindText("/Kids [ 4 0 R 9 0 R ]", "R"), 12u);
    EXPECT_EQ(FindText("abc", ""), 0u);
    EXPECT_EQ(FindText("abc", "abcd"), NotFound) << "a literal running past the text is not found";
    EXPECT_EQ(FindText("/Type /Pages", "/pages"), NotFound) << "case-sensitive";
    // The result counts from the start of the text, not from the place where the search began.
    EXPECT_EQ(FindText("a R b R", "R", 3), 6u);
    EXPECT_EQ(FindText("abc", "c", 10), NotFound);
}

TEST(TextScan, WindowIsBoundedAndEndsAtTheFirstNul) {
    MemHandle m(std::string("0123456789") + std::string(1, '\0') + "hidden");
    TextWindow<255> window;
    ReadWindow(&m.handle, 2, window, 255, 255);
    EXPECT_EQ(window.text(), "23456789");
    // The window starts at 2 in a document of 17 bytes, so 15 arrive. The count includes the zero
    // and what lies behind it, though the text stops after 8.
    EXPECT_EQ(window.delivered, 15);
    // At turns an index in the window into a file offset: 2+3.
    EXPECT_EQ(window.At(3), 5);

    MemHandle big(std::string(600, 'a'));
    TextWindow<256> w2;
    ReadWindow(&big.handle, 0, w2, 256, 255); // read 256, the 256th byte becomes the end
    EXPECT_EQ(w2.text().size(), 255u);
    // The stream stands after all 256 bytes read, one more than the text shows.
    EXPECT_EQ(big.handle.position, 256);
    EXPECT_EQ(w2.bytes[255], '\0');

    TextWindow<1023> w3;
    EXPECT_EQ(ReadWindow(&big.handle, -100, w3, 1023, 1023), ERR_SEEK);
    EXPECT_EQ(w3.text().size(), 0u) << "a failed move leaves the window empty";
}

} // namespace
