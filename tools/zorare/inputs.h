// The pages of the inputs, in order: each directory of a TIFF file, a JPEG
// or PNG file (one page), or a PNM file (every image a page). An input that
// is no regular file (standard input as "-", a named pipe, a process
// substitution) is first copied into an unnamed temporary file, since the
// readers seek in their files.
#ifndef ZORARE_TOOL_INPUTS_H
#define ZORARE_TOOL_INPUTS_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pagein.h"
#include "pnmin.h"
#include "tiffin.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    bool Open(const std::string &path, std::string &error);
    // Pages to expect (directories of a TIFF), for progress.
    int32_t Expected();
    // As TiffInput::Next; a JPEG or PNG file gives its one page.
    TiffInput::Result Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why);

private:
    std::string path_;    // where the readers open it
    int spool_ = -1;      // the temporary copy of an input that is no regular file
    std::unique_ptr<TiffInput> tiff_;
    std::unique_ptr<MappedInput> single_; // a JPEG or PNG file
    std::unique_ptr<PnmInput> pnm_;
    bool png_ = false;
    bool singleDone_ = false; // the one page of a JPEG or PNG file
    int32_t pageNumber_ = 0;  // of a PNM file
};

// A JPEG file as a page: size, components, JFIF density (or EXIF
// resolution), EXIF orientation and ICC profile from libjpeg, the file's
// bytes unchanged (a view of the mapped file); Adobe's CMYK gets the decode
// array that turns its inks over. False with why for what PDF cannot hold
// (12-bit, two components).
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
    // A page whose data are being checked: WaitCheck gives the result.
    struct Check {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::string why; // empty when the data read whole
    };
    std::shared_ptr<Check> check;
    // Empty when the data passed their check (or needed none), else why not.
    std::string WaitCheck();
    // A page whose Flate data are being encoded (page.deferred).
    std::shared_ptr<Check> encode;
    // Waits for the encoding and puts the data into the page: empty when
    // the page has its data, else why it has none.
    std::string WaitEncode();
};

// Reads the inputs' pages in order on a thread of its own, a few pages
// ahead of the writer, so that libtiff's directory reading and any
// recompression overlap with the driver's writes; the data that pass
// through are checked by their codec, and the pages stored again as Flate
// encoded, on a few threads more (as many pages decoded at a time as there
// are of these threads, and no more than about 128 MB of samples, so that
// memory stays within a few pages). A page that
// cannot be stored, or an input that cannot be opened, is reported and the
// reader goes on with the next page or input.
class PageReader {
public:
    PageReader(const std::vector<std::string> &inputs, const InputOptions &options);
    ~PageReader(); // stops the threads
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // The next item; false after the last.
    bool Next(InputItem &item);

private:
    void Run();
    bool Push(InputItem &&item);
    void Worker();

    // Pages read ahead at most; once there are that many, the reader waits
    // until the writer is down to Refill, so that the two threads wake each
    // other once every few pages rather than for every page.
    static constexpr size_t Depth = 16;
    static constexpr size_t Refill = 8;
    // Threads that check data and encode pages, at most.
    static constexpr unsigned MaxWorkers = 6;
    // Decoded samples waiting for their encoding, at most (beyond one page).
    static constexpr size_t EncodeBudget = size_t(128) << 20;
    const std::vector<std::string> &inputs_;
    InputOptions options_; // the caller's, with deferFlate
    std::mutex lock_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<InputItem> queue_;
    bool done_ = false; // the thread has pushed its last item
    bool stop_ = false; // the writer wants no more
    // Checks and encodings waiting for a worker: what to do and where the
    // result goes.
    struct Job {
        std::shared_ptr<InputItem::Check> result;
        std::function<std::string()> run;
        bool encode = false;
        size_t bytes = 0; // an encoding's samples
    };
    std::mutex jobLock_;
    std::condition_variable jobReady_;
    std::condition_variable encodeRoom_; // an encoding has finished
    std::deque<Job> jobs_;
    size_t encoding_ = 0;      // encodings queued or under way
    size_t encodingBytes_ = 0; // their rasters' samples
    bool jobStop_ = false;
    std::vector<std::thread> workers_;
    std::thread thread_;
};

#endif
