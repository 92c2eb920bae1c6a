// Writing a long document keeps memory flat: the image data pass straight
// through to the stream, and what grows per page is a few table entries.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "docs.h"
#include "support.h"
#include "testhost.h"

namespace {

// Peak resident memory of the process in KiB (VmHWM), or -1.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(PageWritingMemory, ThousandPagesKeepThePeakFlat) {
    TempDir dir;
    std::string pdf = dir / "thousand.pdf";
    PageToWrite page; // letter size, 300 pixels per inch
    page.data.resize(24 * 1024);
    for (size_t i = 0; i < page.data.size(); ++i) page.data[i] = uint8_t(i * 131 + 7);
    page.piece = 4096;

    Doc doc;
    ASSERT_EQ(doc.Open(pdf, ModeNew), 0);
    long afterHundred = 0;
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_EQ(doc.AddPage(page), 0) << "page " << i;
        if (i == 100) afterHundred = PeakResidentKiB();
    }
    ASSERT_EQ(doc.Close(), 0);
    long afterThousand = PeakResidentKiB();
    if (afterHundred < 0 || afterThousand < 0) GTEST_SKIP() << "no VmHWM in /proc/self/status";
    std::printf("peak resident memory: %ld KiB after 100 pages, %ld KiB after 1000 pages (%zu MiB written)\n",
                afterHundred, afterThousand, size_t(1000) * page.data.size() >> 20);
    RecordProperty("peak_kib_100_pages", int(afterHundred));
    RecordProperty("peak_kib_1000_pages", int(afterThousand));
    // 900 pages more: some table entries, nowhere near the 21 MiB of data.
    EXPECT_LT(afterThousand - afterHundred, 8 * 1024);

    Doc again;
    ASSERT_EQ(again.Open(pdf, ModeOpenOrCreate), 0);
    EXPECT_EQ(again.PageCount(), 1000);
}

} // namespace
