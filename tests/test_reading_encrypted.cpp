// Encrypted documents made at test time, read through the test host: the
// driver's own document and hand-made and producers' pages of every kind the
// reader takes (CCITT, JPEG, JPEG 2000, Flate, LZW, run-length, transport
// encodings, palettes held in strings, inline images in compressed content
// streams), encrypted by qpdf (revisions 2 to 6, RC4 and AES, object and
// cross-reference streams, linearized, metadata in the clear), pikepdf,
// mutool and Ghostscript, with and without a user password. Each reads with the tags
// and bytes of its plain original, and as poppler reads it given the
// password; without the password it is refused with a reason that says so.
// Crypt filters a stream names for itself; appending is refused and leaves
// the document untouched.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>

#include "docs.h"
#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "popplerjudge.h"
#include "support.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *Python = "/usr/bin/python3"; // the python3 that python3-pikepdf serves

// The exports beside the operation table, found as a host finds them.
template <typename F> F Export(const char *name) {
    auto f = reinterpret_cast<F>(dlsym(Host().module, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}
int32_t SetPassword(PdfHandle *handle, const char *password, int32_t length) {
    auto set = Export<decltype(&ZorAreSetPassword)>("ZorAreSetPassword");
    return set ? set(handle, password, length) : ERR_BAD_PARAMETER;
}
int32_t DocFlags(PdfHandle *handle) {
    auto flags = Export<decltype(&ZorAreDocFlags)>("ZorAreDocFlags");
    return flags ? flags(handle) : -1;
}
std::string Reason(PdfHandle *handle) {
    auto get = Export<decltype(&ZorAreGetReason)>("ZorAreGetReason");
    char text[512] = {};
    if (get) get(handle, text, int32_t(sizeof text));
    return text;
}

// What a host learns from a document: its flags, and per page its tags and
// data (read in pieces), or why it did not open.
struct PageRead {
    int32_t open = 0;
    std::vector<int64_t> tags;
    std::string description;
    Bytes data;
    bool operator==(const PageRead &) const = default;
};
void PrintTo(const PageRead &p, std::ostream *os) {
    *os << "{open " << p.open << ", " << p.tags.size() << " tag numbers, " << p.data.size() << " bytes, \""
        << p.description << "\"}";
}
struct DocRead {
    int32_t open = 0;
    int32_t flags = 0;
    std::string reason;
    std::vector<PageRead> pages;
};

std::vector<int64_t> Flatten(const PageTagValues &t) {
    std::vector<int64_t> v{t.width,       t.length, t.bits,     t.samples,   t.compression, t.photometric,
                           t.orientation, t.planar, t.fillOrder, t.predictor, t.t4Options};
    for (const auto *list : {&t.xResolution, &t.yResolution, &t.colorMap}) {
        v.push_back(int64_t(list->size()));
        v.insert(v.end(), list->begin(), list->end());
    }
    return v;
}

// password: given before the open (nullptr: none).
DocRead ReadDocument(const std::string &bytes, const char *password = nullptr) {
    MemoryDoc doc(bytes);
    if (password) {
        EXPECT_EQ(SetPassword(doc.handle(), password, -1), 0);
    }
    DocRead r;
    r.open = doc.Open();
    if (r.open != 0) {
        r.reason = Reason(doc.handle());
        return r;
    }
    r.flags = DocFlags(doc.handle());
    for (int32_t n = 1; n <= doc.doc().PageCount(); ++n) {
        PageRead p;
        PdfPage *page = doc.Page(n, &p.open);
        if (page) {
            PageTagValues t = ReadPageTags(page);
            p.tags = Flatten(t);
            p.description = t.description;
            p.data = ReadPageData(doc.handle(), page, 1000);
            Driver().ZorArePageClose(page);
        } else {
            p.description = Reason(doc.handle());
        }
        r.pages.push_back(p);
    }
    return r;
}

void MustRun(const std::string &command) {
    CommandResult result = ::Run(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

std::string Text(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- The plain documents ----

// The driver's own document: G4, an LZW palette page, LZW grey and a JPEG,
// of real pictures, written through the test host. (Its 1-D G3 pages are
// stored data as G4's are; poppler's judge reads them with EOL codes.)
std::string OwnDocument(const std::string &folder) {
    Raster bilevel = MakeRaster(160, 96, 1, 1, [](int x, int y, int) { return uint32_t((x / 8 + y / 6) % 3 == 0); });
    Raster grey = MakeRaster(96, 64, 1, 8, [](int x, int y, int) { return uint32_t(x * 2 + y); });
    Raster palette = MakeRaster(64, 48, 1, 8, [](int x, int y, int) { return uint32_t((x / 8 + y / 8) % 4); });
    palette.colorMap.assign(3 * 256, 0);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) palette.colorMap[size_t(c * 256 + i)] = uint16_t(((i + c) % 4) * 0x5555);
    Raster colour = MakeRaster(80, 56, 3, 8, [](int x, int y, int c) { return uint32_t(c == 0 ? x * 3 : c == 1 ? y * 4 : x + y); });
    auto page = [](const Raster &r, int compression, int photometric, Bytes data) {
        PageToWrite toWrite;
        toWrite.width = r.width;
        toWrite.height = r.height;
        toWrite.samples = r.samples;
        toWrite.bits = r.bits;
        toWrite.compression = compression;
        toWrite.photometric = photometric;
        toWrite.xResolution[0] = 100;
        if (photometric == 3) toWrite.colorMap = r.colorMap;
        toWrite.data = std::move(data);
        EXPECT_FALSE(toWrite.data.empty());
        return toWrite;
    };
    std::vector<PageToWrite> pages = {
        page(bilevel, TiffG4, 0, TiffStrip(bilevel, TiffG4, 0, folder + "/g4.tif")),
        page(palette, TiffLzw, 3, TiffStrip(palette, TiffLzw, 3, folder + "/palette.tif")),
        page(grey, TiffLzw, 1, TiffStrip(grey, TiffLzw, 1, folder + "/grey.tif")),
        page(colour, 6, 120, CjpegFile(colour, folder, "-quality 80")),
    };
    EXPECT_EQ(WriteDocument("encrypted-own.pdf", pages, true), 0);
    return MemGetText("encrypted-own.pdf");
}

// Hand-made pages the driver's own never are: each kind as a one-page
// document, merged into one by qpdf with the streams as they are.
std::vector<std::string> HandMadePages() {
    const std::string grey(48, '\0');
    std::string greyRamp;
    for (int i = 0; i < 48; ++i) greyRamp += char(i * 5);
    const std::string image = "/Type /XObject /Subtype /Image /Width 8 /Height 6 /BitsPerComponent 8 ";
    auto xobject = [&](const std::string &keys, const std::string &data, std::vector<PdfObject> more = {}) {
        ImagePage page;
        page.content = {"", "q 72 0 0 54 0 0 cm /Im1 Do Q"};
        more.insert(more.begin(), PdfObject{image + keys, data});
        return OnePageDocument(page, more);
    };
    auto inlineImage = [&](const std::string &contentFilter, const std::string &content) {
        ImagePage page;
        page.resources = "";
        page.content = {contentFilter, content};
        return OnePageDocument(page, {});
    };
    const std::string inlineContent = "q 72 0 0 54 0 0 cm BI /W 8 /H 6 /BPC 8 /CS /G ID " + greyRamp + " EI Q";
    std::string hex;
    for (unsigned char c : greyRamp) {
        static const char digits[] = "0123456789abcdef";
        hex += {digits[c >> 4], digits[c & 15]};
    }
    return {
        // A palette held in a string, and one in a separate object (which an
        // object stream takes in): their strings are decrypted once.
        xobject("/ColorSpace [/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>]", std::string(24, '\x01') + std::string(24, '\x02')),
        xobject("/ColorSpace 6 0 R", std::string(24, '\x00') + std::string(24, '\x02'),
                {PlainObject("[/Indexed /DeviceRGB 2 (\\377\\000\\000\\000\\377\\000\\000\\000\\377)]")}),
        // Flate, with a PNG predictor the driver undoes; run-length; ASCIIHex
        // before Flate; plain samples.
        xobject("/ColorSpace /DeviceGray /Filter /FlateDecode", Deflate(greyRamp)),
        xobject("/ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 8>>",
                Deflate([&] {
                    std::string rows;
                    for (int y = 0; y < 6; ++y) rows += '\0' + greyRamp.substr(size_t(y) * 8, 8);
                    return rows;
                }())),
        xobject("/ColorSpace /DeviceGray /Filter /RunLengthDecode", std::string("\xD1\x40\x80", 3)),
        xobject("/ColorSpace /DeviceGray /Filter [/AHx /Fl]", [&] {
            std::string flate = Deflate(greyRamp), text;
            for (unsigned char c : flate) {
                static const char digits[] = "0123456789ABCDEF";
                text += {digits[c >> 4], digits[c & 15]};
            }
            return text + ">";
        }()),
        xobject("/ColorSpace /DeviceGray /Filter /ASCIIHexDecode", hex + ">"),
        xobject("/ColorSpace /DeviceGray /Filter /LZWDecode", LzwCompress(greyRamp)),
        // Inline images in LZW- and Flate-compressed content streams.
        inlineImage("/Filter /LZWDecode", LzwCompress(inlineContent)),
        inlineImage("/Filter /FlateDecode", Deflate(inlineContent)),
    };
}

// Documents of producers, from small pictures made here.
std::vector<std::string> ProducerCommands() {
    return {
        "img2pdf -o $O $I/rgb.png",                       // Flate, PNG predictors
        "img2pdf -o $O $I/rgb.jpg",                       // JPEG
        "tiff2pdf -o $O $I/bw.tif",                       // CCITT G4
        "tiff2pdf -j -o $O $I/jpeg.tif",                  // JPEG-in-TIFF
        "convert $I/rgb.png -compress LZW EPDF:$O",       // LZW
        "convert $I/bw.png -compress Group4 EPDF:$O",     // CCITT through ImageMagick
        "img2pdf -o $O $I/rgb.jp2",                       // JPEG 2000
    };
}

void MakePictures(const std::string &in) {
    Raster rgb = MakeRaster(60, 40, 3, 8, [](int x, int y, int c) { return uint32_t(c == 0 ? x * 4 : c == 1 ? y * 6 : x + y); });
    WritePnm(in + "/rgb.ppm", rgb);
    std::string pbm = "P4\n64 40\n";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 8; ++x) pbm += char((y / 5 + x) % 3 == 0 ? 0xF0 >> (y % 4) : 0);
    WriteText(in + "/bw.pbm", pbm);
    MustRun("cd " + ShellQuote(in) +
            " && pnmtopng rgb.ppm > rgb.png && pnmtopng bw.pbm > bw.png && ppm2tiff -c g4 -R 150 bw.pbm bw.tif"
            " && cjpeg -quality 80 rgb.ppm > rgb.jpg && ppm2tiff -c jpeg -R 96 rgb.ppm jpeg.tif"
            " && opj_compress -i rgb.ppm -o rgb.jp2 -n 3 >/dev/null");
}

std::string Expand(std::string text, const std::map<std::string, std::string> &values) {
    for (const auto &[from, to] : values)
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// ---- The encryptions ----

struct Encryption {
    const char *what;
    std::string command; // makes $O from $P
    const char *user;    // "" for the empty user password
    const char *owner;
    bool sameStreams; // the stream data stay as in $P: the document reads as the plain one does
    bool repaired = false; // its cross-reference data are lost: it opens by the repair scan
};

std::string Qpdf(const std::string &encrypt, const std::string &structure = "--object-streams=disable") {
    return "qpdf --allow-weak-crypto --decode-level=none --compress-streams=n " + structure + " --encrypt " + encrypt +
           " -- $P $O";
}

std::string Pikepdf(const std::string &user, int r, bool aes, bool metadata, const char *objectStreams) {
    return std::string(Python) +
           " -c 'import pikepdf, sys; p = pikepdf.open(sys.argv[1]); p.save(sys.argv[2], compress_streams=False, "
           "object_stream_mode=pikepdf.ObjectStreamMode." +
           objectStreams + ", encryption=pikepdf.Encryption(user=\"" + user + "\", owner=\"owner\", R=" +
           std::to_string(r) + ", aes=" + (aes ? "True" : "False") + ", metadata=" + (metadata ? "True" : "False") +
           "))' $P $O";
}

// Then points startxref of $O nowhere, so that the driver rebuilds the
// document's map by scanning it.
std::string LoseStartxref() {
    return std::string(" && ") + Python +
           " -c 'import sys; d = open(sys.argv[1], \"rb\").read(); i = d.rfind(b\"startxref\"); "
           "open(sys.argv[1], \"wb\").write(d[:i] + b\"startxref\\n17\\n%%EOF\\n\")' $O";
}

const std::vector<Encryption> &Encryptions() {
    static const std::vector<Encryption> cases = {
        {"qpdf R2 RC4 40 bits", Qpdf("'' owner 40"), "", "owner", true},
        {"qpdf R3 RC4 128 bits", Qpdf("'' owner 128 --use-aes=n"), "", "owner", true},
        {"qpdf R3 RC4 128 bits, user password", Qpdf("user owner 128 --use-aes=n"), "user", "owner", true},
        {"qpdf R4 RC4 128 bits (crypt filters)", Qpdf("'' owner 128 --force-V4 --use-aes=n"), "", "owner", true},
        {"qpdf R4 AES-128", Qpdf("'' owner 128 --use-aes=y"), "", "owner", true},
        {"qpdf R4 AES-128, metadata in the clear", Qpdf("'' owner 128 --use-aes=y --cleartext-metadata"), "", "owner",
         true},
        {"qpdf R4 AES-128, object and cross-reference streams",
         Qpdf("'' owner 128 --use-aes=y", "--object-streams=generate"), "", "owner", true},
        {"qpdf R5 AES-256", Qpdf("'' owner 256 --force-R5"), "", "owner", true},
        {"qpdf R6 AES-256", Qpdf("'' owner 256"), "", "owner", true},
        {"qpdf R6 AES-256, user password, object streams", Qpdf("user owner 256", "--object-streams=generate"), "user",
         "owner", true},
        {"qpdf R6 AES-256, metadata in the clear", Qpdf("'' owner 256 --cleartext-metadata"), "", "owner", true},
        {"qpdf R6 AES-256, linearized", Qpdf("'' owner 256", "--linearize"), "", "owner", true},
        {"qpdf R6 AES-256, user password, repaired", Qpdf("user owner 256") + LoseStartxref(), "user", "owner", true,
         true},
        {"qpdf R4 AES-128, object streams, repaired",
         Qpdf("'' owner 128 --use-aes=y", "--object-streams=generate") + LoseStartxref(), "", "owner", true, true},
        {"qpdf R6, streams recompressed", "qpdf --object-streams=generate --encrypt '' owner 256 -- $P $O", "", "owner",
         false},
        {"pikepdf R6 AES-256, user password", Pikepdf("user", 6, true, true, "generate"), "user", "owner", true},
        {"pikepdf R4 AES-128, metadata in the clear", Pikepdf("", 4, true, false, "disable"), "", "owner", true},
        {"pikepdf R4 RC4, metadata in the clear", Pikepdf("", 4, false, false, "disable"), "", "owner", true},
        {"mutool clean -E aes-256, user password", "mutool clean -E aes-256 -U user -O owner $P $O", "user", "owner",
         true},
        {"mutool clean -E rc4-40", "mutool clean -E rc4-40 -O owner $P $O", "", "owner", true},
        {"mutool clean -E aes-128, streams ASCIIHex-encoded", "mutool clean -a -E aes-128 -O owner $P $O", "", "owner",
         true},
        {"Ghostscript -sOwnerPassword", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOwnerPassword=owner -sOutputFile=$O $P",
         "", "owner", false},
        {"Ghostscript -sUserPassword", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOwnerPassword=owner -sUserPassword=user "
                                      "-sOutputFile=$O $P",
         "user", "owner", false},
    };
    return cases;
}

class EncryptedDocuments : public ::testing::Test {
protected:
    // The plain documents, made once: the driver's own, the hand-made
    // pages, the producers' pages, the kinds decoded as they are read.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        plain_ = new std::vector<std::pair<std::string, std::string>>;
        const std::string folder = dir_->path();
        WriteText(folder + "/own.pdf", OwnDocument(folder));
        plain_->push_back({"the driver's own document", folder + "/own.pdf"});

        std::vector<std::string> hand = HandMadePages(), parts;
        for (size_t i = 0; i < hand.size(); ++i) {
            parts.push_back(folder + "/hand" + std::to_string(i) + ".pdf");
            WriteText(parts.back(), hand[i]);
        }
        std::string merge = "qpdf --decode-level=none --compress-streams=n --empty --pages";
        for (const std::string &p : parts) merge += " " + ShellQuote(p);
        MustRun(merge + " -- " + ShellQuote(folder + "/hand.pdf"));
        plain_->push_back({"hand-made pages", folder + "/hand.pdf"});

        MakePictures(folder);
        parts.clear();
        for (const std::string &command : ProducerCommands()) {
            parts.push_back(folder + "/made" + std::to_string(parts.size()) + ".pdf");
            MustRun(Expand(command, {{"$I", ShellQuote(folder)}, {"$O", ShellQuote(parts.back())}}));
        }
        merge = "qpdf --decode-level=none --compress-streams=n --empty --pages";
        for (const std::string &p : parts) merge += " " + ShellQuote(p);
        MustRun(merge + " -- " + ShellQuote(folder + "/producers.pdf"));
        plain_->push_back({"producers' pages", folder + "/producers.pdf"});

        // Pages decoded or reordered as they are read: inks, palettes over
        // other spaces, L*a*b*, 16-bit samples, ICC profiles, JBIG2.
        const std::string kinds = folder + "/kinds";
        std::filesystem::create_directories(kinds);
        MustRun("/usr/bin/python3 " + ShellQuote(std::string(ZORARE_SOURCE_DIR) + "/tests/support/makekinds.py") + " " +
                ShellQuote(kinds));
        parts.clear();
        for (const auto &entry : std::filesystem::directory_iterator(kinds))
            if (entry.path().extension() == ".pdf") parts.push_back(entry.path().string());
        std::sort(parts.begin(), parts.end());
        for (const char *sample : {"jbig2_generic.pdf", "jbig2_symbols_globals.pdf"})
            parts.push_back(std::string(ZORARE_SOURCE_DIR) + "/tests/data/jbig2/" + sample);
        merge = "qpdf --decode-level=none --compress-streams=n --empty --pages";
        for (const std::string &p : parts) merge += " " + ShellQuote(p);
        MustRun(merge + " -- " + ShellQuote(folder + "/kinds.pdf"));
        plain_->push_back({"decoded kinds", folder + "/kinds.pdf"});
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete dir_;
    }
    static TempDir *dir_;
    static std::vector<std::pair<std::string, std::string>> *plain_; // (what, path)
};
TempDir *EncryptedDocuments::dir_ = nullptr;
std::vector<std::pair<std::string, std::string>> *EncryptedDocuments::plain_ = nullptr;

TEST_F(EncryptedDocuments, ReadAsTheirPlainOriginalsAndAsPopplerReadsThem) {
    TempDir out, poppler;
    std::vector<std::string> paths, passwords, what;
    for (const auto &[plainWhat, plainPath] : *plain_) {
        DocRead plain = ReadDocument(ReadText(plainPath));
        ASSERT_EQ(plain.open, 0) << plainWhat << ": " << plain.reason;
        for (const PageRead &p : plain.pages) ASSERT_EQ(p.open, 0) << plainWhat << ": " << p.description;
        for (const Encryption &e : Encryptions()) {
            SCOPED_TRACE(std::string(e.what) + " of " + plainWhat);
            std::string path = out / ("e" + std::to_string(paths.size()) + ".pdf");
            MustRun(Expand(e.command, {{"$P", ShellQuote(plainPath)}, {"$O", ShellQuote(path)}}));
            const std::string bytes = ReadText(path);
            const bool needsPassword = *e.user != '\0';

            DocRead read = ReadDocument(bytes, needsPassword ? e.user : nullptr);
            ASSERT_EQ(read.open, 0) << read.reason;
            // Never taken for the driver's own, whatever its Producer says.
            EXPECT_EQ(read.flags, ZORARE_DOC_ENCRYPTED | (e.repaired ? ZORARE_DOC_REPAIRED : 0));
            ASSERT_EQ(read.pages.size(), plain.pages.size());
            if (e.sameStreams) {
                for (size_t i = 0; i < plain.pages.size(); ++i) EXPECT_EQ(read.pages[i], plain.pages[i]) << "page " << i + 1;
            }
            if (needsPassword) {
                // The owner password opens it as well; without its password
                // (or with a wrong one) it is refused, saying why.
                DocRead owner = ReadDocument(bytes, e.owner);
                ASSERT_EQ(owner.open, 0) << owner.reason;
                EXPECT_EQ(owner.pages, read.pages);
                DocRead none = ReadDocument(bytes);
                EXPECT_EQ(none.open, ERR_BAD_FORMAT);
                EXPECT_EQ(none.reason, "the document is encrypted and needs a password");
                DocRead wrong = ReadDocument(bytes, "wrong");
                EXPECT_EQ(wrong.open, ERR_BAD_FORMAT);
                EXPECT_EQ(wrong.reason, "the document is encrypted, and the password given does not open it");
            }
            // Poppler's own repair is no judge of these: it finds no pages
            // where the trailer lies in a cross-reference stream, and of the
            // others it misses pages in about one document in eight, as the
            // random AES data fall (poppler 22.12).
            if (e.repaired) continue;
            // The kinds decoded as read are judged against their plain pages
            // above (their own tests judge those by what pikepdf and jbig2dec
            // made); poppler's judge here knows TIFF's basic kinds only.
            if (plainWhat == "decoded kinds") continue;
            paths.push_back(path);
            passwords.push_back(e.user);
            what.push_back(std::string(e.what) + " of " + plainWhat);
        }
    }
    std::vector<PopplerDoc> docs = AskPoppler(paths, poppler.path(), passwords);
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(what[i]);
        EXPECT_GT(docs[i].pages, 0) << "poppler and qpdf read no pages";
        for (const PageVerdict &v : JudgeDocument(docs[i], poppler.path(), {})) {
            // Where Ghostscript dropped an image it cannot read (tiff2pdf's
            // JPEG-in-TIFF), neither poppler nor the driver finds one.
            bool listed = std::any_of(docs[i].images.begin(), docs[i].images.end(),
                                      [&](const ListedImage &im) { return im.page == v.page; });
            EXPECT_EQ(v.kind, listed ? PageVerdict::Right : PageVerdict::Refused) << "page " << v.page << ": " << v.detail;
        }
    }
}

TEST_F(EncryptedDocuments, OpenWithTheirPasswordForThatOpenOnly) {
    const std::string plain = (*plain_)[0].second;
    TempDir out;
    struct Handler {
        const char *what;
        const char *encrypt;
    } handlers[] = {
        {"R2", "user owner 40"},
        {"R3", "user owner 128 --use-aes=n"},
        {"R4 AES", "user owner 128 --use-aes=y"},
        {"R6", "user owner 256"},
    };
    for (const Handler &h : handlers) {
        SCOPED_TRACE(h.what);
        std::string path = out / (std::string(h.what) + ".pdf");
        MustRun(Expand(Qpdf(h.encrypt), {{"$P", ShellQuote(plain)}, {"$O", ShellQuote(path)}}));
        MemoryDoc doc(ReadText(path));
        struct Attempt {
            const char *what;
            const char *password; // nullptr: none set
            int32_t length;
            int32_t opens; // the open's status
        } attempts[] = {
            {"the user password, up to its NUL", "user", -1, 0},
            {"the owner password, by length", "ownerXYZ", 5, 0},
            {"a password longer than the one", "user2", -1, ERR_BAD_FORMAT},
            {"the user password cut short", "user", 3, ERR_BAD_FORMAT},
            {"no password: the last one served its open only", nullptr, 0, ERR_BAD_FORMAT},
        };
        for (const Attempt &a : attempts) {
            SCOPED_TRACE(a.what);
            if (a.password) {
                ASSERT_EQ(SetPassword(doc.handle(), a.password, a.length), 0);
            }
            EXPECT_EQ(doc.Open(), a.opens) << Reason(doc.handle());
            if (a.opens == 0) {
                EXPECT_EQ(DocFlags(doc.handle()), ZORARE_DOC_ENCRYPTED);
                EXPECT_EQ(doc.doc().PageCount(), 4);
                EXPECT_EQ(doc.doc().Close(), 0);
            }
        }
        // A password dropped before the open; one kept over a failed open is
        // gone as well.
        ASSERT_EQ(SetPassword(doc.handle(), "user", -1), 0);
        ASSERT_EQ(SetPassword(doc.handle(), nullptr, 0), 0);
        EXPECT_EQ(doc.Open(), ERR_BAD_FORMAT);
        EXPECT_EQ(Reason(doc.handle()), "the document is encrypted and needs a password");
    }
    // A password kept over an open that a host vetoed, or that ended in an
    // exception (a read that runs out of memory), is gone as well.
    {
        std::string path = out / "dropped.pdf";
        MustRun(Expand(Qpdf("user owner 256"), {{"$P", ShellQuote(plain)}, {"$O", ShellQuote(path)}}));
        MemoryDoc doc(ReadText(path));
        ASSERT_EQ(SetPassword(doc.handle(), "user", -1), 0);
        doc.doc().SetLong(TAG_VETO, 1);
        EXPECT_EQ(doc.Open(), ERR_BAD_FORMAT);
        doc.doc().SetLong(TAG_VETO, 0);
        EXPECT_EQ(doc.Open(), ERR_BAD_FORMAT);
        EXPECT_EQ(Reason(doc.handle()), "the document is encrypted and needs a password");

        ASSERT_EQ(SetPassword(doc.handle(), "user", -1), 0);
        IOFns throwing = MemIOFns();
        throwing.read = [](int32_t, void *, int32_t) -> int32_t { throw std::bad_alloc(); };
        ASSERT_EQ(Driver().ZorAreSetIOFns(doc.handle(), &throwing), 0);
        EXPECT_EQ(doc.Open(), ERR_NO_MEMORY);
        doc.doc().Close();
        doc.doc().UseMemory();
        EXPECT_EQ(doc.Open(), ERR_BAD_FORMAT);
        EXPECT_EQ(Reason(doc.handle()), "the document is encrypted and needs a password");
        ASSERT_EQ(SetPassword(doc.handle(), "user", -1), 0);
        EXPECT_EQ(doc.Open(), 0) << Reason(doc.handle());
    }
    // What the export refuses.
    MemoryDoc doc(ReadText(plain));
    const std::string tooLong(ZORARE_PASSWORD_MAX + 1, 'p');
    EXPECT_EQ(SetPassword(doc.handle(), tooLong.c_str(), -1), ERR_BAD_PARAMETER);
    EXPECT_EQ(SetPassword(doc.handle(), tooLong.data(), int32_t(tooLong.size())), ERR_BAD_PARAMETER);
    EXPECT_EQ(SetPassword(doc.handle(), tooLong.data(), ZORARE_PASSWORD_MAX), 0);
    EXPECT_EQ(SetPassword(nullptr, "user", -1), ERR_BAD_PARAMETER);
    // A password given for a document that is not encrypted does no harm.
    EXPECT_EQ(doc.Open(), 0);
    EXPECT_EQ(DocFlags(doc.handle()) & ZORARE_DOC_ENCRYPTED, 0);
}

// The data of object n of an uncompressed document, as stored, and where the
// object begins.
std::string StoredStream(const std::string &doc, int n, size_t *objectAt = nullptr) {
    std::string header = "\n" + std::to_string(n) + " 0 obj";
    size_t at = doc.find(header);
    EXPECT_NE(at, std::string::npos) << "object " << n;
    if (at == std::string::npos) return {};
    if (objectAt) *objectAt = at + 1;
    size_t length = doc.find("/Length ", at);
    size_t start = doc.find("stream\n", at) + 7;
    return doc.substr(start, std::stoul(doc.substr(length + 8)));
}

// A stream may name its own crypt filter by a /Crypt step before its other
// filters: the document's /StdCF, or /Identity for data left in the clear.
TEST_F(EncryptedDocuments, StreamsNameTheirOwnCryptFilter) {
    // A JPEG page's image, stored by qpdf encrypted with /StdCF.
    const std::string plain = (*plain_)[0].second;
    TempDir out;
    const std::string path = out / "aes.pdf";
    MustRun(Expand(Qpdf("'' owner 128 --use-aes=y"), {{"$P", ShellQuote(plain)}, {"$O", ShellQuote(path)}}));
    const std::string encrypted = ReadText(path);
    DocRead original = ReadDocument(encrypted);
    ASSERT_EQ(original.open, 0) << original.reason;
    CommandResult images = ::Run("qpdf --show-pages --with-images " + ShellQuote(path));
    // The last page's image: "/Im4: N 0 R" after "page 4".
    size_t page4 = images.output.find("page 4");
    ASSERT_NE(page4, std::string::npos) << images.output;
    int image = std::atoi(images.output.c_str() + images.output.find(": ", images.output.find("/Im", page4)) + 2);
    ASSERT_GT(image, 0) << images.output;
    size_t objectAt = 0;
    const std::string stored = StoredStream(encrypted, image, &objectAt);
    const std::string dict = encrypted.substr(objectAt, encrypted.find("stream\n", objectAt) - objectAt);
    const std::string keys = dict.substr(dict.find("<<") + 2, dict.rfind(">>") - dict.find("<<") - 2);
    const std::string jpeg = Text(original.pages[3].data);

    // An update that stores the image again under the same number, naming
    // its crypt filter.
    auto updated = [&](const std::string &crypt, const std::string &data) {
        std::string kept = keys;
        size_t filter = kept.find("/Filter /DCTDecode");
        EXPECT_NE(filter, std::string::npos) << kept;
        kept.erase(filter, std::strlen("/Filter /DCTDecode"));
        size_t length = kept.find("/Length ");
        kept.erase(length, kept.find_first_of("/>", length + 1) - length);
        std::string doc = encrypted;
        size_t startxref = doc.rfind("startxref\n") + 10;
        std::string prev = doc.substr(startxref, doc.find('\n', startxref) - startxref);
        size_t size = doc.find("/Size ", doc.rfind("trailer"));
        std::string sizeText = doc.substr(size + 6, doc.find_first_of(" /\n>", size + 6) - size - 6);
        std::string trailer = doc.substr(doc.rfind("trailer"));
        std::string id = trailer.substr(trailer.find("/ID"), trailer.find("]", trailer.find("/ID")) + 1 - trailer.find("/ID"));
        std::string encrypt = trailer.substr(trailer.find("/Encrypt"), trailer.find(" R", trailer.find("/Encrypt")) + 2 - trailer.find("/Encrypt"));
        std::string root = trailer.substr(trailer.find("/Root"), trailer.find(" R", trailer.find("/Root")) + 2 - trailer.find("/Root"));
        size_t at = doc.size();
        doc += std::to_string(image) + " 0 obj\n<<" + kept + " /Filter [/Crypt /DCTDecode] /DecodeParms [<</Type /CryptFilterDecodeParms" +
               crypt + ">> null] /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream\nendobj\n";
        size_t xref = doc.size();
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        doc += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(image) + " 1\n" + entry + "trailer\n<< /Size " + sizeText +
               " " + root + " " + encrypt + " " + id + " /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
        return doc;
    };
    struct Case {
        const char *what;
        std::string crypt; // the /DecodeParms keys after /Type
        std::string data;
        const char *refusal; // nullptr: reads as before
    } cases[] = {
        {"the document's /StdCF, by name", " /Name /StdCF", stored, nullptr},
        {"/Identity: the data in the clear", " /Name /Identity", jpeg, nullptr},
        {"no /Name: /Identity", "", jpeg, nullptr},
        {"a filter /CF does not hold", " /Name /Missing", stored, "is not in the encryption dictionary's /CF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocRead read = ReadDocument(updated(c.crypt, c.data));
        ASSERT_EQ(read.open, 0) << read.reason;
        ASSERT_EQ(read.pages.size(), 4u);
        if (c.refusal) {
            EXPECT_EQ(read.pages[3].open, ERR_BAD_FORMAT);
            EXPECT_NE(read.pages[3].description.find(c.refusal), std::string::npos) << read.pages[3].description;
            EXPECT_EQ(read.pages[3].description.rfind("page 4: ", 0), 0u) << read.pages[3].description;
            continue;
        }
        EXPECT_EQ(read.pages[3], original.pages[3]);
    }
}

// Pages are not appended to an encrypted document: the page open is refused
// with a reason, and the document is not written to.
TEST_F(EncryptedDocuments, AppendingIsRefusedAndLeavesThemUntouched) {
    TempDir out;
    const std::string path = out / "locked.pdf";
    MustRun(Expand(Qpdf("'' owner 256"), {{"$P", ShellQuote((*plain_)[0].second)}, {"$O", ShellQuote(path)}}));
    const std::string bytes = ReadText(path);
    MemPut("encrypted-append.pdf", bytes);
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("encrypted-append.pdf", MODE_READ_WRITE), 0);
    MemResetLog();
    PageToWrite toWrite;
    toWrite.width = 8;
    toWrite.height = 8;
    toWrite.data = {0xFF, 0x00, 0x10, 0x01};
    EXPECT_EQ(doc.NewPage(&toWrite), nullptr);
    EXPECT_EQ(doc.Error(), ERR_BAD_FORMAT);
    EXPECT_EQ(Reason(doc.handle()), "page 5: pages cannot be appended to an encrypted document");
    EXPECT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(MemCount(MemCall::Write), 0);
    EXPECT_EQ(MemGetText("encrypted-append.pdf"), bytes);
}

} // namespace
