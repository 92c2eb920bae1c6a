// zorare and encrypted documents: the tool's own documents encrypted by qpdf
// extract to the files of the plain original, with the password from a
// file, the environment or the command line (blotted out of it); info says a
// document is encrypted; refusals say that a password is needed, or that the
// one given does not open it; append refuses encrypted documents and leaves
// them as they were.

#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

uint32_t Pattern(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 3 + y * 5 + c * 70) ^ uint32_t(x / 9); }
uint32_t Bilevel(int32_t x, int32_t y, int32_t) { return (x / 11 + y / 7) % 4 == 0; }

// A document of the tool's: G4, an LZW palette page, a JPEG; its pages
// extracted into plain/, and copies encrypted by qpdf with the empty user
// password (open.pdf) and with the user password "user" (locked.pdf).
struct Documents {
    std::string plain, open, locked;
    std::vector<std::string> files; // extracted from plain, in plain/
};

Documents MakeDocuments(const TempDir &dir) {
    Documents d{dir / "plain.pdf", dir / "open.pdf", dir / "locked.pdf", {}};
    const std::string g4 = dir / "text.tif", chart = dir / "chart.tif", photo = dir / "photo.jpg";
    EXPECT_TRUE(WriteTiff(g4, {TiffFixture{MakeRaster(400, 300, 1, 1, Bilevel), 0, COMPRESSION_CCITTFAX4}}));
    Raster palette = MakeRaster(200, 150, 1, 8, Pattern);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) palette.colorMap.push_back(uint16_t(((i * 7 + c * 50) % 256) * 257));
    EXPECT_TRUE(WriteTiff(chart, {TiffFixture{palette, 3, COMPRESSION_LZW}}));
    WriteJpeg(photo, MakeRaster(160, 120, 3, 8, Pattern));
    EXPECT_EQ(Zorare("make " + Q(d.plain) + " " + Q(g4) + " " + Q(chart) + " " + Q(photo)).status, 0);
    EXPECT_EQ(Zorare("extract " + Q(d.plain) + " " + Q(dir / "plain")).status, 0);
    d.files = FolderFiles(dir / "plain");
    EXPECT_EQ(d.files.size(), 3u);
    const std::string qpdf = "qpdf --decode-level=none --compress-streams=n --encrypt ";
    EXPECT_EQ(::Run(qpdf + "'' owner 256 -- " + Q(d.plain) + " " + Q(d.open)).status, 0);
    EXPECT_EQ(::Run(qpdf + "user owner 128 --use-aes=y -- " + Q(d.plain) + " " + Q(d.locked)).status, 0);
    return d;
}

// The pages of pdf extracted into folder are the plain document's, byte for byte.
void ExpectPlainFiles(const Documents &d, const TempDir &dir, const std::string &folder) {
    ASSERT_EQ(FolderFiles(folder), d.files);
    for (const std::string &f : d.files)
        EXPECT_EQ(ReadBytes(folder + "/" + f), ReadBytes(dir / ("plain/" + f))) << f;
}

TEST(CliEncrypted, ExtractsThePlainPagesWithThePasswordGivenAnyWay) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    Documents d = MakeDocuments(dir);
    WriteText(dir / "key.txt", "user\n");
    WriteText(dir / "owner-key.txt", "owner\r\nthe second line is not read\n");
    const struct {
        const char *what;
        std::string document;
        std::string how; // options before the document, or an environment set before the tool
    } cases[] = {
        {"the empty user password", d.open, ""},
        {"--password-file", d.locked, "--password-file " + Q(dir / "key.txt")},
        {"--password-file=, the owner password on a CRLF line", d.locked, "--password-file=" + Q(dir / "owner-key.txt")},
        {"--password-file - reads standard input", d.locked, "--password-file - < " + Q(dir / "key.txt")},
        {"$ZORARE_PASSWORD", d.locked, "ENV"},
        {"--password", d.locked, "--password user"},
        {"--password=", d.locked, "--password=owner"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir / ("out" + std::to_string(++n));
        std::string args = c.how == "ENV" ? "" : c.how;
        std::string extract = "extract " + args + " " + Q(c.document) + " " + Q(out);
        CommandResult r = c.how == "ENV" ? ::Run("ZORARE_PASSWORD=user " + Q(ZORARE_TOOL) + " " + extract)
                                         : Zorare(extract);
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectPlainFiles(d, dir, out);
        std::string info = "info " + args + " " + Q(c.document);
        r = c.how == "ENV" ? ::Run("ZORARE_PASSWORD=user " + Q(ZORARE_TOOL) + " " + info) : Zorare(info);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(": 3 pages, encrypted\n"), std::string::npos) << r.output;
    }
    // The plain document is not said to be encrypted; JSON says either way.
    CommandResult r = Zorare("info " + Q(d.plain));
    EXPECT_NE(r.output.find(": 3 pages\n"), std::string::npos) << r.output;
    for (const auto &[document, encrypted] : {std::pair{d.plain, "False"}, std::pair{d.open, "True"}}) {
        r = Zorare("info --json " + Q(document) + " | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"encrypted\"])'");
        EXPECT_EQ(r.output, std::string(encrypted) + "\n");
    }
}

TEST(CliEncrypted, RefusalsSayWhatThePasswordLacks) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    Documents d = MakeDocuments(dir);
    WriteText(dir / "empty.txt", "");
    WriteText(dir / "long.txt", std::string(2000, 'x') + "\n");
    const struct {
        const char *what;
        std::string args;
        const char *said; // a part of the one error line
    } cases[] = {
        {"no password", "", "the document is encrypted and needs a password (give it with --password-file FILE"},
        {"a wrong password", "--password wrong",
         "the document is encrypted, and the password given does not open it"},
        {"an empty password file: the empty password", "--password-file " + Q(dir / "empty.txt"),
         "the document is encrypted and needs a password"},
        {"a missing password file", "--password-file " + Q(dir / "none.txt"), "none.txt: No such file or directory"},
        {"a password longer than the driver takes", "--password-file " + Q(dir / "long.txt"),
         "its first line is longer than the 1024 bytes of a password the driver takes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *command : {"info", "extract"}) {
            std::string out = dir / "out";
            CommandResult r = Zorare(std::string(command) + " " + c.args + " " + Q(d.locked) +
                                     (std::string(command) == "extract" ? " " + Q(out) : ""));
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
            EXPECT_FALSE(std::filesystem::exists(out)) << "extract made its folder";
            // The password given is never repeated.
            EXPECT_EQ(r.output.find("wrong"), std::string::npos) << r.output;
        }
    }
    // Options in the wrong place.
    for (const std::string &args : {"info --password a --password-file " + Q(dir / "empty.txt") + " " + Q(d.locked),
                                    "make --password a " + Q(dir / "x.pdf") + " " + Q(dir / "text.tif"),
                                    "append --password user " + Q(d.locked) + " " + Q(dir / "text.tif")}) {
        SCOPED_TRACE(args);
        CommandResult r = Zorare(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("usage: zorare"), std::string::npos) << r.output;
    }
}

// The command line of the running tool, as other users see it, no longer
// holds a password given with --password.
TEST(CliEncrypted, ThePasswordLeavesTheCommandLine) {
    TempDir dir;
    // The document is a fifo: the tool waits in its open, its arguments read,
    // until the fifo is written to.
    const std::string fifo = dir / "doc.pdf";
    ASSERT_EQ(::Run("mkfifo " + Q(fifo)).status, 0);
    // The command line is looked at until the tool has taken its arguments
    // (at most 10 s), then shown.
    CommandResult r = ::Run("(" + Q(ZORARE_TOOL) + " info --password=secret-word " + Q(fifo) + " & pid=$!; " +
                            "for i in $(seq 200); do c=$(tr '\\0' ' ' < /proc/$pid/cmdline); " +
                            "case \"$c\" in *password=x*) break;; esac; sleep 0.05; done; echo \"$c\"; " +
                            "echo > " + Q(fifo) + "; wait $pid) 2>&1");
    EXPECT_EQ(r.output.find("secret-word"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("info --password=xxxxxxxxxxx "), std::string::npos) << r.output;
}

TEST(CliEncrypted, AppendRefusesEncryptedDocumentsAndLeavesThem) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    Documents d = MakeDocuments(dir);
    for (const std::string &document : {d.open, d.locked}) {
        SCOPED_TRACE(document);
        for (const char *force : {"", "--force "}) {
            std::vector<uint8_t> before = ReadBytes(document);
            CommandResult r = Zorare(std::string("append ") + force + Q(document) + " " + Q(dir / "text.tif"));
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("it is encrypted, and pages cannot be appended to an encrypted document"),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(ReadBytes(document), before);
        }
    }
    EXPECT_EQ(FolderFiles(dir.path()), (std::vector<std::string>{"chart.tif", "locked.pdf", "open.pdf", "photo.jpg",
                                                                  "plain", "plain.pdf", "text.tif"}));
}

} // namespace
