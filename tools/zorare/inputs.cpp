// Input files (TIFF, JPEG, PNG or PNM; standard input and pipes through a
// temporary copy) and the reader that goes through their pages.

#include "inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checkdata.h"
#include "jpegin.h"
#include "pngin.h"

namespace {

// One reader thread opens the inputs in order, picks a decoder by each file's first bytes and
// turns its pages into queue items, which the consumer takes in the same order with Next. Data
// checks and deferred encodings run as jobs on worker threads, so an item can reach the consumer
// before its jobs are done; WaitCheck and WaitEncode wait for them. The item queue, the job queue
// and each job's result have a lock of their own. A page may point into a mapped file rather than
// own its bytes, so items share ownership of the input they came from.
constexpr size_t MaxJpegFile = 0x7FFF0000; // what one page of the driver can hold

} // namespace

// The page borrows the file's mapping through view, so file must outlive it. Everything that can
// refuse the JPEG comes before the first write to page, which therefore stays as it was when this
// returns false.
bool JpegFilePage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why) {
    if (file.size() > MaxJpegFile) {
        why = "a JPEG too large for one page";
        return false;
    }
    JpegInfo info;
    if (!JpegReadInfo(file.data(), size_t(file.size()), info, why)) return false;
    if (info.components != 1 && info.components != 3 && info.components != 4) {
        why = "a JPEG of " + std::to_string(info.components) + " components";
        return false;
    }
    if (info.precision != 8) {
        why = "a " + std::to_string(info.precision) + "-bit JPEG, which PDF's DCTDecode cannot hold";
        return false;
    }
    // The page may have held another image before, so what that one set is cleared first.
    page.tags = PageTags{};
    page.extras = PageKindTags{};
    page.warnings.clear();
    page.recompressed = false;
    page.checkData = true;
    page.view = file.data();
    page.viewSize = size_t(file.size());
    page.tags.width = info.width;
    page.tags.height = info.height;
    page.tags.bitsPerSample = 8;
    page.tags.samplesPerPixel = info.components;
    page.tags.compression = CompressionJpeg;
    page.tags.photometric = info.components == 3   ? PhotometricColourJpeg
                            : info.components == 4 ? PHOTOMETRIC_SEPARATED
                                                   : PHOTOMETRIC_MINISBLACK;
    // Adobe's CMYK JPEGs store every ink turned over, as others' now do too.
    if (info.components == 4 && info.adobeMarker) page.extras.decode = {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1};
    // JFIF's density, else EXIF's resolution.
    double x = 0, y = 0;
    // Units follow JFIF's numbering, 1 for dots per inch and 2 for dots per centimetre. JFIF's
    // unit 0 gives an aspect ratio only, so such a file falls through to EXIF.
    int32_t unit = 0;
    if (info.jfif && (info.densityUnit == 1 || info.densityUnit == 2)) {
        x = info.xDensity, y = info.yDensity, unit = info.densityUnit;
    } else if (info.exifXResolution > 0 && (info.exifResolutionUnit == 2 || info.exifResolutionUnit == 3)) {
        // EXIF numbers the same units 2 and 3, so its 2 becomes 1 and its 3 becomes 2. With
        // neither source, x, y and unit all reach ChooseResolution as 0.
        x = info.exifXResolution, y = info.exifYResolution, unit = info.exifResolutionUnit == 2 ? 1 : 2;
    }
    SetResolution(page.tags, ChooseResolution(x, y, unit, options, page.warnings));
    if (info.exifOrientation > 1) page.tags.orientation = info.exifOrientation;
    if (!info.icc.empty()) {
        const char *space = info.components == 4 ? "CMYK" : info.components == 3 ? "RGB " : "GRAY";
        // An ICC header is 128 bytes long and names its colour space in the four bytes from 16 on,
        // hence the padding space in "RGB ". The size test comes first so that the comparison
        // stays inside the profile.
        if (info.icc.size() >= 128 && std::memcmp(info.icc.data() + 16, space, 4) == 0)
            page.extras.icc.assign(info.icc.begin(), info.icc.end());
        else
            page.warnings.push_back("its ICC profile is not of its colour space: left out");
    }
    if (info.rgbWithoutTransform && !info.adobeMarker)
        page.warnings.push_back("RGB JPEG without an Adobe marker: PDF readers may show it in wrong colours");
    if (info.arithmetic) page.warnings.push_back("arithmetic-coded JPEG: many PDF readers cannot show it");
    page.how = info.components == 4 ? "CMYK JPEG file, passed through" : "JPEG file, passed through";
    return true;
}

InputFile::~InputFile() {
    // The readers close their files before the copy they read goes.
    tiff_.reset();
    single_.reset();
    pnm_.reset();
    // The temporary copy has no name any more, so the system frees its space once the last
    // descriptor on it is closed.
    if (spool_ >= 0) ::close(spool_);
}

namespace {

// Copies everything from fd into an unnamed temporary file; its descriptor,
// or -1 with error set.
int SpoolInput(int fd, std::string &error) {
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zorare-input-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int spool = mkstemp(name.data());
    if (spool < 0) {
        error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
        return -1;
    }
    // With the name gone at once, the data live only as long as a descriptor is open, and nothing
    // stays behind if the process is killed later.
    unlink(name.data());
    std::vector<uint8_t> buffer(size_t(1) << 16);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read: ") + std::strerror(errno);
            ::close(spool);
            return -1;
        }
        if (n == 0) break;
        // A write may take fewer bytes than asked: of 65536 read, 40000 may go first and the other
        // 25536 on the next turn.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(spool, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = std::string("cannot make a temporary copy: ") + std::strerror(errno);
                ::close(spool);
                return -1;
            }
            done += w;
        }
    }
    return spool;
}

} // namespace

// Call once before Expected or Next: it creates the one reader (tiff_, pnm_ or single_) on which
// both depend.
bool InputFile::Open(const std::string &path, std::string &error) {
    path_ = path;
    // Standard input, a pipe or a device: read once, into a file the readers can seek in.
    struct stat st {};
    bool standardInput = path == "-";
    if (standardInput ? fstat(0, &st) != 0 : stat(path.c_str(), &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::string("cannot read: ") + std::strerror(EISDIR);
        return false;
    }
    if (standardInput || !S_ISREG(st.st_mode)) {
        int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        spool_ = SpoolInput(fd, error);
        // SpoolInput leaves fd to its caller on success and failure alike. Descriptor 0 was not
        // opened here and stays open.
        if (!standardInput) ::close(fd);
        if (spool_ < 0) return false;
        // The spool's own offset is at its end after the copying. Opening it through /proc gives
        // each reader a fresh offset at the start, which a duplicated descriptor would not.
        path_ = "/proc/self/fd/" + std::to_string(spool_);
    }
    uint8_t head[8] = {};
    FILE *f = std::fopen(path_.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    size_t got = std::fread(head, 1, sizeof head, f);
    // errno is saved before fclose, which may overwrite it.
    const int readError = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (readError) {
        error = std::string("cannot read: ") + std::strerror(readError);
        return false;
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        single_ = std::make_unique<MappedInput>();
        return single_->Open(path_, error);
    }
    if (LooksLikePng(head, got)) {
        png_ = true;
        single_ = std::make_unique<MappedInput>();
        return single_->Open(path_, error);
    }
    if (LooksLikePnm(head, got)) {
        pnm_ = std::make_unique<PnmInput>();
        return pnm_->Open(path_, error);
    }
    if (got == 0) {
        error = "an empty file";
        return false;
    }
    // Only the byte-order letters are tested here; a file that merely begins with "II" still goes
    // on to TiffInput.
    if (got < 2 || !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
        error = "not a TIFF, JPEG, PNG or PNM file";
        return false;
    }
    tiff_ = std::make_unique<TiffInput>();
    return tiff_->Open(path_, error);
}

// A PNM file counts as 1 here, however many images Next finds in it.
int32_t InputFile::Expected() { return tiff_ ? tiff_->Directories() : 1; }

TiffInput::Result InputFile::Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why) {
    if (tiff_) return tiff_->Next(options, page, number, why);
    if (pnm_) {
        int got = pnm_->Next(options, page, why);
        if (got > 0) ++pageNumber_;
        // A failed image gets the number after the last good one: if the third image is bad,
        // number is 3, whereas at a normal end after two images it is 2.
        number = got < 0 ? pageNumber_ + 1 : pageNumber_;
        // A PNM image that cannot be read leaves nothing to read after it.
        return got > 0 ? TiffInput::Result::Page : got == 0 ? TiffInput::Result::End : TiffInput::Result::Broken;
    }
    if (singleDone_) return TiffInput::Result::End;
    // Set before the page is tried, so a refused page is also followed by End on the next call.
    singleDone_ = true;
    number = 1;
    bool ok = png_ ? PngPage(*single_, options, page, why) : JpegFilePage(*single_, options, page, why);
    return ok ? TiffInput::Result::Page : TiffInput::Result::Refused;
}

namespace {

// The result of a job, once it is there.
std::string WaitFor(InputItem::Check &job) {
    std::unique_lock<std::mutex> guard(job.lock);
    job.done.wait(guard, [&] { return job.finished; });
    return job.why;
}

} // namespace

// An empty text means the check passed or none was asked for. The check reads the page's bytes in
// place, so they must not be changed or released before this returns.
std::string InputItem::WaitCheck() { return check ? WaitFor(*check) : std::string(); }

// Until the job is finished the worker may still be writing to the deferred object, so its data
// are taken only after the wait. Dropping the object makes a second call return empty at once,
// even if the first reported a failure.
std::string InputItem::WaitEncode() {
    if (!page.deferred) return {};
    std::string failure = encode ? WaitFor(*encode) : std::string("its encoding was never started");
    if (failure.empty()) {
        page.data = std::move(page.deferred->data);
        page.extras.imageBytes = page.deferred->imageBytes;
    }
    page.deferred.reset();
    encode.reset();
    return failure;
}

PageReader::PageReader(const std::vector<std::string> &inputs, const InputOptions &options)
    : inputs_(inputs), options_(options) {
    // options_ is the reader's own copy, so the caller's options are unaffected.
    options_.deferFlate = true;
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // worker.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, MaxWorkers);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Worker(); });
    // Started last, because Push reads workers_.size() from this thread without the vector being
    // guarded.
    thread_ = std::thread([this] { Run(); });
}

// The reader may be asleep on either condition, so both stop flags are set and both are signalled
// before it is joined. It looks at stop_ only in Push, so a page being decoded is finished first.
// Each flag is set under its lock; otherwise a thread that had just tested it could fall asleep
// after the signal.
PageReader::~PageReader() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    notFull_.notify_all();
    {
        std::lock_guard<std::mutex> guard(jobLock_);
        jobStop_ = true;
    }
    encodeRoom_.notify_all();
    thread_.join();
    // The jobs still queued concern pages nobody reads now; those under
    // way finish before the pages they read go.
    jobReady_.notify_all();
    for (std::thread &t : workers_) t.join();
}

void PageReader::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(jobLock_);
            jobReady_.wait(guard, [&] { return jobStop_ || !jobs_.empty(); });
            // Stopping wins over queued jobs, whose results then never become finished. Anyone who
            // needs an item's result must wait for it before the reader is destroyed.
            if (jobStop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string why;
        // An exception leaving a thread's function would end the whole process, so it becomes the
        // job's failure text and the waiting consumer is still woken.
        try {
            why = job.run();
        } catch (const std::exception &e) {
            why = std::string(job.encode ? "the encoding failed: " : "the check failed: ") + e.what();
        }
        {
            std::lock_guard<std::mutex> guard(job.result->lock);
            job.result->why = std::move(why);
            job.result->finished = true;
            job.result->done.notify_all();
        }
        if (job.encode) {
            std::lock_guard<std::mutex> guard(jobLock_);
            --encoding_;
            encodingBytes_ -= job.bytes;
            // One wake-up is enough, as only the reader thread waits for room.
            encodeRoom_.notify_one();
        }
    }
}

// Runs on the reader thread alone. False means that the reader is being destroyed and the item was
// dropped.
bool PageReader::Push(InputItem &&item) {
    std::unique_lock<std::mutex> guard(lock_);
    // Once the queue has reached Depth, the reader sleeps until it has drained to Refill, rather
    // than waking for each item taken.
    if (queue_.size() >= Depth) notFull_.wait(guard, [&] { return queue_.size() <= Refill || stop_; });
    if (stop_) return false;
    Job check, encode;
    if (item.kind == InputItem::Kind::Page && item.page.checkData && options_.check) {
        // What the check reads: the page's tags and a view of its data,
        // which stay where they are while the item waits in the queue or
        // in the writer's hands until its check is done.
        auto probe = std::make_shared<PageImage>();
        probe->tags = item.page.tags;
        probe->extras = item.page.extras;
        probe->t4Options = item.page.t4Options;
        probe->view = item.page.Bytes();
        probe->viewSize = item.page.Size();
        const bool mapped = item.page.view != nullptr;
        item.check = std::make_shared<InputItem::Check>();
        check = {item.check, [probe, mapped] {
                     std::string why;
                     bool whole = CheckPageData(*probe, why);
                     // The input's pages read for the check leave this process
                     // again: a mapped file's pages would otherwise stay
                     // resident, the whole file in the end.
                     if (mapped) ForgetMappedPages(probe->view, probe->viewSize);
                     return whole ? std::string() : why;
                 }};
    }
    if (item.kind == InputItem::Kind::Page && item.page.deferred) {
        // The encoder fills the deferred object, which stays where it is
        // however the item moves.
        item.encode = std::make_shared<InputItem::Check>();
        // The job shares ownership of the object, so it remains valid even if the consumer drops
        // the item before the encoding runs.
        std::shared_ptr<DeferredFlate> flate = item.page.deferred;
        encode = {item.encode,
                  [flate] {
                      std::string why;
                      return flate->Run(why) ? std::string() : why;
                  },
                  true, flate->colour.pixels.size() + flate->alpha.pixels.size()};
    }
    // The consumer can take the item from here on, before its jobs are queued. That works because
    // the result objects are already attached, and it is why item is not used below.
    queue_.push_back(std::move(item));
    // A consumer sleeps only on an empty queue, so only the step from none to one needs a signal.
    if (queue_.size() == 1) notEmpty_.notify_one();
    // Released before the job lock is taken, so the consumer can go on taking items while this
    // thread waits below for encoding room.
    guard.unlock();
    if (check.result || encode.result) {
        std::unique_lock<std::mutex> jobGuard(jobLock_);
        if (check.result) jobs_.push_back(std::move(check));
        if (encode.result) {
            ++encoding_;
            encodingBytes_ += encode.bytes;
            jobs_.push_back(std::move(encode));
        }
        jobReady_.notify_all();
        // No more pages decoded ahead than there are workers to encode
        // them, nor more samples than the budget, but for one page.
        encodeRoom_.wait(jobGuard, [&] {
            return (encoding_ < workers_.size() && (encodingBytes_ < EncodeBudget || encoding_ <= 1)) || jobStop_;
        });
    }
    return true;
}

// Blocks until there is an item. False comes only when the reader has ended and the queue is
// drained, so items queued before the end are still delivered.
bool PageReader::Next(InputItem &item) {
    std::unique_lock<std::mutex> guard(lock_);
    notEmpty_.wait(guard, [&] { return !queue_.empty() || done_; });
    if (queue_.empty()) return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    // Testing for exactly Refill suffices: items leave one at a time and none are added while Push
    // sleeps, so the size must pass through it.
    if (queue_.size() == Refill) notFull_.notify_one();
    return true;
}

// An input that cannot be opened yields one OpenFailed item and the next input follows. Others
// yield their pages and then FileDone.
void PageReader::Run() {
    try {
        bool more = true;
        for (size_t file = 0; file < inputs_.size() && more; ++file) {
            auto input = std::make_shared<InputFile>();
            InputItem item;
            item.file = file;
            if (!input->Open(inputs_[file], item.why)) {
                item.kind = InputItem::Kind::OpenFailed;
                more = Push(std::move(item));
                continue;
            }
            for (bool pages = true; pages && more;) {
                item = InputItem{};
                item.file = file;
                // Keeps the file open, and its mapping in place, until the last item that may
                // point into it is gone.
                item.input = input;
                TiffInput::Result result = input->Next(options_, item.page, item.number, item.why);
                item.kind = result == TiffInput::Result::Page      ? InputItem::Kind::Page
                            : result == TiffInput::Result::Skipped ? InputItem::Kind::Skipped
                            : result == TiffInput::Result::Refused || result == TiffInput::Result::Broken
                                ? InputItem::Kind::Refused
                                : InputItem::Kind::FileDone;
                // Broken and End both stop the loop; a refused page does not, since later pages
                // may still be readable.
                pages = result == TiffInput::Result::Page || result == TiffInput::Result::Skipped ||
                        result == TiffInput::Result::Refused;
                // Text that comes with a normal end is not a failure: it goes out as a separate
                // Warning ahead of FileDone.
                if (item.kind == InputItem::Kind::FileDone && !item.why.empty()) {
                    InputItem warning;
                    warning.kind = InputItem::Kind::Warning;
                    warning.file = file;
                    warning.why = std::move(item.why);
                    item.why.clear();
                    if (!Push(std::move(warning))) more = false;
                }
                if (more && !Push(std::move(item))) more = false;
                // A broken file ends with its last item: what comes next is another input.
                if (more && result == TiffInput::Result::Broken) {
                    InputItem done;
                    done.kind = InputItem::Kind::FileDone;
                    done.file = file;
                    more = Push(std::move(done));
                }
            }
        }
    } catch (const std::exception &e) {
        InputItem failure;
        failure.kind = InputItem::Kind::Refused;
        failure.why = std::string("the tool failed: ") + e.what();
        // The item goes in past the Depth limit, without Push and its waiting. This guard ends
        // with the handler, before the same lock is taken again below, where the signal also
        // covers this item.
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(failure));
    }
    std::lock_guard<std::mutex> guard(lock_);
    done_ = true;
    notEmpty_.notify_all();
}
