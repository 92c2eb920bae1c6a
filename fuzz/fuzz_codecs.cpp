// The image codecs the reader decodes with and the security handler's
// decryption, on any data: CCITT through libtiff with any parameters, JBIG2
// through jbig2dec with and without globals, stream decryption in pieces
// (also as the decode layer's first stage), and palette and Lab expansion.
//
// Input: byte 0 picks the part (0 CCITT, 1 JBIG2, 2 decryption, 3 colour).
//   CCITT: byte 1 /K (-1, 0 or 1 to 4), byte 2 flags (/EndOfLine,
//     /EncodedByteAlign, /EndOfBlock), bytes 3-4 /Columns, byte 5 the width
//     less /Columns, byte 6 the height, bytes 7-8 /Rows; the rest the data.
//   JBIG2: bytes 1-2 the globals' length; then the globals, then the page's.
//   Decryption: byte 1 the method and piece size; the rest the data.
//   Colour: byte 1 the bits, byte 2 the components, byte 3 the width; the
//     rest the palette (256 entries) and the indices, or Lab samples.
//
// Promises checked beyond the sanitizers': a decoded image has the size
// asked for and no more rows from the data than it has; decrypting in
// pieces, and pulling a decryption stage in pieces, give what decrypting at
// once gives.

#include <memory>
#include <string>

#include "decode/decode.h"
#include "driver/page/colourexpand.h"
#include "driver/page/faxdecode.h"
#include "driver/page/jbig2.h"
#include "driver/pdf/crypt.h"
#include "harness.h"

using namespace zorare;

namespace {

constexpr size_t Cap = 4 << 20;

void CheckImage(const BilevelImage &image, int32_t width, int32_t height) {
    FUZZ_CHECK(image.width == width && image.height == height, "an image of another size");
    FUZZ_CHECK(image.rows.size() == size_t(image.stride) * size_t(height), "rows of another size");
    FUZZ_CHECK(image.rowsDecoded >= 0 && image.rowsDecoded <= height, "more rows decoded than the image has");
}

void Fax(Taker &in, std::string_view data) {
    FaxParams p;
    uint8_t k = in.Byte(), flags = in.Byte();
    p.k = k % 6 == 0 ? -1 : k % 6 - 1;
    p.endOfLine = flags & 1;
    p.encodedByteAlign = flags & 2;
    p.endOfBlock = !(flags & 4);
    p.blackIs1 = flags & 8;
    p.columns = in.Word() % 2600;
    int32_t width = int32_t(p.columns) + in.Byte() % 17 - 8;
    int32_t height = 1 + in.Byte();
    p.rows = in.Word() % 300;
    data.remove_prefix(8);
    BilevelImage image;
    std::string reason;
    if (DecodeFax(data, p, width, height, Cap, image, reason) == 0) CheckImage(image, width, height);
    FaxAsTiff(p, data, width, height);
}

void Jbig2(Taker &in, std::string_view data) {
    size_t globals = in.Word();
    data.remove_prefix(2);
    globals = std::min(globals, data.size());
    BilevelImage image;
    std::string reason;
    if (DecodeJbig2(data.substr(globals), data.substr(0, globals), 64, 48, Cap, image, reason) == 0)
        CheckImage(image, 64, 48);
}

void Decrypt(Taker &in, std::string_view data) {
    static const CryptMethod Methods[] = {CryptMethod::Identity, CryptMethod::Rc4, CryptMethod::Aes128, CryptMethod::Aes256};
    uint8_t how = in.Byte();
    data.remove_prefix(1);
    SecurityHandler handler;
    handler.fileKey = SecretBytes(how & 0x40 ? 32 : 16, '\x3C');
    CryptFilter filter{"StdCF", Methods[how & 3]};
    std::string whole = DecryptData(handler, filter, {7, 0}, data);
    StreamDecryptor decryptor(handler, filter, {7, 0});
    std::string pieces;
    size_t piece = size_t(PieceSize(uint8_t(how >> 2)));
    for (size_t at = 0; at < data.size(); at += piece) decryptor.Update(data.substr(at, piece), pieces);
    decryptor.Finish(pieces);
    FUZZ_CHECK(pieces == whole, "decrypting in pieces gives other bytes");
    FUZZ_CHECK(whole.size() <= data.size(), "more bytes decrypted than stored");

    DecodeStep step{StageKind::Decrypt};
    step.cipher = std::make_shared<const CipherKey>(ObjectCipher(handler, filter, {7, 0}));
    MemoryStored memory{reinterpret_cast<const uint8_t *>(data.data()), data.size(), 0};
    int32_t remaining = int32_t(data.size());
    DecodeChain chain;
    FUZZ_CHECK(ChainStart(chain, {&step, 1}, MemoryReader(memory), &remaining, 0) == 0, "a chain that does not start");
    std::string pulled;
    uint8_t buffer[4096];
    for (int32_t r; (r = ChainPull(chain, buffer, int32_t(std::min<size_t>(piece, sizeof buffer)))) > 0;)
        pulled.append(reinterpret_cast<const char *>(buffer), size_t(r));
    FUZZ_CHECK(pulled == whole, "the decryption stage gives other bytes");
    FUZZ_CHECK(ChainFinished(chain), "the decryption stage is not finished at its end");
}

void Colour(Taker &in, std::string_view data) {
    static const int32_t Bits[] = {1, 2, 4, 8, 16};
    int32_t bits = Bits[in.Byte() % 5], components = 1 + in.Byte() % 8, width = in.Byte();
    data.remove_prefix(3);
    if (bits <= 8) {
        std::string_view palette = data.substr(0, std::min<size_t>(data.size(), 256 * size_t(components)));
        std::string out;
        int32_t rows = ExpandIndexed(data.substr(palette.size()), width, 4, bits, IndexMapOf(bits, 255, {}), palette,
                                     components, out);
        FUZZ_CHECK(rows >= 0 && rows <= 4, "more rows than asked for");
        FUZZ_CHECK(out.size() == size_t(width) * size_t(components) * 4, "an expansion of another size");
    }
    std::vector<uint8_t> row(data.begin(), data.end()), lab(size_t(width) * (bits == 16 ? 6 : 3));
    LabRowToTiff(row, width, bits, LabRange{}, {}, lab);
    SwapSamples16(row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9) return 0;
    Taker in(data + 1, size - 1);
    std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: Fax(in, rest); break;
    case 1: Jbig2(in, rest); break;
    case 2: Decrypt(in, rest); break;
    default: Colour(in, rest); break;
    }
    return 0;
}
