// The decoders of PDF's stream filters as a pipeline of stages, in the manner
// of qpdf's Pl_* classes: the decryption of an encrypted document's data,
// ASCIIHex, ASCII85, RunLength, LZW, Flate (zlib) and the TIFF and PNG
// predictors, one file each; and a row stage that gives each decoded row in
// another form (samples expanded or reordered). A chain pulls stored bytes from
// a reader (a document's stream, or bytes in memory) and gives the decoded
// bytes in pieces of any size; it holds only each stage's small state, never
// a stream whole. The page reader pulls a page's data through a chain as the
// host reads them; the object layer decodes its streams through one.
#ifndef ZORARE_DECODE_H
#define ZORARE_DECODE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorare {

enum class StageKind : uint8_t { Hex, A85, RunLength, Lzw, Flate, Predictor, Decrypt, Rows };

struct CipherKey; // decode/decrypt.h

// Predictor parameters (/DecodeParms of FlateDecode and LZWDecode).
struct Predictor {
    int64_t predictor = 1; // 1 none, 2 TIFF, 10-15 PNG
    int64_t colors = 1;
    int64_t bitsPerComponent = 8;
    int64_t columns = 1;
};
// False when the parameters are out of range or unknown.
bool PredictorValid(const Predictor &p);

// A row stage's work: each row of inBytes decoded bytes becomes a row of
// outBytes (apply writes all of out). A short last row is not given: the
// data end with the last whole row.
struct RowTransform {
    size_t inBytes = 0;
    size_t outBytes = 0;
    std::function<void(std::span<const uint8_t> in, std::span<uint8_t> out)> apply;
};

// One stage of a chain, bottom first.
struct DecodeStep {
    StageKind kind = StageKind::Hex;
    Predictor predictor{};   // Predictor: its parameters (2 or 10-15, valid)
    bool earlyChange = true; // Lzw: /EarlyChange 1, the default
    std::shared_ptr<const CipherKey> cipher{}; // Decrypt: the object's method and key
    std::shared_ptr<const RowTransform> rows = nullptr; // Rows: what it does (both sizes at least 1)
};

// True for the stages whose output may be larger than their input.
constexpr bool Expands(StageKind kind) {
    return kind != StageKind::Hex && kind != StageKind::A85 && kind != StageKind::Decrypt;
}

// The stored bytes at the bottom of a chain. read reads n bytes at the
// reader's place: 0 when all arrived, ERR_SHORT_READ with *arrived set when
// the bytes end first, or another negative status (nothing usable arrived).
// move moves the place by delta bytes (back, by read-ahead not used).
struct StoredReader {
    void *context = nullptr;
    int32_t (*read)(void *context, uint8_t *dst, int32_t n, int32_t *arrived) = nullptr;
    void (*move)(void *context, int32_t delta) = nullptr;
};

// Bytes in memory as stored bytes: the reader reads them from at on.
struct MemoryStored {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
};
StoredReader MemoryReader(MemoryStored &memory);

// Why a chain stopped for good.
enum class DecodeFault : uint8_t {
    None,
    Corrupt,  // the data are not what a stage reads
    TooLarge, // a stage gave more than the chain's cap
};

struct DecodeStage; // decode/stage.h

struct DecodeChain {
    DecodeChain();
    ~DecodeChain();
    DecodeChain(const DecodeChain &) = delete;
    DecodeChain &operator=(const DecodeChain &) = delete;

    std::vector<DecodeStep> steps;
    StoredReader reader;
    // Stored bytes not yet consumed; every byte a stage takes decrements it.
    int32_t *remaining = nullptr;
    // Bytes any one stage may give in all (0: no bound): a bomb is stopped
    // at any stage, not only at the last. The decryption is not bound by it:
    // it gives no more than the stored bytes.
    uint64_t stageCap = 0;
    std::vector<std::unique_ptr<DecodeStage>> stages; // stages[0] reads the stored bytes
    DecodeFault fault = DecodeFault::None;
    size_t faultStep = 0; // the step that failed
    // A read of the stored bytes failed in this pull: no stage reads them
    // again before the next pull, whose caller puts the reader's place back
    // where the stages stopped consuming (*remaining says where).
    int32_t readFailure = 0;
};

// Sets chain up for steps (at least one) over reader; *remaining bounds the
// stored bytes read. 0, or ERR_NO_MEMORY.
int32_t ChainStart(DecodeChain &chain, std::span<const DecodeStep> steps, StoredReader reader, int32_t *remaining,
                   uint64_t stageCap);
// Every stage afresh, for reading the data again; the reader's place and
// *remaining are the caller's to put back. 0, or ERR_NO_MEMORY.
int32_t ChainRestart(DecodeChain &chain);
// Up to count decoded bytes into dst; the number given. Fewer than count
// only at the end of the data or before a failure, which the next pull
// reports; 0 only at the end (or for a count of 0). A negative status when
// nothing came: ERR_BAD_FORMAT when a stage stopped for good (fault says
// why; every later pull fails the same way), or the reader's failure, which
// a later pull goes on from, losing nothing, once the caller has put the
// reader's place back where *remaining says (the stored bytes consumed).
int32_t ChainPull(DecodeChain &chain, uint8_t *dst, int32_t count);
// True when the chain has given every byte it will give.
bool ChainFinished(const DecodeChain &chain);
// Bytes the chain's stages hold (buffers, rows, tables; zlib's own state of
// about 40 KB per Flate stage aside): what a chain costs besides its reader.
size_t ChainHeldBytes(const DecodeChain &chain);

// Decodes in whole through steps into out, at most cap bytes from each
// stage. An empty chain copies. faultStep (when given) names the failing step.
DecodeFault DecodeBytes(std::span<const DecodeStep> steps, std::string_view in, size_t cap, std::string &out,
                        size_t *faultStep = nullptr);

} // namespace zorare

#endif
