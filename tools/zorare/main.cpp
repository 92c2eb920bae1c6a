// zorare: the command-line host of the PDF file driver ZORARE.TMJ. Argument
// handling, help, and the dispatch to the subcommands.

#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "driverhost.h"
#include "memtiff.h"
#include "options.h"
#include "report.h"
#include "zorare_version.h"

namespace {

// The text must start right after the opening parenthesis: UsageLine takes everything up to the
// first line break as the usage line shown with an error.
constexpr const char *MainHelp = R"(usage: zorare [--driver PATH] [--quiet] COMMAND [ARGUMENTS]

Puts TIFF, JPEG, PNG and PNM pages into PDF files through the PDF file driver
ZORARE.TMJ, and gets them back byte for byte.

commands:
  make OUT.pdf INPUT...     a PDF holding every page of the inputs, in order
                            (as img2pdf makes it: sizes, ICC profiles, alpha kept)
  append DOC.pdf INPUT...   adds the pages of the inputs to a document
  info IN.pdf               the page count and the tags of each page
  extract IN.pdf OUTDIR     every page back as a TIFF or JPEG file, undecoded
  catalogue                 the image types and compressions the driver writes
  sample OUTDIR             sample TIFF and JPEG pages to try the commands on
  compare A B               whether two images hold the same samples
  help [COMMAND]            this help, or the help of one command

options:
  --driver PATH   the driver module to load; without it $ZORARE_MODULE, then
                  ZORARE.TMJ next to this program, then the installed one
  -q, --quiet     errors only: no notes, warnings, progress or summaries
  -h, --help      this help; "zorare COMMAND --help" for one command
  -V, --version   the version of zorare

Exit status: 0 when everything worked, 1 otherwise.
)";

// The options listed here are parsed one by one in Run, where each sets makeOption or force. A new
// option needs its line here, its branch there and one of those flags, or other commands would
// silently accept it.
constexpr const char *MakeHelp = R"(usage: zorare make [OPTIONS] OUT.pdf INPUT...

Writes OUT.pdf with one page for every page of the inputs (TIFF files, every
directory a page; JPEG, PNG and PNM files), in the order given. OUT.pdf is
written under a temporary name and appears only when the whole document is
done; a failed run leaves no OUT.pdf behind (an existing one stays as it was).
"-" as OUT.pdf writes the document to standard output, "-" as an input reads
one file from standard input; named pipes work as inputs too.

Passed through byte for byte, after their codec has read them whole: TIFF
pages of one strip in CCITT G3/G4, LZW or Deflate (with or without a
predictor; grey, palette, RGB or CMYK of 1 to 16 bits) or JPEG; JPEG-in-TIFF
in several strips or tiles, joined without decoding; JPEG files (grey,
colour, CMYK); the image data of PNG files that are not interlaced, with
PNG's predictors (a tRNS chunk as a soft mask).
Stored again without loss, said per page: CCITT G4 for bilevel, otherwise
Flate (--lzw: LZW where a catalogue variant holds the page): PNM files,
interlaced PNG, alpha beside the colour (the alpha as a soft mask, or
dropped with a note when it is opaque everywhere), TIFF pages in several
strips, tiles, separate planes, other compressions, little-endian 16-bit,
CIE L*a*b*. ICC profiles, EXIF orientation (as the page's /Rotate) and
resolution (pHYs, JFIF, EXIF) are kept.
Refused, naming file and page: what PDF cannot hold (12-bit JPEG, signed or
floating-point samples) and data their codec finds damaged (--force stores
those with a warning). Every page that cannot be stored is named before
make gives up; --skip-bad stores the others, warning about each left out.

OUT.pdf must not be one of the inputs, and an existing OUT.pdf must be a PDF
that make may write (its permissions kept); a name that does not end in .pdf
is warned about.

Each page keeps its image's exact size, from both resolutions (inputs
without one get 300 dpi):
  --dpi N[xM]          the resolution of every page (dpi, decimals allowed)
  --default-dpi N[xM]  the resolution of pages that give none
  --pagesize SIZE      A3 to A6, B4, B5, Letter, Legal, Tabloid, Ledger, or
                       WxH (units pt, in, cm, mm; a side left empty follows
                       the image); ^T turns it across
  --fit MODE           into (the default), fill, exact, shrink or enlarge:
                       how the image meets the page size
  --border B[:V]       a border (B all round, or B left and right, V top and
                       bottom; units as for --pagesize)
The document's Info dictionary and ID:
  --title T, --author A, --subject S, --keywords K, --creator C
  --creation-date D    YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM], or a PDF date
  --no-date            no creation date (the same inputs give the same bytes)
  --no-id              no document ID in the trailer
Inputs and checks:
  --from-file LIST     the inputs' names, one a line ("-": standard input)
  --skip-bad           leave out pages that cannot be stored
  --lzw                recompress to LZW rather than Flate where LZW holds the page
  --no-check           pass data through without reading them with their codec
  --force              write OUT.pdf even over an input, a file that is not a
                       PDF or one make may not write; store damaged data
)";

// Run accepts the same options for append as for make and fills the same MakeOptions for both,
// which is why this text refers to make instead of repeating the list.
constexpr const char *AppendHelp = R"(usage: zorare append [OPTIONS] DOC.pdf INPUT...

Adds the pages of the inputs at the end of DOC.pdf, through the driver's
append path, with the options and rules of make (Info entries given replace
the document's, the others are kept). The pages are added to a copy, which
is read back (old pages as before, new pages as written) before it replaces
DOC.pdf; on any failure DOC.pdf is left as it was. An encrypted DOC.pdf is
refused: the driver writes no encryption.

  --force    also append to a document that this driver did not write
             (appending renumbers its objects 1 to 3); store damaged data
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

// The open range "5-" reaches the extract command with INT32_MAX as its last page, since the page
// count is unknown while options are parsed.
constexpr const char *ExtractHelp = R"(usage: zorare extract [--pages LIST] [--prefix NAME] [--all-images] [--force] IN.pdf OUTDIR

Writes the pages of IN.pdf into OUTDIR without decoding them: CCITT, LZW,
Deflate and uncompressed pages as page-NNNN.tif, holding the stored bytes
as their one strip with the page's tags (inks, CIELab's white point, an ICC
profile); JPEG pages as page-NNNN.jpg (an ICC profile in APP2 markers),
JPEG 2000 pages as page-NNNN.jp2. Pages that make passed through come back
with exactly the bytes that went in (for JPEG-in-TIFF, the joined JPEG
stream). Pages the driver decoded from JBIG2 or CCITT data are written as
CCITT G4, without loss. Of a page that draws more than one image, the
largest is written, unless --all-images. OUTDIR is created when missing,
once IN.pdf has opened.

  --pages LIST   only these pages: numbers and ranges, e.g. 2 or 1-3,7 or 5-
                 (5 to the end); a page the document does not have, alone or
                 in a range, is named and nothing is extracted
  --prefix NAME  name the files NAME-NNNN.tif and NAME-NNNN.jpg (no folder)
  --all-images   every image of every page, in the order it is drawn (its
                 content, its forms, its annotations' appearances), each
                 followed by its soft mask and mask: NAME-NNNN-KKK.tif, the
                 page's images numbered from 001
  --force        replace page files that are there already (without it,
                 such pages are not written, each named, and the exit
                 status is 1)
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

// The form N[:M] is read by ParseComparePages, and a single N stands for both images.
constexpr const char *CompareHelp = R"(usage: zorare compare [--bytes] [--page N[:M]] A B

Tells whether images A and B (TIFF, PNG, JPEG or PNM files) hold the same
samples the right way up: the values stored, at their full depth (no gamma
applied, palettes looked up, grey shown as RGB when the other is RGB), alpha
included; exit status 0 when they do.

  --page N[:M]  page N of both (or N of A and M of B): a TIFF's directory, a
                PNM file's image
  --bytes       compare the stored compressed bytes instead: the one strip of
                a TIFF (JPEG tables joined), or a JPEG file's bytes
)";

// One row of the command table. Run looks a command up here for its help, its argument count and
// whether the driver has to be loaded first.
struct Command {
    const char *name;
    const char *help;
    // Checked after the names of a --from-file list have been added, so listed inputs count too.
    // The command's own name does not count.
    size_t minArgs, maxArgs; // positional arguments
    bool needsDriver;
    // The default lets a row leave this out and still hand printf a valid string.
    const char *moreHelp = ""; // after help
};

// SIZE_MAX means no upper limit. A new row also needs its own branch at the end of Run, because a
// name that matches none of the tests there ends up in RunCompare.
constexpr Command Commands[] = {
    {"make", MakeHelp, 2, SIZE_MAX, true},       {"append", AppendHelp, 2, SIZE_MAX, true},
    {"info", InfoHelp, 1, 1, true, PasswordHelp}, {"extract", ExtractHelp, 2, 2, true, PasswordHelp},
    {"catalogue", CatalogueHelp, 0, 0, true},    {"sample", SampleHelp, 1, 1, false},
    {"compare", CompareHelp, 2, 2, false},
};

const Command *FindCommand(const std::string &name) {
    for (const Command &c : Commands)
        if (name == c.name) return &c;
    // The shorter spelling is looked up again under the table's name, so the caller gets the usual
    // row and later tests on the name need to know one spelling. The second call finds its row in
    // the table, so the recursion ends there.
    return name == "catalog" ? FindCommand("catalogue") : nullptr;
}

// The first line of a help text: its usage line.
std::string_view UsageLine(const char *help) {
    std::string_view text(help);
    // Without a line break find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

// A usage error: the message, the one usage line, and where the help is.
int Usage(const std::string &text, const Command *command) {
    // Returns the exit status for a failure, so that callers can report and leave in one return
    // statement. command is null while no command has been recognised, and the general usage line
    // is shown then.
    Error(text);
    std::string_view line = UsageLine(command ? command->help : MainHelp);
    // The view points into the longer help text and has no terminator of its own, so its length is
    // passed as the precision.
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    if (command)
        std::fprintf(stderr, "Try 'zorare %s --help' for more.\n", command->name);
    else
        std::fprintf(stderr, "Try 'zorare --help' or 'zorare COMMAND --help' for more.\n");
    return 1;
}


// "N" (both images' page N) or "N:M".
bool ParseComparePages(const std::string &text, int32_t (&pages)[2]) {
    // "3" gives pages 3 and 3, "3:5" gives 3 and 5. "2:" fails on its empty second half, and
    // "1:2:3" fails because the second number is followed by a colon.
    size_t colon = text.find(':');
    auto number = [](const std::string &t, int32_t &out) {
        char *end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        // The emptiness test is needed because strtol on an empty string also stops at the
        // terminator. Anything left after the digits, and numbers outside 1 to 0x7FFFFFFF, are
        // refused.
        if (t.empty() || *end || v < 1 || v > 0x7FFFFFFF) return false;
        out = int32_t(v);
        return true;
    };
    if (colon == std::string::npos) return number(text, pages[0]) && number(text, pages[1]);
    return number(text.substr(0, colon), pages[0]) && number(text.substr(colon + 1), pages[1]);
}

// "2", "1-3,7", "5-" into ranges; false for anything else.
bool ParsePages(const std::string &text, std::vector<PageRange> &ranges) {
    // The ranges come out in the order given, neither sorted nor merged: "7,1-3,5-" gives 7 to 7,
    // 1 to 3, and 5 to INT32_MAX.
    ranges.clear();
    size_t at = 0;
    // Reads digits at the shared position at and moves it past them. The loop gives up once v
    // exceeds 0x7FFFFFFF, so a long run of digits cannot overflow the 64-bit v before the range
    // check refuses it.
    auto number = [&](int32_t &out) {
        size_t start = at;
        int64_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && v <= 0x7FFFFFFF) v = v * 10 + (text[at++] - '0');
        // An unmoved position means there was no digit at all, as in an empty item or a leading
        // minus sign. Page 0 is refused as well, since pages count from 1.
        if (at == start || v < 1 || v > 0x7FFFFFFF) return false;
        out = int32_t(v);
        return true;
    };
    // The body runs once even for an empty text. number then fails and the function returns, so
    // text.back() below is not reached with an empty string.
    do {
        PageRange r;
        if (!number(r.first)) return false;
        // A lone number is a range of one page, unless a minus sign follows.
        r.last = r.first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            // A minus sign at the end of the text or before a comma leaves the range open.
            // Otherwise a second number must follow that is not below the first, so "3-1" is
            // refused.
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
    // The descriptor is read directly, not through stdio, so no library buffer keeps a copy of the
    // password. O_CLOEXEC keeps the opened file from passing to a program started by exec.
    int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // More than the longest password the driver takes, to tell a longer one.
    std::vector<char> text(size_t(ZORARE_PASSWORD_MAX) + 2);
    size_t have = 0;
    bool failed = false;
    // One read may return less than a line, from a pipe or a terminal for example, so reading goes
    // on until a line break, the end of the input, an error or a full buffer.
    while (have < text.size()) {
        ssize_t n = read(fd, text.data() + have, text.size() - have);
        // A signal that interrupts the read is no failure, and the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        // Only the bytes just read are searched, since earlier rounds would have stopped at a line
        // break. The order of the tests matters: a negative n must not reach memchr as a huge
        // size.
        if (n <= 0 || std::memchr(text.data() + have, '\n', size_t(n))) {
            if (n > 0) have += size_t(n);
            break;
        }
        have += size_t(n);
    }
    // Saved now because close may change errno before the message below is made.
    int readErrno = errno;
    if (fd != STDIN_FILENO) close(fd);
    // Without a line break find stops at the end of what was read, so line equals have and ended
    // is false. A last line without a line end is therefore accepted, and an empty file gives an
    // empty password.
    size_t line = std::find(text.begin(), text.begin() + long(have), '\n') - text.begin();
    bool ended = line < have;
    // A file with CR LF line ends would otherwise add the CR to the password.
    if (line > 0 && text[line - 1] == '\r') --line;
    // A full buffer without a line break means the line goes on beyond what was read. The two
    // spare bytes leave room for CR LF after a password of exactly the maximum length; one byte
    // more without a line end fits the buffer but fails the length test.
    bool ok = !failed && (ended || have < text.size()) && line <= size_t(ZORARE_PASSWORD_MAX);
    if (ok) password.Assign(text.data(), line);
    else if (failed) error = path + ": " + std::strerror(readErrno);
    else error = path + ": its first line is longer than the " + std::to_string(ZORARE_PASSWORD_MAX) +
                 " bytes of a password the driver takes";
    // Done on success and on failure alike, after Assign has taken the text. A plain memset on a
    // buffer about to be freed could be dropped by the optimiser.
    explicit_bzero(text.data(), text.size());
    return ok;
}

// Works in stages: collect options and arguments, answer a help request, add the listed inputs,
// check counts and combinations, load the driver, then call the command. Options may stand before
// or after the command name, so whether they suit it is decided after the loop. The result is the
// process's exit status.
int Run(int argc, char **argv) {
    std::string driverPath;
    const Command *command = nullptr;
    std::vector<std::string> args;
    bool json = false, force = false, bytes = false, help = false, options = true, helpCommand = false;
    bool pagesGiven = false, prefixGiven = false, makeOption = false, skipBad = false, comparePage = false;
    bool passwordGiven = false;
    Password password;
    bool allImages = false;
    InputOptions input;
    LayoutOptions layout;
    DocumentOptions document;
    ExtractOptions extract;
    CompareOptions compare;
    std::string fromFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option's value, after "=" or as the next argument.
        auto value = [&](const char *option, std::string &out) {
            // After an equals sign the rest is the value, even when it is empty. Otherwise the
            // next argument is taken whatever it looks like, so "--title --quiet" makes "--quiet"
            // the title. Taking it moves i forward, which keeps the loop from reading it again.
            size_t n = std::strlen(option);
            if (a.size() > n && a[n] == '=') {
                out = a.substr(n + 1);
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // Matches the whole name, alone or followed by an equals sign. That is why --page does not
        // catch --pages or --pagesize, and why the order of the branches below does not matter for
        // such names.
        auto is = [&](const char *option) {
            size_t n = std::strlen(option);
            return a.compare(0, n, option) == 0 && (a.size() == n || a[n] == '=');
        };
        // Everything after the first "--" is a command name or an argument, so files whose names
        // start with a minus sign can be given. A second "--" is itself an argument.
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-h" || a == "--help")) {
            help = true;
        } else if (options && (a == "-V" || a == "--version")) {
            // Leaves at once: arguments after --version are not looked at, but an error in an
            // earlier one has been reported already.
            std::printf("zorare %s\n", ZORARE_VERSION);
            return 0;
        } else if (options && (a == "-q" || a == "--quiet")) {
            SetQuiet(true);
        } else if (options && is("--driver")) {
            // command is still null when the option stands before the command name, as the usage
            // line shows it, and an error then prints the general usage line.
            if (!value("--driver", driverPath)) return Usage("--driver needs a path", command);
        } else if (options && a == "--json") {
            json = true;
        } else if (options && a == "--force") {
            force = true;
        } else if (options && a == "--bytes") {
            bytes = true;
        } else if (options && (is("--dpi") || is("--default-dpi"))) {
            // Both options fill the same resolution, so the later one decides both value and
            // meaning: "--dpi 300 --default-dpi 72" leaves 72 as a default that is not forced.
            bool forced = is("--dpi");
            std::string text;
            if (!value(forced ? "--dpi" : "--default-dpi", text) || !ParseDpi(text, input.defaultDpi))
                return Usage(a.substr(0, a.find('=')) + " takes dots per inch, as 300 or 300x600 or 72.5", command);
            input.dpiForced = forced;
            makeOption = true;
        } else if (options && is("--pagesize")) {
            std::string text;
            if (!value("--pagesize", text) || !ParsePageSize(text, layout.pageWidth, layout.pageHeight))
                return Usage("--pagesize takes A4, Letter, ... or WxH with units pt, in, cm or mm", command);
            layout.pageSize = true;
            makeOption = true;
        } else if (options && is("--fit")) {
            std::string text;
            if (!value("--fit", text) || !ParseFit(text, layout.fit))
                return Usage("--fit takes into, fill, exact, shrink or enlarge", command);
            makeOption = true;
        } else if (options && is("--border")) {
            std::string text;
            if (!value("--border", text) || !ParseBorder(text, layout.borderH, layout.borderV))
                return Usage("--border takes a length, or two as LEFTRIGHT:TOPBOTTOM (units pt, in, cm, mm)", command);
            makeOption = true;
        } else if (options && (is("--title") || is("--author") || is("--subject") || is("--keywords") ||
                               is("--creator"))) {
            // The name without its value serves three ends: it finds the value, names the option
            // in the error and picks the field below.
            std::string key = a.substr(0, a.find('=')), text;
            if (!value(key.c_str(), text)) return Usage(key + " needs a text", command);
            // A reference to the chosen field, so that one assignment serves five options. The
            // fields are optional, which keeps a text given as empty apart from one that was not
            // given.
            std::optional<std::string> &field = key == "--title"    ? document.title
                                                : key == "--author" ? document.author
                                                : key == "--subject" ? document.subject
                                                : key == "--keywords" ? document.keywords
                                                                      : document.creator;
            field = text;
            makeOption = true;
        } else if (options && is("--creation-date")) {
            std::string text, date;
            if (!value("--creation-date", text) || !ParsePdfDate(text, date))
                return Usage("--creation-date takes YYYY-MM-DD, optionally THH:MM[:SS] and Z or +HH:MM", command);
            document.creationDate = date;
            makeOption = true;
        } else if (options && a == "--no-date") {
            // Shares its field with --creation-date, so the later of the two options wins.
            document.creationDate = "";
            makeOption = true;
        } else if (options && a == "--no-id") {
            document.id = false;
            makeOption = true;
        } else if (options && is("--from-file")) {
            // An empty name is refused because an empty fromFile means further down that no list
            // was given.
            if (!value("--from-file", fromFile) || fromFile.empty()) return Usage("--from-file needs a file", command);
            makeOption = true;
        } else if (options && a == "--skip-bad") {
            skipBad = true;
            makeOption = true;
        } else if (options && a == "--lzw") {
            input.lzw = true;
            makeOption = true;
        } else if (options && a == "--no-check") {
            input.check = false;
            makeOption = true;
        } else if (options && is("--page")) {
            std::string text;
            if (!value("--page", text) || !ParseComparePages(text, compare.pages))
                return Usage("--page takes a page number, or two as N:M", command);
            comparePage = true;
        } else if (options && is("--pages")) {
            std::string text;
            if (!value("--pages", text) || !ParsePages(text, extract.pages))
                return Usage("--pages takes page numbers and ranges such as 2 or 1-3,7 or 5-", command);
            pagesGiven = true;
        } else if (options && (is("--password") || is("--password-file"))) {
            bool file = is("--password-file");
            // Refused even if both would give the same password. The flag also keeps the
            // environment variable from replacing a password given by option.
            if (passwordGiven) return Usage("give the password once, with --password or --password-file", command);
            // The value is copied, then blotted out of the command line that
            // others may read (/proc/PID/cmdline).
            bool inline_ = a.find('=') != std::string::npos;
            std::string text;
            if (!value(file ? "--password-file" : "--password", text))
                return Usage(file ? "--password-file needs a file" : "--password needs a password", command);
            // value has moved i when the password was a separate argument, so argv[i] is then the
            // password itself. In the joined form it follows the first equals sign, and the
            // password may contain more of them.
            char *given = inline_ ? std::strchr(argv[i], '=') + 1 : argv[i];
            if (file) {
                std::string error;
                if (!ReadPasswordFile(text, password, error)) {
                    Error(error);
                    return 1;
                }
            } else {
                password.Assign(text.data(), text.size());
                // Overwrites the argument in place at its full length, so the terminator and the
                // arguments after it stay as they are. A file name given with --password-file is
                // left readable, being no secret itself.
                std::memset(given, 'x', std::strlen(given));
                std::fill(a.begin(), a.end(), 'x');
            }
            // Wipes the parser's own copy; Password has been filled by now.
            explicit_bzero(text.data(), text.size());
            passwordGiven = true;
        } else if (options && is("--prefix")) {
            // Checked here because the prefix becomes the start of file names inside OUTDIR, and a
            // slash would point into another folder.
            if (!value("--prefix", extract.prefix) || extract.prefix.empty() ||
                extract.prefix.find('/') != std::string::npos)
                return Usage("--prefix takes a file name without a folder", command);
            prefixGiven = true;
        } else if (options && a == "--all-images") {
            allImages = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // A lone "-" passes this test because of the length check, since it stands for
            // standard input or output and is an argument.
            return Usage("unknown option " + a, command);
        } else if (!command && !helpCommand) {
            // "help" is special only as the first word that is not an option. In "zorare make
            // help" it is an ordinary argument of make.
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
            // Arguments are kept in order: the first one is the output or document for make and
            // append, and the rest are inputs.
            args.push_back(a);
        }
    }
    // Comes before the argument count is checked, so "zorare make --help" works without any files.
    // An error in an option has already ended the run inside the loop, even if --help follows it.
    if (help || helpCommand) {
        // "help make" has stored make as the command, so anything in args is a word too many.
        if (helpCommand && !args.empty()) return Usage("help takes one command at most", nullptr);
        std::printf("%s%s", command ? command->help : MainHelp, command ? command->moreHelp : "");
        return 0;
    }
    if (!command) return Usage("no command given", nullptr);
    const std::string name = command->name;
    const bool writes = name == "make" || name == "append";
    // The inputs of a list count as arguments.
    if (writes && !fromFile.empty()) {
        std::vector<std::string> listed;
        std::string error;
        if (!ReadInputList(fromFile, listed, error)) {
            Error(DisplayName(fromFile) + ": " + error);
            return 1;
        }
        // An empty list is no error when the command line itself names enough. "make OUT.pdf" with
        // an empty list has one argument of the two needed and gets this message, which is clearer
        // than a wrong count.
        if (listed.empty() && args.size() < command->minArgs) {
            Error(DisplayName(fromFile) + ": names no input");
            return 1;
        }
        // The listed inputs go after those on the command line, so their pages come last.
        args.insert(args.end(), listed.begin(), listed.end());
    }
    // This check must come before any args[0] or args.begin() + 1 below, which rely on the minimum
    // from the table.
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
        return Usage("wrong number of arguments for " + name, command);
    const bool reads = name == "info" || name == "extract";
    // Each flag is matched with the commands that take it; --force, for instance, goes with make,
    // append and extract. --driver and --quiet are not checked, as they are general options. An
    // option that sets no flag in the loop would be ignored without a word by the wrong command.
    if ((json && name != "info" && name != "catalogue") || (force && !writes && name != "extract") ||
        (bytes && name != "compare") || (makeOption && !writes) || (comparePage && name != "compare") ||
        ((pagesGiven || prefixGiven || allImages) && name != "extract") || (passwordGiven && !reads))
        return Usage("an option that " + name + " does not take", command);
    if (writes) {
        // Standard input is read once: one input at most, and not beside a list read from it.
        size_t fromStdin = size_t(std::count(args.begin() + 1, args.end(), "-")) + (fromFile == "-" ? 1 : 0);
        if (fromStdin > 1) return Usage("standard input (-) can be read only once", command);
        if (name == "append" && args[0] == "-") return Usage("append needs a document, not standard output", command);
    }
    // The environment's password where no option gives one.
    if (const char *env = std::getenv("ZORARE_PASSWORD"); reads && !passwordGiven && env) {
        // Too long a password is refused rather than cut, and the test is limited to info and
        // extract, so the variable does not disturb the other commands.
        if (std::strlen(env) > size_t(ZORARE_PASSWORD_MAX)) {
            Error("$ZORARE_PASSWORD is longer than the " + std::to_string(ZORARE_PASSWORD_MAX) +
                  " bytes of a password the driver takes");
            return 1;
        }
        password.Assign(env, std::strlen(env));
    }

    TiffQuietHandlers();
    // Loaded after the checks, so a mistake on the command line is reported even where no driver
    // is installed. sample and compare run without one.
    if (command->needsDriver) {
        std::string error;
        if (!LoadDriver(driverPath, error)) {
            Error(error);
            return 1;
        }
    }
    if (writes) {
        // make and append share one set of options; args[0] is the new file for the one and the
        // document to extend for the other.
        MakeOptions m;
        m.output = args[0];
        m.inputs.assign(args.begin() + 1, args.end());
        m.input = input;
        // force goes to two places, the reading of inputs and the writing of the output, and both
        // must be set for --force to work as a whole.
        m.input.force = force;
        m.layout = layout;
        m.document = document;
        m.force = force;
        m.skipBad = skipBad;
        return name == "make" ? RunMake(m) : RunAppend(m);
    }
    // The command gets a pointer to the local password, which lives until Run returns and so
    // outlasts the call.
    if (name == "info") return RunInfo({args[0], json, &password});
    if (name == "extract") {
        // The page ranges and the prefix were put into extract by the loop already; the remaining
        // fields are filled here.
        extract.input = args[0];
        extract.outputDir = args[1];
        extract.force = force;
        extract.password = &password;
        extract.allImages = allImages;
        return RunExtract(extract);
    }
    if (name == "catalogue") return RunCatalogue(json);
    if (name == "sample") return RunSample(args[0]);
    // compare is what remains once the other names have been handled, so it has no test of its
    // own.
    compare.first = args[0];
    compare.second = args[1];
    compare.bytes = bytes;
    return RunCompare(compare);
}

} // namespace

int main(int argc, char **argv) {
#ifdef M_MMAP_THRESHOLD
    // Decoded pages (megabytes each, on several threads) go back to the
    // system when freed, rather than staying in glibc's arenas once its
    // threshold has grown past them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // An exception from a command becomes a message and exit status 1, and Run's locals are
    // destroyed on the way out. bad_alloc is caught first because it derives from std::exception
    // and would otherwise be reported with the library's own text.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        Error("out of memory");
    } catch (const std::exception &e) {
        Error(e.what());
    }
    return 1;
}
