// zorare as a command: help and version, usage errors, finding the driver,
// and errors that name the file and the driver's status.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"
#include "zorare_version.h"

namespace {

// The command names are written out by hand in both loops here and once more in
// ManPageDescribesWhatHelpSays. A new command has to be added in all three places, or the tests
// pass without looking at it.
TEST(CliUsage, HelpAndVersion) {
    CommandResult r = Zorare("--help");
    EXPECT_EQ(r.status, 0);
    for (const char *command : {"make", "append", "info", "extract", "catalogue", "sample", "compare"})
        EXPECT_NE(r.output.find(std::string("  ") + command + " "), std::string::npos) << command;
    for (const char *command : {"make", "append", "info", "extract", "catalogue", "sample", "compare"}) {
        r = Zorare(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // output begins with this text.
        EXPECT_EQ(r.output.rfind(std::string("usage: zorare ") + command, 0), 0u) << r.output;
    }
    for (const char *version : {"--version", "-V"}) {
        r = Zorare(version);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, std::string("zorare ") + ZORARE_VERSION + "\n");
    }
    // "zorare help [COMMAND]" is --help.
    EXPECT_EQ(Zorare("help").output, Zorare("--help").output);
    EXPECT_EQ(Zorare("help extract").output, Zorare("extract --help").output);
    // An unknown name after help is an error with status 1, not a fall back to the general help.
    r = Zorare("help frobnicate");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no command frobnicate"), std::string::npos) << r.output;
}

// These cases hold the shape of the whole output, while UsageErrorsExitWithOne below holds the
// wording of the messages.
TEST(CliUsage, UsageErrorsAreShort) {
    // The message, the one usage line, and where the help is; no whole help.
    const struct {
        const char *args;
        // May be just the start of the usage line, as in the --prefix case, since it is searched
        // for and not compared whole.
        const char *usage;
        const char *hint;
    } cases[] = {
        {"", "usage: zorare [--driver PATH] [--quiet] COMMAND [ARGUMENTS]", "Try 'zorare --help'"},
        {"make only.pdf", "usage: zorare make [OPTIONS] OUT.pdf INPUT...", "Try 'zorare make --help'"},
        {"extract --pages 3-1 a.pdf out", "usage: zorare extract [--pages LIST] [--prefix NAME] [--all-images] [--force] IN.pdf OUTDIR",
         "Try 'zorare extract --help'"},
        {"extract --prefix a/b a.pdf out", "usage: zorare extract", "Try 'zorare extract --help'"},
        {"info --pages 2 a.pdf", "usage: zorare info [--json] IN.pdf", "Try 'zorare info --help'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = Zorare(c.args);
        EXPECT_EQ(r.status, 1);
        // One newline each for the message, the usage line and the hint. A help text printed after
        // them would raise the count.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 3) << r.output;
        EXPECT_EQ(r.output.rfind("zorare: error: ", 0), 0u) << r.output;
        // The newline in front ties the usage to the start of a line after the first, so a message
        // that merely quotes it does not count.
        EXPECT_NE(r.output.find(std::string("\n") + c.usage), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.hint), std::string::npos) << r.output;
    }
}

// The roff text of the man page as it reads: font changes and escapes gone.
std::string ManText(const std::string &roff) {
    std::string text;
    for (size_t i = 0; i < roff.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is copied as it stands.
        if (roff[i] == '\\' && i + 1 < roff.size()) {
            // Steps onto the escaped character, so that it is consumed together with its
            // backslash. Only an escaped hyphen gives text back: \fB\-\-dpi\fR becomes --dpi.
            char next = roff[++i];
            if (next == 'f' && i + 1 < roff.size()) ++i; // \fB, \fI, \fR
            else if (next == '-') text += '-';
            continue;
        }
        text += roff[i];
    }
    return text;
}

TEST(CliUsage, ManPageDescribesWhatHelpSays) {
    const std::string man = ManText(ReadText(std::string(ZORARE_SOURCE_DIR) + "/doc/zorare.1"));
    ASSERT_FALSE(man.empty());
    std::vector<std::string> helps = {"--help"};
    for (const char *command : {"make", "append", "info", "extract", "catalogue", "sample", "compare"})
        helps.push_back(std::string(command) + " --help");
    for (const std::string &args : helps) {
        SCOPED_TRACE(args);
        const std::string help = Zorare(args).output;
        // Every command's usage line is a section heading of the page.
        std::string usage = help.substr(0, help.find('\n'));
        if (args != "--help") {
            // The heading must repeat the usage line character for character. For make, "usage:
            // zorare make [OPTIONS] OUT.pdf INPUT..." asks for .SS "make [OPTIONS] OUT.pdf
            // INPUT...", so a changed usage line needs the same change in the page.
            std::string heading = ".SS \"" + usage.substr(std::string("usage: zorare ").size()) + "\"";
            EXPECT_NE(man.find(heading), std::string::npos) << heading;
        }
        // Every option the help names is described: after a .TP, set in bold.
        for (size_t at = help.find("\n  -"); at != std::string::npos; at = help.find("\n  -", at + 1)) {
            // The match begins at the newline, so at + 3 is the option's first hyphen, and the
            // name runs up to a space, comma or line end. From a line such as "  -q, --quiet" only
            // -q is taken.
            std::string option = help.substr(at + 3, help.find_first_of(" ,\n", at + 3) - at - 3);
            bool described = false;
            // The macros differ in what follows the bold option: nothing, an italic argument, or
            // roman text such as a comma.
            for (const char *macro : {".B ", ".BI ", ".BR "}) described |= man.find(macro + option) != std::string::npos;
            EXPECT_TRUE(described) << option;
        }
    }
}

TEST(CliUsage, UsageErrorsExitWithOne) {
    const struct {
        const char *args;
        // The beginning of the message only, since more may follow it. An option that another
        // command takes and one that no command knows have different messages, so both kinds are
        // listed.
        const char *message;
    } cases[] = {
        {"", "no command given"},
        {"frobnicate", "unknown command frobnicate"},
        {"make only.pdf", "wrong number of arguments for make"},
        {"info a.pdf b.pdf", "wrong number of arguments for info"},
        {"make --json a.pdf b.tif", "an option that make does not take"},
        {"make --dpi many a.pdf b.tif", "--dpi takes dots per inch"},
        {"make --pagesize A9 a.pdf b.tif", "--pagesize takes A4, Letter"},
        {"make --fit tight a.pdf b.tif", "--fit takes into, fill, exact, shrink or enlarge"},
        {"make --creation-date yesterday a.pdf b.tif", "--creation-date takes YYYY-MM-DD"},
        {"make a.pdf - -", "standard input (-) can be read only once"},
        {"append - b.tif", "append needs a document"},
        {"extract --dpi 300 a.pdf out", "an option that extract does not take"},
        {"compare --page 0 a.png b.png", "--page takes a page number"},
        {"info --bogus a.pdf", "unknown option --bogus"},
    };
    for (const auto &c : cases) {
        CommandResult r = Zorare(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.output.find(std::string("zorare: error: ") + c.message), std::string::npos) << r.output;
    }
}

TEST(CliUsage, DriverIsFoundOrNamed) {
    TempDir dir;
    // The module given is the one loaded, or the error names it.
    CommandResult r = Zorare("--driver " + Q(dir / "none.TMJ") + " catalogue");
    EXPECT_EQ(r.status, 1);
    // The / binds tighter than the +, so the path is built first and then joined to the message.
    EXPECT_NE(r.output.find("cannot load the driver " + dir / "none.TMJ"), std::string::npos) << r.output;
    // Run directly, because the variable has to stand before the tool's name on the command line.
    // No --driver is given, so the path in the error can only come from the environment.
    r = ::Run("ZORARE_MODULE=" + Q(dir / "env.TMJ") + " " + Q(ZORARE_TOOL) + " catalogue 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(dir / "env.TMJ"), std::string::npos) << r.output;
    // A library that is not a driver.
    WriteText(dir / "fake.TMJ", "not a shared object");
    r = Zorare("--driver " + Q(dir / "fake.TMJ") + " catalogue");
    EXPECT_EQ(r.status, 1);
    // Commands that need no driver work without one.
    r = Zorare("--driver " + Q(dir / "none.TMJ") + " sample " + Q(dir / "samples"));
    // The driver path is one that failed to load above, so success shows that sample never needs
    // it.
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(CliUsage, ErrorsNameTheFileAndTheDriversStatus) {
    TempDir dir;
    // The header is that of a PDF but no objects follow, so the file is found and the failure is
    // one of format, not of a missing file.
    WriteText(dir / "text.pdf", "%PDF-1.1\nthis is no document at all, just some words\n");
    const struct {
        std::string args;
        // Strings rather than the pointers used in the other tables, since these texts are built
        // from the temporary folder's path and must outlive the expressions that make them.
        std::string message;
    } cases[] = {
        // info and extract open local files through the tool's own entries.
        {"info " + Q(dir / "missing.pdf"),
         dir / "missing.pdf" + ": the driver cannot open it: ERR_NOT_FOUND (-4514, file or path not found)"},
        {"extract " + Q(dir / "missing.pdf") + " " + Q(dir / "out"),
         dir / "missing.pdf" + ": the driver cannot open it: ERR_NOT_FOUND (-4514, file or path not found)"},
        {"info " + Q(dir / "text.pdf"), dir / "text.pdf" + ": the driver cannot open it: ERR_BAD_FORMAT (-4453, "},
        {"extract " + Q(dir / "text.pdf") + " " + Q(dir / "out"), "text.pdf: the driver cannot open it: ERR_BAD_FORMAT"},
        {"append " + Q(dir / "text.pdf") + " " + Q(dir / "x.tif"), "text.pdf: the driver cannot open it: ERR_BAD_FORMAT"},
        {"make " + Q(dir / "no/such/folder/out.pdf") + " " + Q(dir / "x.tif"), "cannot create a file in"},
    };
    // x.tif is never written, so the append and make cases also hold an order: trouble with the
    // document or the output folder is reported before the missing input.
    for (const auto &c : cases) {
        CommandResult r = Zorare(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

TEST(CliUsage, QuietLeavesOnlyErrors) {
    TempDir dir;
    // The samples written here are the inputs for both runs of make below. The option stands
    // before the command here and after it, as -q, in the next run.
    ASSERT_EQ(Zorare("--quiet sample " + Q(dir / "in")).output, "");
    std::string inputs;
    for (const std::string &name : FolderFiles(dir / "in")) inputs += " " + Q(dir / ("in/" + name));
    CommandResult r = Zorare("make -q " + Q(dir / "out.pdf") + inputs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    // The same work without -q, to show that there were messages to silence. It also writes over
    // the out.pdf of the first run.
    r = Zorare("make " + Q(dir / "out.pdf") + inputs);
    EXPECT_NE(r.output.find("06-colour-strips.tif page 1: recompressed to Flate (15 strips)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("6 pages (5 passed through, 1 recompressed)"), std::string::npos) << r.output;
}

} // namespace
