// make and append: pages of TIFF and JPEG files into a PDF through the
// driver. The document is written under a temporary name in the target's
// folder and renamed only once the driver reports success, so that a failed
// run leaves no half-written file and never damages the user's document.

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "commands.h"
#include "driverhost.h"
#include "inputs.h"
#include "report.h"

namespace {

// The temporary file being written, removed if the process is interrupted.
char interruptedPath[4096];

extern "C" void RemoveOnSignal(int signal) {
    if (interruptedPath[0]) unlink(interruptedPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A file created next to its target, renamed onto it by Commit and removed
// otherwise.
class TempOutput {
public:
    ~TempOutput() { Discard(); }

    bool Create(const std::string &target, mode_t mode, std::string &error) {
        std::filesystem::path t(target);
        std::string dir = t.has_parent_path() ? t.parent_path().string() : ".";
        std::string pattern = dir + "/." + t.filename().string() + ".zorare-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error = "cannot create a file in " + dir + ": " + std::strerror(errno);
            return false;
        }
        fchmod(fd, mode);
        close(fd);
        path_ = name.data();
        if (path_.size() < sizeof interruptedPath) {
            std::memcpy(interruptedPath, path_.c_str(), path_.size() + 1);
            std::signal(SIGINT, RemoveOnSignal);
            std::signal(SIGTERM, RemoveOnSignal);
            std::signal(SIGHUP, RemoveOnSignal);
        }
        return true;
    }

    bool Commit(const std::string &target, std::string &error) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            error = "cannot rename the finished document to " + target + ": " + std::strerror(errno);
            return false;
        }
        Forget();
        return true;
    }

    void Discard() {
        if (path_.empty()) return;
        unlink(path_.c_str());
        Forget();
    }

    const std::string &path() const { return path_; }

private:
    void Forget() {
        path_.clear();
        interruptedPath[0] = '\0';
    }

    std::string path_;
};

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// What a page looks like when the driver reads it back, for append's check.
struct PageShape {
    int32_t width, height, bits, samples, compression;
    bool operator==(const PageShape &) const = default;
};

PageShape ShapeOf(const PageTags &t) {
    return {t.width, t.height, t.bitsPerSample, t.samplesPerPixel, t.compression};
}

// Every page's shape, read through the driver; false with error set.
bool ReadShapes(const std::string &path, std::vector<PageShape> &shapes, std::string &error,
                bool *writtenByDriver = nullptr) {
    Document doc;
    int32_t status = doc.Open(path, MODE_READ, DocIo::Host);
    // Opened or refused, with or without its password: the driver writes no
    // encryption, and appends to no encrypted document.
    if (doc.Encrypted()) {
        error = "it is encrypted, and pages cannot be appended to an encrypted document; it is left as it was";
        return false;
    }
    if (status != 0) {
        error = "the driver cannot open it: " + doc.Why(status);
        return false;
    }
    if (writtenByDriver) *writtenByDriver = doc.WrittenByDriver();
    shapes.clear();
    int32_t count = doc.PageCount();
    for (int32_t n = 1; n <= count; ++n) {
        Page page;
        status = page.Open(doc, n, 0);
        PageTags tags;
        if (status == 0) status = ReadPageTags(page, tags);
        if (status != 0) {
            error = "the driver cannot read page " + std::to_string(n) + ": " + doc.Why(status, n);
            return false;
        }
        shapes.push_back(ShapeOf(tags));
    }
    return true;
}

// A document's offsets are 32-bit: it holds at most this many bytes. The
// driver refuses any write beyond; the tool says so before it hands over a
// page whose data alone would not fit.
constexpr int64_t MaxDocumentBytes = 0x7FFFFFFF;

// Writes the pages of the inputs into an open document, one page at a time.
class PageWriter {
public:
    PageWriter(Document &doc, const MakeOptions &options, int64_t startBytes, int32_t startPages)
        : doc_(doc), options_(options), bytes_(startBytes), pages_(startPages) {}

    // False after an error has been reported.
    bool WriteAll() {
        PageReader reader(options_.inputs, options_.input);
        // Warnings and notes already shown for this file, and how often each came.
        std::map<std::string, int> repeats, notes;
        for (InputItem item; reader.Next(item);) {
            const std::string &file = options_.inputs[item.file];
            const std::string where = Where(file, item.number);
            PageImage &page = item.page;
            switch (item.kind) {
            case InputItem::Kind::OpenFailed:
                Error(file + ": " + item.why);
                return false;
            case InputItem::Kind::Refused:
                Error(where + ": cannot be stored: " + item.why);
                return false;
            case InputItem::Kind::Skipped:
                Note(where + ": skipped, " + item.why);
                continue;
            case InputItem::Kind::FileDone:
                for (const auto &[w, n] : repeats)
                    if (n > 1) Warn(file + ": the same on " + std::to_string(n - 1) + " more page(s): " + w);
                for (const auto &[w, n] : notes)
                    if (n > 1) Note(file + ": the same on " + std::to_string(n - 1) + " more page(s): " + w);
                repeats.clear();
                notes.clear();
                continue;
            case InputItem::Kind::Warning:
                Warn(file + ": " + item.why);
                continue;
            case InputItem::Kind::Page:
                break;
            }
            int32_t dpi = ResolutionOf(page.tags.xResolution);
            ZorArePlacement placed = ZorArePlace(std::max(page.tags.width, 1), std::max(page.tags.height, 1), dpi);
            if (dpi >= ZORARE_POINTS_PER_INCH && placed.resolution != dpi)
                page.warnings.push_back("less than an inch at " + std::to_string(dpi) +
                                        " dpi: the driver places the page at " + std::to_string(placed.resolution) +
                                        " dpi (" + std::to_string(placed.width) + " x " +
                                        std::to_string(placed.height) + " points)");
            for (const std::string &w : page.warnings)
                if (repeats[w]++ == 0) Warn(where + ": " + w);
            if (page.recompressed && notes[page.how]++ == 0) Note(where + ": " + page.how);
            if (!WritePage(page, file, item.number)) return false;
            Progress("page " + std::to_string(pages_) + " (" + file + ", input " + std::to_string(item.file + 1) +
                     " of " + std::to_string(options_.inputs.size()) + ")");
        }
        return true;
    }

    int32_t Written() const { return written_; }
    int32_t Recompressed() const { return recompressed_; }
    const std::vector<PageShape> &Shapes() const { return shapes_; }

private:
    bool WritePage(const PageImage &image, const std::string &file, int32_t number) {
        const std::string where = Where(file, number);
        if (image.Size() == 0) {
            Error(where + ": no image data");
            return false;
        }
        int64_t size = int64_t(image.Size());
        if (bytes_ + size > MaxDocumentBytes) {
            Error(where + ": the document would pass 2 GiB, the most that its 32-bit offsets reach; "
                          "split the input into several documents");
            return false;
        }
        Page page;
        int32_t status = page.Open(doc_, 0, PAGE_CREATE);
        if (status == 0) status = WritePageTags(page, image.tags);
        if (status != 0) {
            Error(where + ": the driver cannot add a page: " + StatusText(status));
            return false;
        }
        if (Ops().ZorArePageWrite(page.page(), image.Bytes(), int32_t(size)) != int32_t(size)) {
            int32_t failure = doc_.LastError();
            Error(where + ": the driver cannot write the page: " + StatusText(failure != 0 ? failure : -1));
            return false;
        }
        status = page.Close();
        if (status != 0) {
            Error(where + ": the driver cannot finish the page: " + StatusText(status));
            return false;
        }
        bytes_ += size;
        ++pages_;
        ++written_;
        if (image.recompressed) ++recompressed_;
        shapes_.push_back(ShapeOf(image.tags));
        return true;
    }

    Document &doc_;
    const MakeOptions &options_;
    int64_t bytes_;
    int32_t pages_;
    int32_t written_ = 0;
    int32_t recompressed_ = 0;
    std::vector<PageShape> shapes_;
};

std::string Summary(const std::string &verb, const std::string &file, const PageWriter &writer) {
    int32_t n = writer.Written(), r = writer.Recompressed();
    return verb + " " + file + ": " + std::to_string(n) + (n == 1 ? " page" : " pages") + " (" +
           std::to_string(n - r) + " passed through, " + std::to_string(r) + " recompressed)";
}

bool CopyFile(const std::string &from, const std::string &to, std::string &error) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from + ": " + ec.message();
    return !ec;
}

// The file a target name stands for: a symbolic link is followed, so that
// the document replaces the file it points at and the link stays.
std::string Resolved(const std::string &target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    auto path = std::filesystem::canonical(target, ec);
    return ec ? target : path.string();
}

// Why the output name cannot be used, checked before any work: empty, a
// folder, one of the inputs, or a file that holds something other than a
// PDF (the last two pass with --force). Empty when it can.
std::string OutputRefused(const MakeOptions &options, const std::string &target) {
    const std::string &out = options.output;
    if (out.empty()) return "an empty output name";
    std::filesystem::path name(out);
    std::string base = name.filename().string();
    if (base.empty() || base == "." || base == "..") return "names a folder, not a file";
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return "";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (options.force) return "";
    for (const std::string &input : options.inputs) {
        struct stat in {};
        if (stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
            return "is also an input; the document would replace it (--force writes it anyway)";
    }
    char head[5] = {};
    FILE *f = std::fopen(target.c_str(), "rb");
    size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    if (st.st_size > 0 && (got < sizeof head || std::memcmp(head, "%PDF-", 5) != 0))
        return "exists and is not a PDF; make writes its first name (OUT.pdf INPUT...) and would replace it "
               "(--force writes it anyway)";
    return "";
}

bool EndsWithPdf(const std::string &name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".pdf") == 0;
}

} // namespace

int RunMake(const MakeOptions &options) {
    const std::string target = Resolved(options.output);
    std::string error = OutputRefused(options, target);
    if (!error.empty()) {
        Error((options.output.empty() ? std::string("make") : options.output) + ": " + error);
        return 1;
    }
    if (!EndsWithPdf(options.output)) Warn(options.output + ": the name does not end in .pdf");
    TempOutput temp;
    if (!temp.Create(target, NewFileMode(), error)) {
        Error(options.output + ": " + error);
        return 1;
    }
    Document doc;
    int32_t status = doc.Open(temp.path(), MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE, DocIo::Host);
    if (status != 0) {
        Error(options.output + ": the driver cannot create the document: " + doc.Why(status));
        return 1;
    }
    PageWriter writer(doc, options, 0, 0);
    bool ok = writer.WriteAll();
    EndProgress();
    if (!ok) return 1; // the temporary file goes with temp
    if (writer.Written() == 0) {
        Error(options.output + ": the inputs hold no pages");
        return 1;
    }
    status = doc.Close();
    if (status != 0) {
        Error(options.output + ": the driver cannot finish the document: " + StatusText(status));
        return 1;
    }
    if (!temp.Commit(target, error)) {
        Error(error);
        return 1;
    }
    if (!Quiet()) std::printf("%s\n", Summary("wrote", options.output, writer).c_str());
    return 0;
}

int RunAppend(const MakeOptions &options) {
    const std::string target = Resolved(options.output);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Error(target + ": not an existing file");
        return 1;
    }
    std::vector<PageShape> before;
    std::string error;
    bool writtenByDriver = false;
    if (!ReadShapes(target, before, error, &writtenByDriver)) {
        Error(target + ": " + error);
        return 1;
    }
    // Appending renumbers objects 1 to 3, which only this driver's own
    // documents can afford.
    if (!options.force && !writtenByDriver) {
        Error(target + ": not written by this driver; appending renumbers its objects 1 to 3, which "
                       "another producer's document may need (--force appends anyway)");
        return 1;
    }
    TempOutput temp;
    if (!temp.Create(target, st.st_mode & 07777, error) || !CopyFile(target, temp.path(), error)) {
        Error(target + ": " + error);
        return 1;
    }
    Document doc;
    int32_t status = doc.Open(temp.path(), MODE_READ_WRITE, DocIo::Host);
    if (status != 0) {
        Error(target + ": the driver cannot open it for appending: " + doc.Why(status));
        return 1;
    }
    PageWriter writer(doc, options, int64_t(st.st_size), doc.PageCount());
    bool ok = writer.WriteAll();
    EndProgress();
    if (!ok) return 1;
    if (writer.Written() == 0) {
        Error(target + ": the inputs hold no pages");
        return 1;
    }
    status = doc.Close();
    if (status != 0) {
        Error(target + ": the driver cannot finish the document: " + StatusText(status) + "; " + target +
              " is unchanged");
        return 1;
    }
    // The driver has reported success; before the copy replaces the user's
    // document, it must read back with the old pages as they were.
    std::vector<PageShape> after, expected = before;
    expected.insert(expected.end(), writer.Shapes().begin(), writer.Shapes().end());
    if (!ReadShapes(temp.path(), after, error) || after != expected) {
        if (error.empty()) error = "its pages do not read back as written";
        Error(target + ": the document with the new pages fails its check (" + error + "); " + target +
              " is unchanged");
        return 1;
    }
    if (!temp.Commit(target, error)) {
        Error(error);
        return 1;
    }
    if (!Quiet()) std::printf("%s\n", Summary("appended to", target, writer).c_str());
    return 0;
}
