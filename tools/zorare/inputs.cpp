// Input files: TIFF, JPEG, PNG or PNM.

#include "inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "jpegin.h"
#include "pngin.h"

namespace {

constexpr size_t MaxJpegFile = 0x7FFF0000; // what one page of the driver can hold

} // namespace

// The page's view points into the file's mapping, with nothing copied, so file must outlive page.
// All checks come before the first change to page, so a refusal leaves it as it was.
bool JpegFilePage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why) {
    if (file.size() > MaxJpegFile) {
        why = "a JPEG too large for one page";
        return false;
    }
    JpegInfo info;
    if (!JpegReadInfo(file.data(), size_t(file.size()), info, why)) return false;
    if (info.components == 4) {
        why = "a CMYK (four-component) JPEG, which no variant holds";
        return false;
    }
    if (info.components != 1 && info.components != 3) {
        why = "a JPEG of " + std::to_string(info.components) + " components";
        return false;
    }
    if (info.precision != 8) {
        why = "a " + std::to_string(info.precision) + "-bit JPEG";
        return false;
    }
    page.tags = PageTags{};
    page.warnings.clear();
    page.recompressed = false;
    page.view = file.data();
    page.viewSize = size_t(file.size());
    page.tags.width = info.width;
    page.tags.height = info.height;
    page.tags.bitsPerSample = 8;
    page.tags.samplesPerPixel = info.components;
    page.tags.compression = CompressionJpeg;
    page.tags.photometric = info.components == 3 ? PhotometricColourJpeg : 1;
    // Without a JFIF header the unit is passed as 0, which in JFIF means that the densities give
    // only the pixel's shape.
    int32_t unit = info.jfif ? info.densityUnit : 0;
    SetResolution(page.tags, ChooseResolution(info.xDensity, info.yDensity, unit, options, page.warnings));
    if (info.exifOrientation > 1)
        page.warnings.push_back("EXIF orientation " + std::to_string(info.exifOrientation) +
                                " is not applied: the page shows the stored pixels, unrotated");
    if (info.rgbWithoutTransform && !info.adobeMarker)
        page.warnings.push_back("RGB JPEG without an Adobe marker: PDF readers may show it in wrong colours");
    if (info.arithmetic) page.warnings.push_back("arithmetic-coded JPEG: many PDF readers cannot show it");
    page.how = "JPEG file, passed through";
    return true;
}

bool InputFile::Open(const std::string &path, std::string &error) {
    path_ = path;
    uint8_t head[8] = {};
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    size_t got = std::fread(head, 1, sizeof head, f);
    const int readError = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (readError) {
        error = std::string("cannot read: ") + std::strerror(readError);
        return false;
    }
    // The type comes from the first bytes, not the file name. The tests also take got, because a
    // short file fills only part of head.
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        jpeg_ = std::make_unique<MappedInput>();
        return jpeg_->Open(path, error);
    }
    if (LooksLikePng(head, got)) {
        // A PNG is only noted here: PngPage gets the path in Next, so its failure shows up there
        // as Refused.
        png_ = true;
        return true;
    }
    if (LooksLikePnm(head, got)) {
        pnm_ = std::make_unique<PnmInput>();
        return pnm_->Open(path, error);
    }
    if (got < 2 || !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
        error = "not a TIFF, JPEG, PNG or PNM file";
        return false;
    }
    tiff_ = std::make_unique<TiffInput>();
    return tiff_->Open(path, error);
}

int32_t InputFile::Expected() { return tiff_ ? tiff_->Directories() : 1; }

TiffInput::Result InputFile::Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why) {
    if (tiff_) return tiff_->Next(options, page, number, why);
    if (pnm_) {
        int got = pnm_->Next(options, page, why);
        if (got > 0) ++pageNumber_;
        // pageNumber_ counts delivered pages only: after two good pages, a refused one is reported
        // as 3, and the end as 2.
        number = got < 0 ? pageNumber_ + 1 : pageNumber_;
        return got > 0 ? TiffInput::Result::Page : got == 0 ? TiffInput::Result::End : TiffInput::Result::Refused;
    }
    if (singleDone_) return TiffInput::Result::End;
    // This is set before the attempt, so that a refused file is not tried again.
    singleDone_ = true;
    number = 1;
    bool ok = png_ ? PngPage(path_, options, page, why) : JpegFilePage(*jpeg_, options, page, why);
    return ok ? TiffInput::Result::Page : TiffInput::Result::Refused;
}

// The thread starts during construction and may use the other members at once, so thread_ must be
// declared after them in the class.
PageReader::PageReader(const std::vector<std::string> &inputs, const InputOptions &options)
    : inputs_(inputs), options_(options), thread_([this] { Run(); }) {}

PageReader::~PageReader() {
    {
        // Setting stop_ under the lock keeps a waiting Push from missing it. The lock is released
        // before join because Run needs it to finish.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    notFull_.notify_all();
    thread_.join();
}

bool PageReader::Push(InputItem &&item) {
    std::unique_lock<std::mutex> guard(lock_);
    // Once the queue reaches Depth, the reader waits until it has drained to Refill, not merely
    // for one free place. stop_ also ends the wait.
    if (queue_.size() >= Depth) notFull_.wait(guard, [&] { return queue_.size() <= Refill || stop_; });
    if (stop_) return false;
    queue_.push_back(std::move(item));
    if (queue_.size() == 1) notEmpty_.notify_one();
    return true;
}

bool PageReader::Next(InputItem &item) {
    std::unique_lock<std::mutex> guard(lock_);
    notEmpty_.wait(guard, [&] { return !queue_.empty() || done_; });
    // The queue can be empty here only when done_ is set, so items queued before the end are still
    // delivered.
    if (queue_.empty()) return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    // Items leave one at a time, so the size passes through Refill exactly, and a waiting Push is
    // woken then.
    if (queue_.size() == Refill) notFull_.notify_one();
    return true;
}

// A finished file leads on to the next, but one that cannot be opened or has a refused page ends
// the whole run, and later inputs are not tried.
void PageReader::Run() {
    try {
        for (size_t file = 0; file < inputs_.size(); ++file) {
            auto input = std::make_shared<InputFile>();
            InputItem item;
            item.file = file;
            if (!input->Open(inputs_[file], item.why)) {
                item.kind = InputItem::Kind::OpenFailed;
                Push(std::move(item));
                break;
            }
            bool more = true;
            while (more) {
                item = InputItem{};
                item.file = file;
                // The shared pointer keeps the mapping behind page.view alive as long as the
                // consumer holds the item.
                item.input = input;
                TiffInput::Result result = input->Next(options_, item.page, item.number, item.why);
                item.kind = result == TiffInput::Result::Page      ? InputItem::Kind::Page
                            : result == TiffInput::Result::Skipped ? InputItem::Kind::Skipped
                            : result == TiffInput::Result::Refused ? InputItem::Kind::Refused
                                                                   : InputItem::Kind::FileDone;
                more = item.kind == InputItem::Kind::Page || item.kind == InputItem::Kind::Skipped;
                if (item.kind == InputItem::Kind::FileDone && !item.why.empty()) {
                    InputItem warning;
                    warning.kind = InputItem::Kind::Warning;
                    warning.file = file;
                    warning.why = std::move(item.why);
                    item.why.clear();
                    if (!Push(std::move(warning))) {
                        // The break leaves only the while loop; moving file to the end stops the
                        // for loop as well.
                        file = inputs_.size();
                        break;
                    }
                }
                // The kind is noted first, because Push moves the item away.
                bool refused = item.kind == InputItem::Kind::Refused;
                if (!Push(std::move(item)) || refused) {
                    file = inputs_.size();
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        InputItem failure;
        failure.kind = InputItem::Kind::Refused;
        failure.why = std::string("the tool failed: ") + e.what();
        // The failure is queued directly, since Push could wait for room or drop it after a stop.
        // An exception that left the thread function would end the program.
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(failure));
    }
    std::lock_guard<std::mutex> guard(lock_);
    done_ = true;
    notEmpty_.notify_all();
}
