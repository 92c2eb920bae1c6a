// Writes the seed inputs of the fuzz targets into FOLDER/<target>/: documents
// that the driver writes (through the test host), hand-made documents like
// the reading tests' fixtures, encoded data for each decoder and page records
// for the writer. fuzz/make_corpus.sh adds other producers' documents and
// names every seed by its checksum.

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "docs.h"
#include "memio.h"
#include "pdftext.h"
#include "support.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once by main before the seed functions run; Seed builds each path under it.
std::filesystem::path folder;
// Counts calls of Seed, so a target and name used twice would count twice; main prints the total.
int written = 0;

// Creates the target's folder on demand, so a new target needs no setup elsewhere. The bytes may
// hold NULs, which is why they travel as std::string and not as a C string.
void Seed(const std::string &target, const std::string &name, const std::string &bytes) {
    std::filesystem::create_directories(folder / target);
    WriteText((folder / target / name).string(), bytes);
    ++written;
}

std::string S(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The generator's sequence is fixed by the C++ standard and no distribution is used, so the same
// size and seed give the same bytes on each run and platform. That keeps the seeds, and the
// checksums they are named by, stable.
Bytes Noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t &b : out) b = uint8_t(random());
    return out;
}

// ---------------------------------------------------------------------------
// Encoders for the decoders' seeds.

std::string Hex(const Bytes &bytes) {
    // Two lower-case digits for each byte, high half first. Empty input gives the end marker
    // alone.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        // A line end after 20 bytes, that is 40 digits, so decoders also meet white space inside
        // long data.
        if (i % 20 == 19) out += '\n';
    }
    return out + ">";
}

// "Hello world!" in ASCII85, n times, with line ends between: long data
// whose groups are all complete.
std::string A85Hello(int n) {
    // Each copy is 15 characters, three groups of five, and stands for 12 bytes; 60 copies decode
    // to 720 bytes. The line end follows each fourth copy, so it falls between groups.
    std::string out;
    for (int i = 0; i < n; ++i) out += i % 4 == 3 ? "87cURD]j7BEbo80\r\n" : "87cURD]j7BEbo80";
    return out + "~>";
}

// Literals of up to 128 bytes, runs of repeated bytes, the end byte.
std::string RunLength(const Bytes &bytes) {
    // Each turn of the loop writes one run or one literal and moves i past the bytes it covers.
    // "abbb" becomes 01 'a' 'b', then FF 'b', then the end byte 80: the literal takes the first b,
    // because it stops only where a byte equals the one before it.
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 2) {
            // A run of 2 gives 255 and a run of 128 gives 129, so a run's length byte can't
            // collide with the end byte 128.
            out += char(257 - run);
            out += char(bytes[i]);
            i += run;
            continue;
        }
        size_t n = 1;
        while (i + n < bytes.size() && n < 128 && bytes[i + n] != bytes[i + n - 1]) ++n;
        // A literal of 1 to 128 bytes gets a length byte of 0 to 127, below the end byte.
        out += char(n - 1);
        out.append(reinterpret_cast<const char *>(bytes.data() + i), n);
        i += n;
    }
    return out + char(0x80);
}

// Makes a zlib stream, header and checksum included, at the highest compression level.
std::string Deflate(const std::string &data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    // size goes in as the room in out, which compressBound makes large enough for any result, and
    // comes back as the bytes used; the resize below then drops the unused tail.
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// A pattern with runs and noise: something every encoder has work with.
Bytes Mixed(size_t size, uint32_t seed) {
    // Works in blocks of 37 bytes: one block in three is overwritten with its own number, the two
    // after it stay noise. Bytes 0 to 36 are 0, bytes 37 to 110 are noise, bytes 111 to 147 are 3.
    // A size of 37 or less therefore gives zeros alone.
    Bytes out = Noise(size, seed);
    for (size_t i = 0; i < size; ++i)
        if ((i / 37) % 3 == 0) out[i] = uint8_t(i / 37);
    return out;
}

void DecoderSeeds() {
    // Control byte, two seed bytes, then the stored data (decode_target.h).
    auto seed = [](const std::string &target, const std::string &name, uint8_t control, const std::string &data) {
        // The control byte is built as a one-character string because it is often 0, which would
        // end a C string literal.
        Seed(target, name, std::string(1, char(control)) + "\x12\x34" + data);
    };
    const Bytes mixed = Mixed(700, 5);
    seed("hex", "words", 0, "48656C6C6F20776F726C6421>");
    seed("hex", "spaces", 0, "48 65\r6c>");
    seed("hex", "lone-digit", 0, "414>");
    seed("hex", "marker-first", 0, ">");
    seed("hex", "white-space", 0, "4a4B\n6f\t6F\f20>\n");
    seed("hex", "long", 0, Hex(mixed));
    // Control 1 makes the target halve the stored length. The 700 bytes take 1400 digits, 35 line
    // ends and the marker, 1436 in all, so decoding stops at 718 without having met the marker.
    seed("hex", "long-cut", 1, Hex(mixed));
    seed("hex", "long-fault", 4, Hex(mixed));
    // Control 2 claims a stored length at least one byte beyond the document's end, and no marker
    // stops the decoder before it gets there.
    seed("hex", "no-marker-past-end", 2, "48656C6C6F2");

    seed("a85", "words", 0, "87cURD]j7BEbo80~>");
    seed("a85", "z", 0, "z~>");
    seed("a85", "largest", 0, "s8W-!rr~>");
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and the b would become part of it. Other literals in this file are split for the same
    // reason.
    seed("a85", "breaks", 0, "87c\nURD ]j7\r\nBE\x80\xff" "bo80~>");
    // In ASCII85 a z stands for a whole group of four zero bytes, so it is an error here, two
    // characters into a group.
    seed("a85", "misplaced-z", 0, "87cUR87z~>");
    seed("a85", "long", 0, A85Hello(60));
    seed("a85", "long-fault", 4, A85Hello(60));
    seed("a85", "no-marker-past-end", 2, "87cURD]j7BEbo8");

    // Length byte 2 copies three bytes, FE repeats the next byte 257 - 254 = 3 times, and 80 ends
    // the data: "abcxxx".
    const std::string rl("\x02" "abc" "\xFE" "x" "\x80", 7);
    seed("runlength", "worked", 0, rl);
    seed("runlength", "run-128", 0, std::string("\x81" "q" "\x80", 3));
    seed("runlength", "no-end", 0, std::string("\x81" "q", 2));
    seed("runlength", "long", 0, RunLength(mixed));
    seed("runlength", "long-fault", 4, RunLength(mixed));
    // The mode bits belong to each target: 0x08 goes with hex data here, but with ASCII85 data for
    // the flate target below.
    seed("runlength", "hex", 0x08, Hex(Bytes(rl.begin(), rl.end())));
    seed("runlength", "a85", 0x10, "!b#PJrciq~>");
    seed("runlength", "a85-fault", 0x14, "!b#PJrciq~>");

    const std::string flat = Deflate(S(mixed));
    seed("flate", "text", 0, Deflate("q 612 0 0 792 0 0 cm /Im1 Do Q\n" + std::string(300, 'x')));
    seed("flate", "mixed", 0, flat);
    seed("flate", "cut", 1, flat);
    seed("flate", "fault", 4, flat);
    seed("flate", "past-end", 2, flat);
    seed("flate", "not-zlib", 0, "12345678901~>");
    seed("flate", "trailing", 0, flat + "garbage after the end");
    // Expands to 1 MiB, four times DecodeOutputLimit, so the target stops on its output limit and
    // not at the end of the data.
    seed("flate", "bomb", 0, Deflate(std::string(1 << 20, '\0')));
    seed("flate", "a85", 0x08, A85Hello(3) + "~>");
    seed("flate", "hex", 0x10, Hex(Bytes(flat.begin(), flat.end())));
    seed("flate", "runlength-inside", 0x18, Deflate(RunLength(mixed)));

    // Predictors: after the seed, the shape (colours - 1, bits in the top 3
    // bits: 1, 2, 4, 8, 16) and the columns - 1 (predictor_target.h).
    auto rows = [&](const std::string &target, const std::string &name, uint8_t control, uint8_t shape,
                    uint8_t columns, const std::string &data) {
        // The two parameter bytes go between the piece seed and the stored data, the place from
        // which the target takes its stages' parameters.
        seed(target, name, control, std::string{char(shape), char(columns)} + data);
    };
    // Shape 0x62 has 3 in its top three bits, for 8 bits, and 2 below, for 3 colours. With 15 + 1
    // columns a row is 48 bytes, so the 700 bytes make 14 rows and a part of one.
    rows("tiffpredictor", "rgb8", 0, 0x62, 15, S(mixed));
    rows("tiffpredictor", "grey1", 0, 0x00, 63, S(mixed));
    rows("tiffpredictor", "grey2", 0, 0x20, 30, S(mixed));
    rows("tiffpredictor", "grey4-two", 0, 0x41, 20, S(mixed));
    rows("tiffpredictor", "rgb16", 0, 0x82, 9, S(mixed));
    // Half of 700 is 350 bytes: seven rows of 48 and 14 bytes of an eighth.
    rows("tiffpredictor", "short-last-row", 1, 0x62, 15, S(mixed));
    rows("tiffpredictor", "fault", 4, 0x62, 15, S(mixed));
    rows("tiffpredictor", "flate", 0x08, 0x60, 99, flat);
    // Forty rows of 25 bytes, a tag and 24 data bytes. The tags run through 0 to 4, the five PNG
    // filter types.
    std::string png;
    for (int r = 0; r < 40; ++r) {
        png += char(r % 5);
        png += S(Mixed(24, uint32_t(r))); // 8 RGB pixels a row
    }
    rows("pngpredictor", "rgb8-every-tag", 0, 0x62, 7, png);
    rows("pngpredictor", "paeth-15", 0x10, 0x62, 7, png);
    // The shape and the columns must keep a row at 24 bytes, or the tags would fall in the wrong
    // places: 192 columns of 1 bit here, 4 columns of three 16-bit colours in the next seed, 8 of
    // three 8-bit colours above.
    rows("pngpredictor", "grey1", 0, 0x00, 191, png);
    rows("pngpredictor", "rgb16", 0, 0x82, 3, png);
    // Offset 50 is the tag of the third row (2 * 25); 7 is no PNG filter type.
    rows("pngpredictor", "bad-tag", 0, 0x62, 7, png.substr(0, 50) + "\x07" + png.substr(51));
    rows("pngpredictor", "short-last-row", 1, 0x62, 7, png);
    rows("pngpredictor", "fault", 4, 0x62, 7, png);
    rows("pngpredictor", "flate", 0x08, 0x62, 7, Deflate(png));

    // LZW: two seed bytes, then the data.
    auto lzw = [](const std::string &name, const std::string &data) { Seed("lzw", name, "\x21\x43" + data); };
    lzw("worked", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9));
    lzw("text", LzwCompress("q 64 0 0 10 0 0 cm BI /W 64 /H 10 /BPC 1 /CS /G ID " + std::string(80, 'x') +
                            "\nEI Q\n"));
    lzw("mixed", LzwCompress(S(Mixed(3000, 9))));
    // Noise seldom repeats a string, so nearly every byte adds a table entry, and 6000 bytes are
    // more than the 4096 codes that 12 bits can number.
    lzw("full-table", LzwCompress(S(Noise(6000, 3))));
    // With one repeated byte each new string can be one longer than the last. Lengths 1 to 199 add
    // up to 19900, so strings of about 200 bytes are possible here.
    lzw("long-strings", LzwCompress(std::string(20000, 'a')));
    std::string cut = LzwCompress(S(Mixed(900, 4)));
    // The end code is at most 12 bits wide, so dropping three bytes is sure to remove it.
    lzw("no-end", cut.substr(0, cut.size() - 3));
    lzw("no-clear", std::string("\x0B\x60\x50\x22", 4));
}

// ---------------------------------------------------------------------------
// Documents for the read target.

std::string MemDocument(const std::string &name) { return MemGetText(name); }

// Describes one page for the driver's writer. The size comes from the seed: seed 7 gives 47 by 37
// pixels, and the ranges are 40 to 89 and 30 to 49.
PageToWrite Page(int32_t compression, int32_t samples, int32_t bits, int32_t photometric, size_t bytes, uint32_t seed) {
    PageToWrite desc;
    desc.width = 40 + int32_t(seed % 50);
    desc.height = 30 + int32_t(seed % 20);
    desc.compression = compression;
    desc.samples = samples;
    desc.bits = bits;
    desc.photometric = photometric;
    // The data are noise whatever the compression says, and their length has no relation to the
    // page's size.
    desc.data = Noise(bytes, seed);
    desc.piece = 17;
    if (photometric == 3) {
        // Three colour components for each of 16 or 256 palette entries.
        size_t values = bits == 4 ? 48 : 768;
        // The cast wraps for an 8-bit palette from i = 198 on, where i * 331 passes 65535; a 4-bit
        // palette ends at 47 * 331 = 15557.
        for (size_t i = 0; i < values; ++i) desc.colorMap.push_back(uint16_t(i * 331));
    }
    return desc;
}

// Each document is written under a name in memory and then read back as a seed. The last step
// extends a document made by the loop, so it has to come after it.
void DriverDocuments() {
    struct Variant {
        const char *name;
        std::vector<PageToWrite> pages;
    } variants[] = {
        {"g4-two-pages", {Page(4, 1, 1, 0, 60, 1), Page(4, 1, 1, 0, 40, 2)}},
        {"g3", {Page(3, 1, 1, 0, 50, 3)}},
        {"lzw-bilevel", {Page(5, 1, 1, 1, 50, 4)}},
        {"lzw-grey4-grey8", {Page(5, 1, 4, 1, 50, 5), Page(5, 1, 8, 1, 50, 6)}},
        {"lzw-palette8", {Page(5, 1, 8, 3, 50, 7)}},
        {"lzw-palette4", {Page(5, 1, 4, 3, 50, 8)}},
        {"lzw-rgb", {Page(5, 3, 8, 2, 60, 9)}},
        {"jpeg-grey-rgb", {Page(6, 1, 8, 1, 60, 10), Page(6, 3, 8, 2, 60, 11)}},
    };
    for (const Variant &v : variants) {
        std::string name = std::string("seed-") + v.name + ".pdf";
        if (WriteDocument(name, v.pages, true) != 0) std::fprintf(stderr, "cannot write %s\n", v.name);
        Seed("read", std::string("driver-") + v.name, MemDocument(name));
    }
    std::vector<PageToWrite> many;
    // Seeds 20 to 31 give twelve pages of different sizes, from 60 by 30 to 71 by 41.
    for (uint32_t i = 0; i < 12; ++i) many.push_back(Page(4, 1, 1, 0, 8, 20 + i));
    WriteDocument("seed-many.pdf", many, true);
    Seed("read", "driver-twelve-pages", MemDocument("seed-many.pdf"));

    // Pages appended to a document of the driver's.
    Doc doc;
    // Has to come before Open, because the document named there exists only in memory.
    doc.UseMemory();
    doc.Open("seed-g4-two-pages.pdf", ModeOpenOrCreate);
    doc.AddPage(Page(5, 1, 8, 3, 30, 40));
    // The document is read back only after Close. By then the two-page form has been saved as its
    // own seed, so changing it under the same name loses nothing.
    doc.Close();
    Seed("read", "driver-appended", MemDocument("seed-g4-two-pages.pdf"));
}

// Calls for 4 * 3 = 12 bytes of pixels. The space at the end lets callers append further keys
// directly.
const std::string Grey8 = "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray ";

std::string Image(const std::string &keys, const std::string &data, std::vector<PdfObject> more = {},
                  ImagePage page = {}) {
    // The image goes in front of the extra objects, and callers rely on that order: they refer to
    // their first extra object as 6 0 R and to the second as 7 0 R. The vector is the function's
    // own copy.
    more.insert(more.begin(), PdfObject{"/Type /XObject /Subtype /Image " + keys, data});
    return OnePageDocument(page, more);
}

// Puts the image in the page's content stream, between ID and EI, and passes no image object.
// Width, height and depth are fixed, so the data should decode to 12 bytes.
std::string Inline(const std::string &dict, const std::string &data) {
    ImagePage page;
    page.resources = "";
    page.content = {"", "q 4 0 0 3 0 0 cm\nBI /W 4 /H 3 /BPC 8 /CS /G " + dict + " ID\n" + data + "\nEI Q"};
    return OnePageDocument(page, {});
}

// Here the whole content stream is LZW data, so the inline image has to be found in decoded text.
// The 200 percent signs after it are a PDF comment, which makes the stream go on well beyond EI.
std::string InlineLzw(const std::string &dict, const std::string &data) {
    ImagePage page;
    page.resources = "";
    page.content = {"/Filter /LZWDecode",
                    LzwCompress("q 64 0 0 10 0 0 cm BI " + dict + " ID " + data + "\nEI Q\n" + std::string(200, '%'))};
    return OnePageDocument(page, {});
}

void HandMadeDocuments() {
    const std::string rl("\x02" "abc" "\xFE" "x" "\x80", 7);
    Seed("read", "image-hex", Image(Grey8 + "/Filter /ASCIIHexDecode", "4a4B\n6f\t6F\f20>\n"));
    Seed("read", "image-a85", Image(Grey8 + "/Filter /ASCII85Decode", "87c\nURD ]j7\r\nBE\x80\xff" "bo80~>"));
    Seed("read", "image-runlength", Image(Grey8 + "/Filter /RunLengthDecode", rl));
    Seed("read", "image-runlength-hex", Image(Grey8 + "/Filter [/ASCIIHexDecode /RunLengthDecode]", "02616263FE7880>"));
    Seed("read", "image-runlength-a85", Image(Grey8 + "/Filter [/ASCII85Decode /RunLengthDecode]", "!b#PJrciq~>"));
    // The image's length sits in object 6, with a line end before the number that a reader has to
    // skip.
    Seed("read", "image-indirect-length", Image(Grey8 + "/Length 6 0 R", "abcdefghijkl", {PlainObject("\r\n12")}));
    Seed("read", "image-ccitt-k0",
         Image("/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
               "/DecodeParms <</K 0 /Columns 8 >>",
               std::string("\x00\x01\x02", 3)));
    Seed("read", "image-dct-rgb-a85",
         Image("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/ASCII85Decode /DCTDecode]",
               "87cURD]j7BEbo80~>"));
    // Sixteen RGB entries of three bytes, matching the highest index 15 in the /Indexed arrays
    // below. The largest value is 47 * 5 = 235.
    Bytes table;
    for (int i = 0; i < 48; ++i) table.push_back(uint8_t(i * 5));
    Seed("read", "palette-hex",
         Image("/Width 4 /Height 3 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 6 0 R] /Filter /LZWDecode",
               "lzw data", {PdfObject{"/Filter /ASCIIHexDecode", Hex(table)}}));
    // Each z stands for four zero bytes, so twelve of them fill the 48-byte palette.
    Seed("read", "palette-a85",
         Image("/Width 4 /Height 3 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 6 0 R] /Filter /LZWDecode",
               "lzw data", {PdfObject{"/Filter /ASCII85Decode", std::string(12, 'z') + "~>"}}));
    // Two references deep: the colour space names object 6 for the palette, whose own length is in
    // object 7.
    Seed("read", "palette-plain-indirect",
         Image("/Width 4 /Height 3 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 6 0 R] /Filter /LZWDecode",
               "lzw data", {PdfObject{"/Length 7 0 R", S(table)}, PlainObject("48")}));
    ImagePage flipped;
    // The negative first number mirrors the image left to right, and the shift by 612 brings it
    // back onto the page.
    flipped.content = {"", "q -612 0 0 792 612 0 cm /Im1 Do Q"};
    Seed("read", "orientation-5", Image(Grey8, "123456789012", {}, flipped));
    ImagePage bare;
    bare.pageKeys = "";
    Seed("read", "no-mediabox", Image(Grey8, "123456789012", {}, bare));

    // Data the reader decodes as the host reads them: predictors, Flate
    // under a transport, run-length under Flate, and images whose data claim
    // far more than their size (a run-length and a Flate bomb of 8 x 8).
    const std::string rows = std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01\x01\x05\x05\x05\x05", 15);
    const std::string png = "/DecodeParms <</Predictor 15 /Columns 4>> ";
    Seed("read", "image-flate-png", Image(Grey8 + "/Filter /FlateDecode " + png, Deflate(rows)));
    // The parameter array runs parallel to the filters; null keeps the predictor away from the
    // ASCII85 stage.
    Seed("read", "image-a85-flate-png", Image(Grey8 + "/Filter [/A85 /Fl] /DecodeParms [null <</Predictor 12 /Columns 4>>]",
                                             "GhQY:A7B.Z@KZ^4+92BB%KIm~>"));
    Seed("read", "image-flate-runlength", Image(Grey8 + "/Filter [/FlateDecode /RunLengthDecode]", Deflate(rl)));
    Seed("read", "image-flate-dct", Image(Grey8 + "/Filter [/FlateDecode /DCTDecode]", Deflate(std::string(300, 'j'))));
    // EarlyChange moves the point where codes grow wider by one code. Twelve letters never reach
    // that point, so the encoder's output suits either setting.
    Seed("read", "image-lzw-early0", Image(Grey8 + "/Filter /LZWDecode /DecodeParms <</EarlyChange 0>>",
                                          LzwCompress("abcdefghijkl")));
    const std::string grey8x8 = "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    std::string runs;
    // Each pair repeats q 257 - 129 = 128 times, so 8000 stored bytes claim 512000 where the image
    // needs 64.
    for (int i = 0; i < 4000; ++i) runs += "\x81q";
    Seed("read", "image-runlength-bomb", Image(grey8x8 + "/Filter /RunLengthDecode", runs + "\x80"));
    // 8 MiB of zeros, where eight rows of a tag and 8 pixels need 72 bytes.
    Seed("read", "image-flate-bomb", Image(grey8x8 + "/Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 8>>",
                                          Deflate(std::string(8 << 20, '\0'))));
    Seed("read", "inline-flate-png", Inline("/F /Fl /DP <</Predictor 12 /Columns 4>>", Deflate(rows)));
    Seed("read", "inline-hex", Inline("/F /AHx", "48656C6C 6F20776F 726C6421>"));
    Seed("read", "inline-a85-rl", Inline("/F [/A85 /RL]", "!b#PJrciq~>"));
    Seed("read", "inline-rl", Inline("/F /RL", rl));
    Seed("read", "inline-ccitt", Inline("/F /CCF /DP <</K -1 /Columns 4>>", "\x01\x02\x03"));
    // 64 pixels of 1 bit are 8 bytes a row, so ten rows take exactly the 80 bytes given.
    Seed("read", "inline-lzw-64", InlineLzw("/W 64 /H 10 /BPC 1 /CS /G", std::string(80, 'x')));
    Seed("read", "inline-lzw-grey8", InlineLzw("/W 20 /H 6 /BPC 8 /CS /G", S(Mixed(120, 2))));

    // Page trees: two run-length pages, a lone page object, a nested node,
    // kids separated by line ends.
    PdfText two;
    two.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    // The MediaBox stands on this node only, so both pages have to inherit it.
    two.Object(2, "<</Type /Pages /Kids [3 0 R\r6 0 R] /Count 2 /MediaBox [0 0 612 792]>>");
    for (int n : {3, 6}) {
        // A page numbered n has its content in n + 1 and its image in n + 2, so the two pages take
        // objects 3 to 5 and 6 to 8.
        two.Object(n, "<</Type /Page /Parent 2 0 R /Resources <</XObject <</Im1 " + std::to_string(n + 2) +
                          " 0 R>>>> /Contents " + std::to_string(n + 1) + " 0 R>>");
        two.Stream(n + 1, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
        // F0 repeats a byte 257 - 240 = 17 times. The first page's data decode to 17 + 10 + 17 =
        // 44 bytes and the second's to 39, both more than the 12 the image calls for.
        std::string data = n == 3 ? std::string("\xF0" "a" "\x09" "0123456789" "\xF0" "b" "\x80", 16)
                                  : std::string("\xF0" "X" "\x04" "VWXYZ" "\xF0" "Y" "\x80", 11);
        two.Stream(n + 2, "/Type /XObject /Subtype /Image " + Grey8 + "/Filter /RunLengthDecode /Length " +
                              std::to_string(data.size()),
                   data);
    }
    Seed("read", "two-runlength-pages", two.Finish(1));

    PdfText lone;
    // The catalog points straight at a page, with no /Pages node between; number 2 stays unused.
    lone.Object(1, "<</Type /Catalog /Pages 3 0 R>>");
    lone.Object(3, "<</Type /Page /Resources <</XObject <</Im1 5 0 R>>>> /Contents 4 0 R /MediaBox [0 0 612 792]>>");
    lone.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    lone.Stream(5, "/Type /XObject /Subtype /Image " + Grey8 + "/Length 12", "abcdefghijkl");
    Seed("read", "lone-page", lone.Finish(1));

    PdfText nested;
    nested.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    // Page 3 is reached twice, through node 6 and then directly, which agrees with the count of 2,
    // though its /Parent names only this node.
    nested.Object(2, "<</Type /Pages /Kids [6 0 R 3 0 R] /Count 2>>");
    nested.Object(3, "<</Type /Page /Parent 2 0 R /Resources <</XObject <</Im1 5 0 R>>>> /Contents 4 0 R>>");
    nested.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    nested.Stream(5, "/Type /XObject /Subtype /Image " + Grey8 + "/Length 12", "abcdefghijkl");
    nested.Object(6, "<</Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1>>");
    Seed("read", "nested-node", nested.Finish(1));
}

// ---------------------------------------------------------------------------
// Page records for the writer (fuzz_write.cpp).

void WriterSeeds() {
    // shape: bit 7 word width, bit 6 word height, bit 5 RGB, bits 3-4 bits
    // (1, 4, 8, 2), bits 0-2 compression (3, 4, 5, 6, 5, 4, 1, 7); more:
    // bits 0-1 photometric, bit 2 word resolution, bit 3 byte denominator,
    // bits 4-5 ColorMap, bit 6 word length.
    auto page = [](uint8_t shape, uint16_t width, uint16_t height, uint8_t more, const std::string &data) {
        // The optional fields depend on bits of shape and more, so a wrong bit shifts everything
        // after it. Word values go high byte first: width 2550 is written as 09 F6. Without bit 7
        // or bit 6 of shape only the low byte is kept, so that size must be below 256.
        std::string r(1, char(shape));
        if (shape & 0x80) r += char(width >> 8);
        r += char(width);
        if (shape & 0x40) r += char(height >> 8);
        r += char(height);
        r += char(more);
        if (more & 0x04) r += "\x00\xC8"; // 200 pixels per inch
        if (more & 0x08) r += "\x02";
        // Needed for data of 256 bytes or more, since the byte after it holds only the low part of
        // the length.
        if (more & 0x40) r += char(data.size() >> 8);
        r += char(data.size());
        return r + data;
    };
    std::string noise = S(Noise(200, 8));
    // Shape C1 sets both word sizes, 1 bit and entry 1 of the compression list, which is 4. The
    // leading byte of the input is 0, so it is built by count and not as a literal.
    Seed("write", "g4", std::string(1, 0) + page(0xC1, 2550, 3300, 0x00, noise.substr(0, 90)));
    Seed("write", "g3-fax", std::string(1, 0) + page(0xC0, 1728, 1100, 0x04, noise.substr(0, 60)));
    // Shape 12 is 8 bits and 0A is 4 bits, both with compression 5; the low bits of 23 and 13 make
    // both photometric 3, with different ColorMap choices.
    Seed("write", "palettes", std::string(1, 1) + page(0x12, 40, 30, 0x23, noise.substr(0, 70)) +
                                  page(0x0A, 40, 30, 0x13, noise.substr(0, 50)));
    Seed("write", "rgb-jpeg-and-lzw", std::string(1, 1) + page(0x33, 64, 48, 0x02, noise.substr(0, 80)) +
                                          page(0x32, 64, 48, 0x42, noise));
    Seed("write", "refused-then-written", std::string(1, 2) + page(0x06, 10, 10, 0x00, "abc") +
                                              page(0x01, 0, 10, 0x00, "abc") + page(0x01, 10, 10, 0x0C, "abcdef"));
    // With an I/O fault (bit 4 of the first byte): the call (bits 0-1: write,
    // seek, close, any; bit 2: ERR_DISK_FULL; bit 3: half written) and which one.
    const std::string two = page(0x12, 40, 30, 0x23, noise.substr(0, 70)) + page(0xC1, 2550, 3300, 0, noise);
    // The length is given because the second byte is 0, which would otherwise end the string. That
    // byte picks the call: 00 a write, 01 a seek, 02 a close, and 0C a half-done write with
    // ERR_DISK_FULL.
    Seed("write", "fault-write", std::string("\x11\x00\x05", 3) + two);
    Seed("write", "fault-short-write", std::string("\x11\x0C\x0B", 3) + two);
    Seed("write", "fault-seek", std::string("\x11\x01\x02", 3) + two);
    Seed("write", "fault-close", std::string("\x11\x02\x01", 3) + two);
    Seed("write", "last-left-open", std::string(1, 0x0A) + page(0x01, 100, 100, 0x00, "a") +
                                        page(0x02, 8, 8, 0x01, "bb") + page(0x03, 9, 9, 0x30, "ccc"));
    // The kinds beyond the variants (bit 5 of the first byte: a byte before
    // each page record): bit 0 placement (bits 1-3 orientation), bit 4 a
    // predictor, bit 5 alpha, bit 6 an ICC profile, bit 7 Deflate.
    Seed("write", "deflate-predicted-placed", std::string(1, 0x20) + "\x93" + page(0x12, 40, 30, 0x01, noise.substr(0, 90)));
    // Each page has its own leading byte: A0 is alpha with Deflate, 40 an ICC profile alone.
    Seed("write", "alpha-and-icc", std::string(1, 0x21) + "\xA0" + page(0x32, 40, 30, 0x02, noise.substr(0, 80)) + "\x40" +
                                       page(0x32, 40, 30, 0x02, noise.substr(0, 60)));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    DecoderSeeds();
    DriverDocuments();
    HandMadeDocuments();
    WriterSeeds();
    std::printf("%d seeds written\n", written);
    return 0;
}
