// Input files: TIFF or JPEG.

#include "inputs.h"

#include <cstdio>
#include <cstring>

#include "jpegin.h"

namespace {

constexpr size_t MaxJpegFile = 0x7FFF0000; // what one page of the driver can hold

bool StartsWith(const std::string &path, const uint8_t *magic, size_t n) {
    uint8_t head[4] = {};
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t got = std::fread(head, 1, n, f);
    std::fclose(f);
    return got == n && std::memcmp(head, magic, n) == 0;
}

} // namespace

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
    static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    if (StartsWith(path, jpeg, 3)) {
        jpeg_ = std::make_unique<MappedInput>();
        return jpeg_->Open(path, error);
    }
    static const uint8_t little[] = {'I', 'I'}, big[] = {'M', 'M'};
    if (!StartsWith(path, little, 2) && !StartsWith(path, big, 2)) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        std::fclose(f);
        error = "neither a TIFF nor a JPEG file";
        return false;
    }
    tiff_ = std::make_unique<TiffInput>();
    return tiff_->Open(path, error);
}

int32_t InputFile::Expected() { return tiff_ ? tiff_->Directories() : 1; }

TiffInput::Result InputFile::Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why) {
    if (tiff_) return tiff_->Next(options, page, number, why);
    if (jpegDone_) return TiffInput::Result::End;
    jpegDone_ = true;
    number = 1;
    return JpegFilePage(*jpeg_, options, page, why) ? TiffInput::Result::Page : TiffInput::Result::Refused;
}

PageReader::PageReader(const std::vector<std::string> &inputs, const InputOptions &options)
    : inputs_(inputs), options_(options), thread_([this] { Run(); }) {}

PageReader::~PageReader() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    notFull_.notify_all();
    thread_.join();
}

bool PageReader::Push(InputItem &&item) {
    std::unique_lock<std::mutex> guard(lock_);
    if (queue_.size() >= Depth) notFull_.wait(guard, [&] { return queue_.size() <= Refill || stop_; });
    if (stop_) return false;
    queue_.push_back(std::move(item));
    if (queue_.size() == 1) notEmpty_.notify_one();
    return true;
}

bool PageReader::Next(InputItem &item) {
    std::unique_lock<std::mutex> guard(lock_);
    notEmpty_.wait(guard, [&] { return !queue_.empty() || done_; });
    if (queue_.empty()) return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.size() == Refill) notFull_.notify_one();
    return true;
}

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
                item.input = input;
                TiffInput::Result result = input->Next(options_, item.page, item.number, item.why);
                item.kind = result == TiffInput::Result::Page      ? InputItem::Kind::Page
                            : result == TiffInput::Result::Skipped ? InputItem::Kind::Skipped
                            : result == TiffInput::Result::Refused ? InputItem::Kind::Refused
                                                                   : InputItem::Kind::FileDone;
                more = item.kind == InputItem::Kind::Page || item.kind == InputItem::Kind::Skipped;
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
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(std::move(failure));
    }
    std::lock_guard<std::mutex> guard(lock_);
    done_ = true;
    notEmpty_.notify_all();
}
