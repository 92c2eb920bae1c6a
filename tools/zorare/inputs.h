// Input files of make and append, told apart by their first bytes: a TIFF
// (every directory a page), a JPEG file (one page, passed through
// unchanged), a PNG file (one page) or a PNM file (every image a page).
#ifndef ZORARE_TOOL_INPUTS_H
#define ZORARE_TOOL_INPUTS_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pageimage.h"
#include "pnmin.h"
#include "tiffin.h"

class InputFile {
public:
    bool Open(const std::string &path, std::string &error);
    // Pages to expect (directories of a TIFF), for progress.
    int32_t Expected();
    // As TiffInput::Next; a JPEG or PNG file gives its one page.
    TiffInput::Result Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why);

private:
    std::string path_;
    std::unique_ptr<TiffInput> tiff_;
    std::unique_ptr<MappedInput> jpeg_;
    std::unique_ptr<PnmInput> pnm_;
    bool png_ = false;
    bool singleDone_ = false; // the one page of a JPEG or PNG file
    int32_t pageNumber_ = 0;  // of a PNM file
};

// A JPEG file as a page: size, components and JFIF density from libjpeg, the
// file's bytes unchanged (a view of the mapped file). False with why for
// what no variant holds (CMYK, 12-bit, two components).
bool JpegFilePage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why);

// What the reader gives for each step through the inputs.
struct InputItem {
    enum class Kind { Page, Skipped, Refused, OpenFailed, FileDone, Warning };
    Kind kind = Kind::Page;
    size_t file = 0;    // index of the input
    int32_t number = 0; // of the page in its file
    std::string why;    // Skipped, Refused, OpenFailed, Warning
    PageImage page;
    std::shared_ptr<InputFile> input; // keeps the page's mapped bytes there
};

// Reads the inputs' pages in order on a thread of its own, a few pages
// ahead of the writer, so that libtiff's directory reading and any
// recompression overlap with the driver's writes. It stops after a refused
// page or an input that cannot be opened.
class PageReader {
public:
    PageReader(const std::vector<std::string> &inputs, const InputOptions &options);
    ~PageReader(); // stops the thread
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // The next item; false after the last.
    bool Next(InputItem &item);

private:
    void Run();
    bool Push(InputItem &&item);

    // Pages read ahead at most; once there are that many, the reader waits
    // until the writer is down to Refill, so that the two threads wake each
    // other once every few pages rather than for every page.
    static constexpr size_t Depth = 16;
    static constexpr size_t Refill = 8;
    const std::vector<std::string> &inputs_;
    const InputOptions &options_;
    std::mutex lock_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<InputItem> queue_;
    bool done_ = false; // the thread has pushed its last item
    bool stop_ = false; // the writer wants no more
    std::thread thread_;
};

#endif
