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
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "commands.h"
#include "driverhost.h"
#include "inputs.h"
#include "pageout.h"
#include "report.h"

namespace {

// The temporary file being written, removed if the process is interrupted.
char interruptedPath[4096];

// A signal handler may only make async-signal-safe calls, which unlink, signal and raise are. The
// path sits in a plain char array for the same reason: a std::string could be in the middle of a
// change. The default action is restored before the signal is raised again, so that the process
// ends by that signal and its parent can see it.
extern "C" void RemoveOnSignal(int signal) {
    if (interruptedPath[0]) unlink(interruptedPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A file created next to its target, renamed onto it by Commit and removed
// otherwise.
class TempOutput {
public:
    // Covers each early return in RunMake and RunAppend. After a successful Commit the path is
    // empty and nothing is removed.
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
        // Writable while it is written; the mode asked for comes at the commit.
        fchmod(fd, (mode | S_IWUSR | S_IRUSR) & 07777);
        close(fd);
        mode_ = mode;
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
        chmod(path_.c_str(), mode_);
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            error = "cannot rename the finished document to " + target + ": " + std::strerror(errno);
            return false;
        }
        Forget();
        return true;
    }

    // The file is unlinked before the path is forgotten; the other way round its name would be
    // lost. A second call finds an empty path and does nothing.
    void Discard() {
        if (path_.empty()) return;
        unlink(path_.c_str());
        Forget();
    }

    const std::string &path() const { return path_; }

private:
    // Clears both copies of the path. The signal handlers stay installed, but with an empty array
    // they remove nothing and just pass the signal on.
    void Forget() {
        path_.clear();
        interruptedPath[0] = '\0';
    }

    std::string path_;
    mode_t mode_ = 0644;
};

// The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
// of 022 the result is 0644, the mode an ordinarily created file would get.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// What a page looks like when the driver reads it back, for append's check.
// Pages of the kinds beyond the catalogue's variants read back as the
// reader delivers them (Flate decoded, the soft mask left out), or not at
// all (16-bit samples, L*a*b*): of those only the size is compared, and a
// page the reader refuses stays refused.
struct PageShape {
    int32_t width = 0, height = 0, bits = 0, samples = 0, compression = 0;
    bool sizeOnly = false;
    bool refused = false; // read back: the reader refuses the page
    bool Matches(const PageShape &read) const {
        if (sizeOnly) return read.refused || (read.width == width && read.height == height);
        return !read.refused && read.width == width && read.height == height && read.bits == bits &&
               read.samples == samples && read.compression == compression;
    }
};

PageShape ShapeOf(const PageTags &t) {
    return {t.width, t.height, t.bitsPerSample, t.samplesPerPixel, t.compression};
}

// A page as written, for the check: the eleven variants' pages exactly.
PageShape WrittenShape(const PageImage &image) {
    PageShape shape = ShapeOf(image.tags);
    const int32_t c = image.tags.compression;
    shape.sizeOnly = image.extras.Any() || (c != COMPRESSION_CCITTFAX3 && c != COMPRESSION_CCITTFAX4 &&
                                            c != COMPRESSION_LZW && c != CompressionJpeg) ||
                     image.tags.bitsPerSample == 2 || image.tags.bitsPerSample == 16 ||
                     image.tags.photometric == PHOTOMETRIC_SEPARATED || image.tags.photometric == PHOTOMETRIC_ICCLAB;
    return shape;
}

// Every page's shape, read through the driver; false with error set.
bool ReadShapes(const std::string &path, std::vector<PageShape> &shapes, std::string &error,
                bool *writtenByDriver = nullptr) {
    DriverDocument doc;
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
        if (status == ERR_BAD_FORMAT) {
            // A page of a kind the reader does not deliver: the document is whole.
            PageShape refused;
            refused.refused = true;
            shapes.push_back(refused);
            continue;
        }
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
    PageWriter(DriverDocument &doc, const MakeOptions &options, int64_t startBytes, int32_t startPages)
        : doc_(doc), options_(options), bytes_(startBytes), pages_(startPages) {}

    // False after an error has been reported. Every page is read and
    // checked, so that every one that cannot be stored is named; once one
    // is found (and --skip-bad does not skip it), no more are written.
    bool WriteAll() {
        PageReader reader(options_.inputs, options_.input);
        // Warnings and notes already shown for this file, and how often each came.
        std::map<std::string, int> repeats, notes;
        bool bad = false;
        auto refuse = [&](const std::string &where, const std::string &why) {
            if (options_.skipBad) {
                Warn(where + ": skipped, it cannot be stored: " + why);
                ++skipped_;
                return;
            }
            Error(where + ": cannot be stored: " + why);
            bad = true;
        };
        for (InputItem item; reader.Next(item);) {
            const std::string &file = DisplayName(options_.inputs[item.file]);
            const std::string where = Where(file, item.number);
            PageImage &page = item.page;
            switch (item.kind) {
            case InputItem::Kind::OpenFailed:
                if (options_.skipBad) {
                    Warn(file + ": skipped: " + item.why);
                    ++skipped_;
                } else {
                    Error(file + ": " + item.why);
                    bad = true;
                }
                continue;
            case InputItem::Kind::Refused:
                refuse(where, item.why);
                continue;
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
            if (std::string why = item.WaitEncode(); !why.empty()) {
                refuse(where, why);
                continue;
            }
            if (std::string damage = item.WaitCheck(); !damage.empty()) {
                if (!options_.input.force) {
                    refuse(where, "its data are damaged: " + damage + " (--force stores them as they are)");
                    continue;
                }
                page.warnings.push_back("its data are damaged, stored as they are: " + damage);
            }
            WarnPageSize(page);
            for (const std::string &w : page.warnings)
                if (repeats[w]++ == 0) Warn(where + ": " + w);
            if (page.recompressed && notes[page.how]++ == 0) Note(where + ": " + page.how);
            if (bad) continue;
            if (!WritePage(page, file, item.number)) return false;
            Progress("page " + std::to_string(pages_) + " (" + file + ", input " + std::to_string(item.file + 1) +
                     " of " + std::to_string(options_.inputs.size()) + ")");
        }
        return !bad;
    }

    int32_t Written() const { return written_; }
    int32_t Recompressed() const { return recompressed_; }
    int32_t Skipped() const { return skipped_; }
    const std::vector<PageShape> &Shapes() const { return shapes_; }

private:
    // A page larger than PDF readers show (200 inches a side) at its
    // resolution is still written as it is, and said so.
    void WarnPageSize(PageImage &page) {
        constexpr double MaxPoints = 200 * 72;
        ShownSize shown = ShownPageSize(page, options_.layout);
        if (shown.width > MaxPoints || shown.height > MaxPoints)
            page.warnings.push_back("at its resolution the page is " + std::to_string(int(shown.width / 72 + 0.5)) +
                                    " x " + std::to_string(int(shown.height / 72 + 0.5)) +
                                    " inches, more than the 200 a side that PDF readers show (--dpi sets another)");
    }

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
        if (status == 0) status = WritePageExtras(page, image, options_.layout);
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
        shapes_.push_back(WrittenShape(image));
        return true;
    }

    DriverDocument &doc_;
    const MakeOptions &options_;
    int64_t bytes_;
    int32_t pages_;
    int32_t written_ = 0;
    int32_t recompressed_ = 0;
    int32_t skipped_ = 0;
    std::vector<PageShape> shapes_;
};

std::string Summary(const std::string &verb, const std::string &file, const PageWriter &writer) {
    int32_t n = writer.Written(), r = writer.Recompressed(), k = writer.Skipped();
    return verb + " " + file + ": " + std::to_string(n) + (n == 1 ? " page" : " pages") + " (" +
           std::to_string(n - r) + " passed through, " + std::to_string(r) + " recompressed" +
           (k ? ", " + std::to_string(k) + " skipped" : std::string()) + ")";
}

bool CopyFile(const std::string &from, const std::string &to, std::string &error) {
    std::error_code ec;
    // Create has already made the destination as an empty file, so overwriting must be allowed.
    // The form with an error code reports a failure there instead of throwing.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from + ": " + ec.message();
    return !ec;
}

// The file a target name stands for: a symbolic link is followed, so that
// the document replaces the file it points at and the link stays.
std::string Resolved(const std::string &target) {
    std::error_code ec;
    // A name that is not a link, or a link that cannot be followed to an existing file, is
    // returned as given.
    if (!std::filesystem::is_symlink(target, ec)) return target;
    auto path = std::filesystem::canonical(target, ec);
    return ec ? target : path.string();
}

// Why the output name cannot be used, checked before any work: empty, a
// folder, or (these pass with --force) a file make may not write (as cp
// would not: no write permission) or that belongs to another user, one of
// the inputs, or a file that holds something other than a PDF. Empty when
// it can.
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
    // What cp would not overwrite, the document does not replace either.
    if (access(target.c_str(), W_OK) != 0)
        return std::string("cannot replace it: ") + std::strerror(errno) + " (--force replaces it)";
    if (st.st_uid != geteuid()) return "belongs to another user; make would replace it with a file of yours (--force replaces it)";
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
    // The length is tested first, as the pointer would otherwise start before the string. Case is
    // ignored, so "SCAN.PDF" passes too.
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".pdf") == 0;
}

// Copies the finished document to standard output; false with error set.
bool CopyToStandardOutput(const std::string &path, std::string &error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot read the finished document: ") + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> buffer(size_t(1) << 16);
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            if (!ok) error = std::string("cannot read the finished document: ") + std::strerror(errno);
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(STDOUT_FILENO, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = std::string("cannot write to standard output: ") + std::strerror(errno);
                ok = false;
            } else {
                done += w;
            }
        }
        if (!ok) break;
    }
    ::close(fd);
    return ok;
}

} // namespace

int RunMake(const MakeOptions &options) {
    const bool toStdout = options.output == "-";
    // A document for standard output is made in the temporary folder first.
    const char *tmp = std::getenv("TMPDIR");
    const std::string target = toStdout ? std::string(tmp && *tmp ? tmp : "/tmp") + "/zorare-output.pdf"
                                        : Resolved(options.output);
    const std::string name = toStdout ? "standard output" : options.output;
    std::string error = toStdout ? std::string() : OutputRefused(options, target);
    if (!error.empty()) {
        Error((options.output.empty() ? std::string("make") : options.output) + ": " + error);
        return 1;
    }
    if (!toStdout && !EndsWithPdf(options.output)) Warn(options.output + ": the name does not end in .pdf");
    // A file replaced keeps its permissions, as cp keeps them.
    struct stat existing {};
    mode_t mode = !toStdout && stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode();
    TempOutput temp;
    if (!temp.Create(target, mode, error)) {
        Error(name + ": " + error);
        return 1;
    }
    DriverDocument doc;
    int32_t status = doc.Open(temp.path(), MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE, DocIo::Host);
    if (status == 0) status = WriteDocumentTags(doc, options.document);
    if (status != 0) {
        Error(name + ": the driver cannot create the document: " + doc.Why(status));
        return 1;
    }
    PageWriter writer(doc, options, 0, 0);
    bool ok = writer.WriteAll();
    EndProgress();
    if (!ok) return 1; // every page that cannot be stored is named; the temporary file goes with temp
    if (writer.Written() == 0) {
        Error(name + ": the inputs hold no pages");
        return 1;
    }
    status = doc.Close();
    if (status != 0) {
        Error(name + ": the driver cannot finish the document: " + StatusText(status));
        return 1;
    }
    if (toStdout) {
        if (!CopyToStandardOutput(temp.path(), error)) {
            Error(error);
            return 1;
        }
        if (!Quiet()) std::fprintf(stderr, "%s\n", Summary("wrote", name, writer).c_str());
        return 0;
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
    DriverDocument doc;
    int32_t status = doc.Open(temp.path(), MODE_READ_WRITE, DocIo::Host);
    if (status != 0) {
        Error(target + ": the driver cannot open it for appending: " + doc.Why(status));
        return 1;
    }
    if (int32_t tags = WriteDocumentTags(doc, options.document)) {
        Error(target + ": the driver cannot take the document's tags: " + StatusText(tags));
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
    bool same = ReadShapes(temp.path(), after, error) && after.size() == expected.size();
    for (size_t i = 0; same && i < after.size(); ++i)
        same = expected[i].refused ? after[i].refused : expected[i].Matches(after[i]);
    if (!same) {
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
