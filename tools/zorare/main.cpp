// zorare: the command-line host of the PDF file driver ZORARE.TMJ. Argument
// handling, help, and the dispatch to the subcommands.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "driverhost.h"
#include "memtiff.h"
#include "report.h"
#include "zorare_version.h"

namespace {

constexpr const char *MainHelp = R"(usage: zorare [--driver PATH] [--quiet] COMMAND [ARGUMENTS]

Puts TIFF, JPEG, PNG and PNM pages into PDF files through the PDF file driver
ZORARE.TMJ, and gets them back byte for byte.

commands:
  make OUT.pdf INPUT...     a PDF holding every page of the inputs, in order
  append DOC.pdf INPUT...   adds the pages of the inputs to a document
  info IN.pdf               the page count and the tags of each page
  extract IN.pdf OUTDIR     every page back as a TIFF or JPEG file, undecoded
  catalogue                 the image types and compressions the driver writes
  sample OUTDIR             sample TIFF and JPEG pages to try the commands on
  compare A B               whether two images show the same pixels
  help [COMMAND]            this help, or the help of one command

options:
  --driver PATH   the driver module to load; without it $ZORARE_MODULE, then
                  ZORARE.TMJ next to this program, then the installed one
  -q, --quiet     errors only: no notes, warnings, progress or summaries
  -h, --help      this help; "zorare COMMAND --help" for one command
  -V, --version   the version of zorare

Exit status: 0 when everything worked, 1 otherwise.
)";

constexpr const char *MakeHelp = R"(usage: zorare make [--dpi N] [--force] OUT.pdf INPUT...

Writes OUT.pdf with one page for every page of the inputs (TIFF files, every
directory a page; JPEG, PNG and PNM files), in the order given. OUT.pdf is
written under a temporary name and appears only when the whole document is
done; a failed run leaves no OUT.pdf behind (an existing one stays as it was).

Passed through byte for byte: TIFF pages whose image is one strip of
  CCITT G4, or 1-D CCITT G3 without fill bits (bilevel, MinIsWhite);
  LZW without a predictor: bilevel (MinIsBlack), 4- or 8-bit grey
  (MinIsBlack), 4- or 8-bit palette, 24-bit RGB;
  JPEG (grey, or YCbCr colour; its tables joined to the strip);
JPEG-in-TIFF in several strips or tiles, joined into one JPEG stream
without decoding; and JPEG files, grey or colour.
Recompressed without loss (CCITT G4 for bilevel, LZW otherwise), said per
page: PNG and PNM (PBM, PGM, PPM) files; TIFF pages in several strips, tiles,
separate planes, no compression, PackBits, Deflate, predictors, 2-D G3,
MinIsWhite grey, MinIsBlack CCITT, rotated orientations (turned upright),
1-bit palettes (as 4-bit).
Refused, naming file and page: 2-bit and 16-bit samples, CMYK, alpha or
extra samples, CIE Lab, CMYK JPEG, 12-bit JPEG, and pages whose data
cannot be read whole (with libtiff's or libjpeg's message).

OUT.pdf must not be one of the inputs, and an existing OUT.pdf must be a PDF;
a name that does not end in .pdf is warned about.

The page size follows the pixel size and the horizontal resolution (dpi;
centimetres are converted). Pages without a resolution get 300 dpi, or:
  --dpi N    the resolution (dpi) to assume for inputs that give none
  --force    write OUT.pdf even over an input or a file that is not a PDF
)";

constexpr const char *AppendHelp = R"(usage: zorare append [--dpi N] [--force] DOC.pdf INPUT...

Adds the pages of the inputs at the end of DOC.pdf, through the driver's
append path, with the same rules as make. The pages are added to a copy,
which is read back (old pages as before, new pages as written) before it
replaces DOC.pdf; on any failure DOC.pdf is left as it was. An encrypted
DOC.pdf is refused: the driver writes no encryption.

  --dpi N    the resolution (dpi) to assume for inputs that give none
  --force    also append to a document that this driver did not write
             (appending renumbers its objects 1 to 3)
)";

// The password options of the commands that read a document: the end of
// their help.
constexpr const char *PasswordHelp = R"(
An encrypted document opens when its user password is empty, as most
"protected" scans and office exports are; otherwise give its user or owner
password, at most one way:
  --password-file FILE   the first line of FILE ("-": standard input)
  $ZORARE_PASSWORD       the environment variable, when no option is given
  --password PASSWORD    on the command line, where other users may see it
)";

constexpr const char *InfoHelp = R"(usage: zorare info [--json] IN.pdf

Prints the page count of IN.pdf and, for each page, the tags the driver
reports: size, bits and samples, compression, photometric interpretation,
resolution, orientation, colour map. IN.pdf may be a local path, opened
through the tool's own I/O entries, or an http:// address, opened through
the driver's default entries (read with byte ranges where the server offers
them). A document that opens only by repair is said so, and one that is
encrypted.

  --json    one JSON object: every page with all of its tags
)";

constexpr const char *ExtractHelp = R"(usage: zorare extract [--pages LIST] [--prefix NAME] IN.pdf OUTDIR

Writes the pages of IN.pdf into OUTDIR without decoding them: CCITT, LZW
and uncompressed pages as page-NNNN.tif, holding the stored bytes as their
one strip with the page's tags; JPEG pages as page-NNNN.jpg. Pages that make
passed through come back with exactly the bytes that went in (for
JPEG-in-TIFF, the joined JPEG stream). OUTDIR is created when missing, once
IN.pdf has opened.

  --pages LIST   only these pages: numbers and ranges, e.g. 2 or 1-3,7 or 5-
  --prefix NAME  name the files NAME-NNNN.tif and NAME-NNNN.jpg (no folder)
)";

constexpr const char *CatalogueHelp = R"(usage: zorare catalogue [--json]

Lists the variants of the driver's format catalogue (image type and
compression), with the tag values that describe each, by name and number.
)";

constexpr const char *SampleHelp = R"(usage: zorare sample OUTDIR

Writes sample pages into OUTDIR: a G4 text page, a 1-D G3 fax page, an LZW
palette chart, an LZW grey page, a colour JPEG photo, and a colour page in
several LZW strips with a predictor that make must recompress.
)";

constexpr const char *CompareHelp = R"(usage: zorare compare [--bytes] A B

Tells whether images A and B (TIFF, PNG or JPEG files) show the same pixels,
as 8-bit RGB the right way up; exit status 0 when they do.

  --bytes   compare the stored compressed bytes instead: the one strip of a
            TIFF (JPEG tables joined), or a JPEG file's bytes
)";

struct Command {
    const char *name;
    const char *help;
    size_t minArgs, maxArgs; // positional arguments
    bool needsDriver;
    const char *moreHelp = ""; // after help
};

constexpr Command Commands[] = {
    {"make", MakeHelp, 2, SIZE_MAX, true},       {"append", AppendHelp, 2, SIZE_MAX, true},
    {"info", InfoHelp, 1, 1, true, PasswordHelp}, {"extract", ExtractHelp, 2, 2, true, PasswordHelp},
    {"catalogue", CatalogueHelp, 0, 0, true},    {"sample", SampleHelp, 1, 1, false},
    {"compare", CompareHelp, 2, 2, false},
};

const Command *FindCommand(const std::string &name) {
    for (const Command &c : Commands)
        if (name == c.name) return &c;
    return name == "catalog" ? FindCommand("catalogue") : nullptr;
}

// The first line of a help text: its usage line.
std::string_view UsageLine(const char *help) {
    std::string_view text(help);
    return text.substr(0, text.find('\n'));
}

// A usage error: the message, the one usage line, and where the help is.
int Usage(const std::string &text, const Command *command) {
    Error(text);
    std::string_view line = UsageLine(command ? command->help : MainHelp);
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    if (command)
        std::fprintf(stderr, "Try 'zorare %s --help' for more.\n", command->name);
    else
        std::fprintf(stderr, "Try 'zorare --help' or 'zorare COMMAND --help' for more.\n");
    return 1;
}

bool ParseDpi(const std::string &text, int32_t &dpi) {
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 1 || v > 1000000) return false;
    dpi = int32_t(v);
    return true;
}

// "2", "1-3,7", "5-" into ranges; false for anything else.
bool ParsePages(const std::string &text, std::vector<PageRange> &ranges) {
    ranges.clear();
    size_t at = 0;
    auto number = [&](int32_t &out) {
        size_t start = at;
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && v <= 0x7FFFFFFF) v = v * 10 + (text[at++] - '0');
        if (at == start || v < 1 || v > 0x7FFFFFFF) return false;
        out = int32_t(v);
        return true;
    };
    do {
        PageRange r;
        if (!number(r.first)) return false;
        r.last = r.first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (at == text.size() || text[at] == ',') r.last = INT32_MAX;
            else if (!number(r.last) || r.last < r.first) return false;
        }
        ranges.push_back(r);
    } while (at < text.size() && text[at++] == ',' && at < text.size());
    return at == text.size() && text.back() != ',';
}

// Reads the first line of path ("-": standard input), without its line end,
// as the password; false with error set. What was read is wiped.
bool ReadPasswordFile(const std::string &path, Password &password, std::string &error) {
    int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // More than the longest password the driver takes, to tell a longer one.
    std::vector<char> text(size_t(ZORARE_PASSWORD_MAX) + 2);
    size_t have = 0;
    bool failed = false;
    while (have < text.size()) {
        ssize_t n = read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0 || std::memchr(text.data() + have, '\n', size_t(n))) {
            if (n > 0) have += size_t(n);
            break;
        }
        have += size_t(n);
    }
    int readErrno = errno;
    if (fd != STDIN_FILENO) close(fd);
    size_t line = std::find(text.begin(), text.begin() + long(have), '\n') - text.begin();
    bool ended = line < have;
    if (line > 0 && text[line - 1] == '\r') --line;
    bool ok = !failed && (ended || have < text.size()) && line <= size_t(ZORARE_PASSWORD_MAX);
    if (ok) password.Assign(text.data(), line);
    else if (failed) error = path + ": " + std::strerror(readErrno);
    else error = path + ": its first line is longer than the " + std::to_string(ZORARE_PASSWORD_MAX) +
                 " bytes of a password the driver takes";
    explicit_bzero(text.data(), text.size());
    return ok;
}

int Run(int argc, char **argv) {
    std::string driverPath;
    const Command *command = nullptr;
    std::vector<std::string> args;
    bool json = false, force = false, bytes = false, help = false, options = true, helpCommand = false;
    bool pagesGiven = false, prefixGiven = false, passwordGiven = false;
    Password password;
    InputOptions input;
    ExtractOptions extract;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option's value, after "=" or as the next argument.
        auto value = [&](const char *option, std::string &out) {
            size_t n = std::strlen(option);
            if (a.size() > n && a[n] == '=') {
                out = a.substr(n + 1);
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto is = [&](const char *option) {
            size_t n = std::strlen(option);
            return a.compare(0, n, option) == 0 && (a.size() == n || a[n] == '=');
        };
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-h" || a == "--help")) {
            help = true;
        } else if (options && (a == "-V" || a == "--version")) {
            std::printf("zorare %s\n", ZORARE_VERSION);
            return 0;
        } else if (options && (a == "-q" || a == "--quiet")) {
            SetQuiet(true);
        } else if (options && is("--driver")) {
            if (!value("--driver", driverPath)) return Usage("--driver needs a path", command);
        } else if (options && a == "--json") {
            json = true;
        } else if (options && a == "--force") {
            force = true;
        } else if (options && a == "--bytes") {
            bytes = true;
        } else if (options && is("--dpi")) {
            std::string text;
            if (!value("--dpi", text)) return Usage("--dpi needs a number", command);
            if (!ParseDpi(text, input.defaultDpi)) return Usage("--dpi takes a whole number from 1 to 1000000", command);
        } else if (options && is("--pages")) {
            std::string text;
            if (!value("--pages", text) || !ParsePages(text, extract.pages))
                return Usage("--pages takes page numbers and ranges such as 2 or 1-3,7 or 5-", command);
            pagesGiven = true;
        } else if (options && (is("--password") || is("--password-file"))) {
            bool file = is("--password-file");
            if (passwordGiven) return Usage("give the password once, with --password or --password-file", command);
            // The value is copied, then blotted out of the command line that
            // others may read (/proc/PID/cmdline).
            bool inline_ = a.find('=') != std::string::npos;
            std::string text;
            if (!value(file ? "--password-file" : "--password", text))
                return Usage(file ? "--password-file needs a file" : "--password needs a password", command);
            char *given = inline_ ? std::strchr(argv[i], '=') + 1 : argv[i];
            if (file) {
                std::string error;
                if (!ReadPasswordFile(text, password, error)) {
                    Error(error);
                    return 1;
                }
            } else {
                password.Assign(text.data(), text.size());
                std::memset(given, 'x', std::strlen(given));
                std::fill(a.begin(), a.end(), 'x');
            }
            explicit_bzero(text.data(), text.size());
            passwordGiven = true;
        } else if (options && is("--prefix")) {
            if (!value("--prefix", extract.prefix) || extract.prefix.empty() ||
                extract.prefix.find('/') != std::string::npos)
                return Usage("--prefix takes a file name without a folder", command);
            prefixGiven = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a, command);
        } else if (!command && !helpCommand) {
            if (a == "help") {
                helpCommand = true;
                continue;
            }
            command = FindCommand(a);
            if (!command) return Usage("unknown command " + a, nullptr);
        } else if (helpCommand && !command) {
            command = FindCommand(a);
            if (!command) return Usage("no command " + a + " to help with", nullptr);
        } else {
            args.push_back(a);
        }
    }
    if (help || helpCommand) {
        if (helpCommand && !args.empty()) return Usage("help takes one command at most", nullptr);
        std::printf("%s%s", command ? command->help : MainHelp, command ? command->moreHelp : "");
        return 0;
    }
    if (!command) return Usage("no command given", nullptr);
    const std::string name = command->name;
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
        return Usage("wrong number of arguments for " + name, command);
    const bool writes = name == "make" || name == "append";
    const bool reads = name == "info" || name == "extract";
    if ((json && name != "info" && name != "catalogue") || (force && !writes) || (bytes && name != "compare") ||
        (input.defaultDpi != 300 && !writes) || ((pagesGiven || prefixGiven) && name != "extract") ||
        (passwordGiven && !reads))
        return Usage("an option that " + name + " does not take", command);
    // The environment's password where no option gives one.
    if (const char *env = std::getenv("ZORARE_PASSWORD"); reads && !passwordGiven && env) {
        if (std::strlen(env) > size_t(ZORARE_PASSWORD_MAX)) {
            Error("$ZORARE_PASSWORD is longer than the " + std::to_string(ZORARE_PASSWORD_MAX) +
                  " bytes of a password the driver takes");
            return 1;
        }
        password.Assign(env, std::strlen(env));
    }

    TiffQuietHandlers();
    if (command->needsDriver) {
        std::string error;
        if (!LoadDriver(driverPath, error)) {
            Error(error);
            return 1;
        }
    }
    if (writes) {
        MakeOptions m;
        m.output = args[0];
        m.inputs.assign(args.begin() + 1, args.end());
        m.input = input;
        m.force = force;
        return name == "make" ? RunMake(m) : RunAppend(m);
    }
    if (name == "info") return RunInfo({args[0], json, &password});
    if (name == "extract") {
        extract.input = args[0];
        extract.outputDir = args[1];
        extract.password = &password;
        return RunExtract(extract);
    }
    if (name == "catalogue") return RunCatalogue(json);
    if (name == "sample") return RunSample(args[0]);
    return RunCompare({args[0], args[1], bytes});
}

} // namespace

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        Error("out of memory");
    } catch (const std::exception &e) {
        Error(e.what());
    }
    return 1;
}
