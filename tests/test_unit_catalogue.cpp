// The catalogue's inner parts: the version check through its seam (every
// version case without another library build), the reading of odd version
// texts, and the constant tables handed to the tag library.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/catalogue.h"
#include "driver/tmicom.h"
#include "stderrcapture.h"
#include "zorare.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

// What the fake version source answers, and what the warnings said.
struct Fake {
    VersionSource source = VersionSource::Text;
    std::string text;
    // Atomic because VersionCheck is also called from eight threads at once, and the test must
    // count every lookup even if several ran together.
    std::atomic<int> lookups{0};
    // Guards warnings while threads add to it. The tests read the list without the lock, after the
    // calls have returned or the threads are joined.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> warnings;
};
// The seam functions take no argument for their state, so they reach the running test's Fake
// through this pointer. Both dereference it unchecked, so it must be set for as long as they are
// installed and may be called.
Fake *fake = nullptr;

// Hands out the text whatever the source is, so a case can pair Missing with a valid text and show
// that the text is then ignored.
VersionSource FakeFind(std::string *text) {
    ++fake->lookups;
    *text = fake->text;
    return fake->source;
}

void FakeWarn(const char *caption, const char *message) {
    std::lock_guard<std::mutex> guard(fake->lock);
    fake->warnings.emplace_back(caption, message);
}

// Each test gets a fresh fixture and so a fresh Fake with zero lookups and no warnings. The
// version found is kept for the whole process, which is why it is reset both before and after each
// test.
class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &state;
        VersionReset();
        VersionSeamSet({FakeFind, FakeWarn});
    }
    void TearDown() override {
        // Reset comes before the pointer is cleared, since the fakes would dereference null if
        // called afterwards.
        VersionReset();
        fake = nullptr;
    }
    // Changes what the next lookup returns. A version that has already been read stays as it is
    // until VersionReset.
    void Answer(VersionSource source, std::string text) {
        state.source = source;
        state.text = std::move(text);
    }
    Fake state;
};

// Builds the whole expected warning around the phrase that varies. It fits checks made for "ADOBE
// (*.PDF)" with 1.110 required; other callers and versions need their own text. It ends without a
// newline.
std::string Message(const std::string &phrase) {
    return "Couldn't load file driver for ADOBE (*.PDF) files.\n"
           "It requires a ZIDEZEZ library of version 1.110 or newer.\n"
           "The loaded version of ZIDEZEZ " +
           phrase +
           ".\n"
           "You may receive this warning for other file drivers also.";
}

struct VersionCase {
    VersionSource source;
    const char *text;
    const char *phrase; // nullptr: recent enough, or not checked
};

// Major and minor are compared as numbers: 1.99 is too old because 99 < 110, though as text "99"
// sorts after "110". A text that reads as 0.0, such as "" or ".", is reported as having no version
// information, while 0.500 is reported as a version.
const VersionCase VersionCases[] = {
    {VersionSource::Text, "1.110", nullptr},
    {VersionSource::Text, "1.111", nullptr},
    {VersionSource::Text, "2.0", nullptr},
    {VersionSource::Text, "1.110 ", nullptr},    // trailing space ignored
    {VersionSource::Text, "1.110.0.0", nullptr}, // minor ends at the second "."
    {VersionSource::Text, "12", nullptr},        // no ".": 12.0
    {VersionSource::Text, "1.100", "is version 1.100"},
    {VersionSource::Text, "1.99", "is version 1.99"}, // minors compare as numbers
    {VersionSource::Text, "1.2", "is version 1.2"},
    {VersionSource::Text, "0.500", "is version 0.500"},
    {VersionSource::Text, "1,110,0,0", "is version 1.0"}, // no ".": minor 0
    {VersionSource::Text, "1.", "is version 1.0"},
    {VersionSource::Text, "", "has no version information"},
    {VersionSource::Text, ".", "has no version information"},
    {VersionSource::NoText, "", "has no version information"},
    {VersionSource::Missing, "", nullptr}, // not found: no check at all
};

TEST_F(VersionCheckTest, EveryVersionCaseThroughBothOperations) {
    for (const VersionCase &k : VersionCases) {
        SCOPED_TRACE(std::string("version text \"") + k.text + "\"");
        // All cases share one fixture, so the kept version, the lookup count and the warnings have
        // to be cleared by hand on each pass. Without the reset, every later case would see the
        // first case's version.
        VersionReset();
        VersionSeamSet({FakeFind, FakeWarn});
        Answer(k.source, k.text);
        state.lookups = 0;
        state.warnings.clear();
        const bool old = k.phrase != nullptr;

        // The outputs start with leftover values here and below, so a refusal that failed to
        // overwrite them would show.
        uint16_t count = 0xBEEF;
        EXPECT_EQ(ZorAreGetFormatCount(0, 0, &count), 0);
        EXPECT_EQ(count, old ? 0 : 37); // the eleven variants, then the 26 beyond them
        char name[FORMAT_NAME_MAX] = "stale";
        FormatValues values{};
        values.count = 77;
        // A library that is too old makes this call return an error, whereas the count call
        // returns 0 and reports no formats. The name and the value count are emptied as well.
        EXPECT_EQ(ZorAreGetFormatName(0, 0, 0, name, &values), old ? ERR_OLD_LIBRARY : 0);
        EXPECT_STREQ(name, old ? "" : "Binary, CCITT Group 4");
        EXPECT_EQ(values.count, old ? 0 : 9);
        // A null count pointer is accepted, and the version check still runs: this is the third of
        // the three warnings expected below.
        EXPECT_EQ(ZorAreGetFormatCount(0, 0, nullptr), 0);

        EXPECT_EQ(state.lookups, 1) << "the version is read once";
        if (!old) {
            EXPECT_TRUE(state.warnings.empty());
            continue;
        }
        ASSERT_EQ(state.warnings.size(), 3u) << "a warning on every call";
        for (const auto &[caption, message] : state.warnings) {
            EXPECT_EQ(caption, "Can't load file driver");
            EXPECT_EQ(message, Message(k.phrase));
        }
    }
}

// Covers the states kept after a read: -1 and -1 before any read, 0 and -1 when the library is not
// found, 0 and 0 when it has no version text.
TEST_F(VersionCheckTest, WhatTheVersionReadLeaves) {
    const struct {
        VersionSource source;
        const char *text;
        int32_t major, minor;
    } cases[] = {
        {VersionSource::Missing, "1.110", 0, -1},
        {VersionSource::NoText, "", 0, 0},
        {VersionSource::Text, "1.110", 1, 110},
        {VersionSource::Text, "3.7", 3, 7},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        VersionReset();
        VersionSeamSet({FakeFind, FakeWarn});
        EXPECT_EQ(VersionCurrent().libraryMajor, -1);
        EXPECT_EQ(VersionCurrent().libraryMinor, -1);
        Answer(k.source, k.text);
        // Of these cases only 0.0 is refused. The missing library leaves major 0, which is below
        // 1, yet passes because its minor of -1 marks it as not checked.
        EXPECT_EQ(VersionCheck(1, 110, "X"), k.major == 0 && k.minor == 0 ? ERR_OLD_LIBRARY : 0);
        EXPECT_EQ(VersionCurrent().libraryMajor, k.major);
        EXPECT_EQ(VersionCurrent().libraryMinor, k.minor);
    }
}

TEST_F(VersionCheckTest, FoundOnceTheVersionStaysForTheProcess) {
    Answer(VersionSource::Missing, "");
    EXPECT_EQ(VersionCheck(1, 110, "X"), 0);
    Answer(VersionSource::Text, "1.2"); // a later lookup would now find it too old
    EXPECT_EQ(VersionCheck(1, 110, "X"), 0);
    EXPECT_EQ(state.lookups, 1) << "a failed lookup is not repeated either";
    EXPECT_TRUE(state.warnings.empty());
}

TEST_F(VersionCheckTest, TheRequiredVersionComesFromTheCaller) {
    Answer(VersionSource::Text, "2.5");
    // With 2.5 loaded, an equal version passes, 2.6 fails on the minor and 3.0 on the major. 1.999
    // passes because a higher major settles it before the minors are compared.
    EXPECT_EQ(VersionCheck(2, 5, "A"), 0);
    EXPECT_EQ(VersionCheck(2, 6, "A"), ERR_OLD_LIBRARY);
    EXPECT_EQ(VersionCheck(3, 0, "B (*.B)"), ERR_OLD_LIBRARY);
    EXPECT_EQ(VersionCheck(1, 999, "A"), 0);
    // Two refusals give two warnings. The assertion stops the test before index 1 is used on a
    // shorter list.
    ASSERT_EQ(state.warnings.size(), 2u);
    EXPECT_NE(state.warnings[1].second.find("driver for B (*.B) files.\nIt requires a ZIDEZEZ library of "
                                            "version 3.0 or newer.\nThe loaded version of ZIDEZEZ is version 2.5."),
              std::string::npos)
        << state.warnings[1].second;
}

TEST_F(VersionCheckTest, FirstCallsFromManyThreadsReadOnce) {
    Answer(VersionSource::Text, "1.100");
    constexpr int Threads = 8;
    std::latch start(Threads);
    // Starts at 1 so that a result left unwritten does not look like a 0 from VersionCheck. Each
    // thread writes its own element, so no lock is needed.
    std::vector<int32_t> results(Threads, 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            // Holds every thread until all eight have arrived, so that the first calls overlap as
            // closely as possible.
            start.arrive_and_wait();
            results[size_t(i)] = VersionCheck(1, 110, "ADOBE (*.PDF)");
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(state.lookups, 1);
    for (int32_t r : results) EXPECT_EQ(r, ERR_OLD_LIBRARY);
    // The lookup is shared but the warning is not: each refused call gives its own.
    EXPECT_EQ(state.warnings.size(), size_t(Threads));
}

// Without a warning seam the caption and then the message go to standard error.
TEST_F(VersionCheckTest, TheDefaultWarningGoesToStandardError) {
    // Replaces the seam from SetUp, keeping the fake lookup and leaving the warning to the
    // default.
    VersionSeamSet({FakeFind, nullptr});
    Answer(VersionSource::Text, "1.100");
    StderrCapture capture;
    EXPECT_EQ(VersionCheck(1, 110, "ADOBE (*.PDF)"), ERR_OLD_LIBRARY);
    EXPECT_EQ(capture.Text(), "Can't load file driver\n" + Message("is version 1.100") + "\n");
    EXPECT_TRUE(state.warnings.empty());
}

// The real lookup finds the tag library this test links, without the seam.
TEST(VersionSourceTest, FindsTheLoadedTagLibrary) {
    // Drops any version kept from an earlier test, so that the read below does a real lookup. The
    // reset at the end does the same for later tests.
    VersionReset();
    VersionRead();
    EXPECT_EQ(VersionCurrent().libraryMajor, 1);
    EXPECT_EQ(VersionCurrent().libraryMinor, 110);
    EXPECT_EQ(VersionCheck(1, 110, "ADOBE (*.PDF)"), 0);
    VersionReset();
}

// Each text lies in a heap block of exactly its size, with no NUL after it,
// so a read past its end is a heap overrun (caught under AddressSanitizer).
TEST(VersionParseTest, OddTextsAreReadWithinTheirBounds) {
    // The minor number starts after the first ".", even when the major stopped early: " 1.110"
    // gives 0 and 110. 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits
    // instead of being held at INT32_MAX.
    const struct {
        const char *text;
        int32_t major, minor;
    } cases[] = {
        {"1.110", 1, 110},
        {"1.110 ", 1, 110},
        {"1,110,0,0", 1, 0},
        {"12", 12, 0},
        {"", 0, 0},
        {".", 0, 0},
        {"1.", 1, 0},
        {".7", 0, 7},
        {"1.2.3", 1, 2},
        {" 1.110", 0, 110},                 // digits only: the space ends the major number
        {"v2.3", 0, 3},
        {"99999999999.4294967296", INT32_MAX, INT32_MAX}, // saturates, never negative
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        // The length leaves out the NUL. For "" it is 0, and new char[0] still yields a valid
        // pointer to pass on.
        const size_t n = std::strlen(k.text);
        std::unique_ptr<char[]> exact(new char[n]);
        std::memcpy(exact.get(), k.text, n);
        LibraryVersion v = VersionParse(std::string_view(exact.get(), n));
        EXPECT_EQ(v.libraryMajor, k.major);
        EXPECT_EQ(v.libraryMinor, k.minor);
    }
}

TEST(CatalogueTables, TheEntryHandedToTheTagLibrary) {
    const ::FormatCatalogue &t = catalogue::FormatCatalogue;
    EXPECT_EQ(t.header, 21);
    // Two strings lie back to back, 13 characters and a NUL, then 5 and a NUL, 20 bytes in all. A
    // string comparison would stop at the first NUL and miss the second.
    EXPECT_EQ(std::memcmp(t.names, "ADOBE (*.PDF)\0*.pdf\0", 20), 0);
    EXPECT_EQ(t.format, FORMAT_PDF);
    EXPECT_EQ(t.word4, 1);
    EXPECT_EQ(t.word5, 1);
    ASSERT_EQ(t.rowCount, 6);
    const struct {
        const char *name;
        int32_t code;
        std::vector<std::pair<std::string, int32_t>> compressions;
    } rows[] = {
        {"Binary", 0x00800000, {{"CCITT Group 4", 4}, {"CCITT Group 3", 3}, {"LZW", 5}}},
        {"4 bit Gray", 0x03000000, {{"LZW", 5}}},
        {"8 bit Gray", 0x07000000, {{"JPEG", 6}, {"LZW", 5}}},
        {"4 bit Palette", 0x03200000, {{"LZW", 5}}},
        {"8 bit Palette", 0x07200000, {{"JPEG", 6}, {"LZW", 5}}},
        {"24 bit color", 0x07300000, {{"JPEG", 6}, {"LZW", 5}}},
    };
    for (int r = 0; r < FORMAT_ROWS; ++r) {
        SCOPED_TRACE(r);
        const FormatRow &row = t.rows[r];
        // The expected table has six entries, so the index is checked before rows[r] is touched;
        // the rows after them expect no compressions.
        const size_t used = r < 6 ? rows[r].compressions.size() : 0;
        if (r < 6) {
            EXPECT_EQ(row.inUse, 1);
            EXPECT_STREQ(row.typeName, rows[r].name);
            EXPECT_EQ(row.typeCode, rows[r].code);
        } else { // rows 7 and 8 are all zero
            EXPECT_EQ(row.inUse, 0);
            EXPECT_EQ(row.typeName, nullptr);
            EXPECT_EQ(row.typeCode, 0);
        }
        EXPECT_EQ(row.compressionCount, int32_t(used));
        for (size_t i = 0; i < FORMAT_COMPRESSIONS; ++i) {
            const FormatCompression &c = row.compressions[i];
            if (i < used) {
                // The expected name is a std::string, so this compares the text and not the
                // pointers.
                EXPECT_EQ(c.name, rows[r].compressions[i].first);
                EXPECT_EQ(c.compression, rows[r].compressions[i].second);
            } else {
                EXPECT_EQ(c.name, nullptr);
                EXPECT_EQ(c.compression, 0);
            }
        }
    }
}

TEST(CatalogueTables, StartingValuesAndAnUnknownTypeCode) {
    const int32_t tags[9][2] = {{259, 4}, {1687, 1}, {1688, 1}, {1685, 1}, {277, 1},
                                {258, 1}, {266, 1},  {262, 0},  {284, 1}};
    // The order of the pairs matters as well as their content, because the checks on FormatFill
    // below pick pairs by index.
    ASSERT_EQ(catalogue::FormatTags.count, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(catalogue::FormatTags.pairs[i].tag, tags[i][0]);
        EXPECT_EQ(catalogue::FormatTags.pairs[i].value, tags[i][1]);
    }
    // A type code outside the table describes a bilevel image.
    FormatVariant variant{};
    variant.typeCode = 0x12345678;
    // Differs from the starting value 4 of tag 259, so finding 5 in pair 0 shows that it came from
    // the variant.
    variant.compression = 5;
    FormatValues values{};
    EXPECT_EQ(catalogue::FormatFill(&variant, 0, &values), 0);
    ASSERT_EQ(values.count, 9);
    EXPECT_EQ(values.pairs[0].value, 5);
    EXPECT_EQ(values.pairs[4].value, 1);
    EXPECT_EQ(values.pairs[5].value, 1);
    // Pair 7 is tag 262, which starts at 0, so the 1 shows that the fill set it. Pairs 4 and 5,
    // tags 277 and 258, keep their starting value of 1.
    EXPECT_EQ(values.pairs[7].value, 1);
}

} // namespace
