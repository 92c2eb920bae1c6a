// Inside the decode layer: what a stage reads from (StageInput), the state
// each kind of stage keeps between pulls, and the pull of each kind. A pull
// gives up to count bytes: fewer only at the end of the data or before a
// failure; 0 only at the end; a negative status when nothing came.
#ifndef ZORARE_DECODE_STAGE_H
#define ZORARE_DECODE_STAGE_H

#include <zlib.h>

#include <array>
#include <variant>

#include "../lzw/lzw.h"
#include "decode.h"
#include "decrypt.h"

namespace zorare {

// The stored bytes are read through a buffer of this size, refilled with no
// more than the pull can use; a link between two stages holds as many.
constexpr int32_t DecodeBufferSize = 512;
// The input a Flate or LZW stage takes at once.
constexpr int32_t ChunkInputBytes = 64 * 1024;

// The decoded bytes of the stage below that the stage above has not taken.
struct StageLink {
    std::array<uint8_t, DecodeBufferSize> bytes;
    int32_t at = 0;
    int32_t end = 0;
    bool closed = false; // the stage above met its end marker: it takes no more
};

// What a stage reads during one pull: the chain's stored bytes (the bottom
// stage) through a buffer of the pull's own, whose unused read-ahead is given
// back at the end; or the bytes of the stage below through their link, which
// keeps what is not taken for the next pull.
class StageInput {
public:
    explicit StageInput(DecodeChain &chain);
    StageInput(DecodeChain &chain, size_t below, StageLink &link);

    bool Failed() const { return status_ < 0; }
    int32_t Status() const { return status_; }
    // The input is used up (or closed by End), or ends before what was asked.
    bool Ended() const { return ended_; }

    // The next byte; a refill reads ahead no more than ahead bytes. False
    // at the end of the input or after a failure.
    bool Next(uint8_t &c, int64_t ahead) {
        if (at_ == avail_ && !Refill(ahead)) return false;
        c = Buffer()[at_++];
        if (!link_) --*chain_.remaining;
        return true;
    }
    // Up to n bytes into dst: the buffered ones, then straight from the
    // input. Fewer than n only at the end or on failure.
    int32_t Take(uint8_t *dst, int32_t n);
    // The data end here (an end marker): what follows is not read, here or
    // below, and the stored bytes count as used up.
    void End();
    // At the end of a pull: read-ahead not used goes back to the stored bytes.
    void GiveBack();
    // Where the input stands, for GiveBackTo; -1 where it cannot go back.
    int64_t Here() const { return link_ ? -1 : int64_t(*chain_.remaining); }
    // Gives back, besides the unused read-ahead, what was consumed since
    // Here() gave mark: they count as unread again. False when the input
    // cannot (a link).
    bool GiveBackTo(int64_t mark);
    // After a failed read: the bytes consumed since mark count as unread
    // again (the next pull seeks to them). False when the input cannot.
    bool Rewind(int64_t mark) {
        if (link_ || mark < 0) return false;
        *chain_.remaining = int32_t(mark);
        at_ = avail_ = 0;
        return true;
    }

private:
    uint8_t *Buffer() { return link_ ? link_->bytes.data() : own_.data(); }
    bool Refill(int64_t ahead);
    int32_t ReadStored(uint8_t *dst, int32_t n);
    int32_t PullBelow(uint8_t *dst, int32_t n);
    void EndStored();

    DecodeChain &chain_;
    size_t below_ = 0;
    StageLink *link_ = nullptr;
    std::array<uint8_t, DecodeBufferSize> own_;
    int32_t at_ = 0, avail_ = 0; // of the buffer: own_, or the link's (written back by GiveBack)
    int32_t status_ = 0;
    bool ended_ = false;
    bool truncated_ = false; // the stored bytes ended before their count
};

struct HexState {
    int32_t first = -1; // the first digit of a pair whose second a failed read held back
};

struct A85State {
    uint32_t value = 0;    // the group being read
    int32_t digits = 0;    // its digits so far
    int64_t groupMark = 0; // where it began (StageInput::Here)
    uint8_t held[4] = {};  // bytes of a group that did not fit the pull
    int32_t heldCount = 0;
    int32_t heldAt = 0;
    int32_t failed = 0;    // corrupt data an input could not give back: every later pull fails
};

struct RunLengthState {
    uint32_t carryCount = 0; // bytes still owed of a run or literal
    bool carryIsRun = false; // a repeated byte, else literal bytes still in the input
    uint8_t carryByte = 0;
    uint8_t runLength = 0;   // a run's length byte whose byte a failed read held back
};

struct FlateState {
    FlateState() = default;
    FlateState(const FlateState &) = delete;
    FlateState &operator=(const FlateState &) = delete;
    ~FlateState();
    z_stream z{};
    bool begun = false;
    std::vector<uint8_t> input;
    bool inputEnded = false;
    bool finished = false;
    int32_t failed = 0;
    uint64_t produced = 0;
};

struct LzwStageState {
    LzwStageState() = default;
    LzwStageState(const LzwStageState &) = delete;
    LzwStageState &operator=(const LzwStageState &) = delete;
    ~LzwStageState();
    LzwState lzw{};
    std::vector<uint8_t> input;
    bool inputEnded = false;
    bool finished = false;
    int32_t failed = 0;
    uint64_t produced = 0;
};

struct PredictorState {
    Predictor p;
    bool png = false;
    size_t rowBytes = 0;   // bytes of a decoded row
    size_t pixelBytes = 1; // PNG: bytes of a pixel, at least 1
    // The row being gathered (a PNG row with its tag byte first), grown as
    // its bytes arrive, and the row before it, decoded.
    std::vector<uint8_t> row, previous;
    size_t have = 0;           // bytes of row gathered
    size_t previousLength = 0; // decoded bytes of previous (0 before the first row)
    size_t outAt = 0, outEnd = 0; // decoded bytes of row not yet given
    bool finished = false;
    int32_t failed = 0;
};

struct DecryptState {
    DecryptState() = default;
    DecryptState(const DecryptState &) = delete;
    DecryptState &operator=(const DecryptState &) = delete;
    Decipher cipher;
    // AES: ciphertext not decrypted yet (the last whole block, which may be
    // the padding, and the bytes after it), less than two blocks.
    uint8_t held[2 * AesBlockBytes] = {};
    size_t heldCount = 0;
    // The held bytes and those read after them, decrypted in place: what is
    // not given yet lies from plainAt to plainEnd.
    std::vector<uint8_t> buffer;
    size_t plainAt = 0, plainEnd = 0;
    bool finished = false; // the last block is out
};

struct RowsState {
    std::shared_ptr<const RowTransform> transform;
    std::vector<uint8_t> in, out;
    size_t have = 0;              // bytes of in gathered
    size_t outAt = 0, outEnd = 0; // bytes of out not yet given
    bool finished = false;
};

struct DecodeStage {
    StageKind kind = StageKind::Hex;
    uint64_t produced = 0; // bytes given in all
    int32_t failed = 0;    // over the chain's cap: every later pull fails
    StageLink link;        // the stage below's bytes (unused at the bottom)
    std::variant<HexState, A85State, RunLengthState, FlateState, LzwStageState, PredictorState, DecryptState,
                 RowsState>
        state;
};

// The pull of the stage at index (the bottom is 0).
int32_t PullStage(DecodeChain &chain, size_t index, uint8_t *dst, int32_t count);
bool StageFinished(const DecodeChain &chain, size_t index);

// The pulls of each kind (hex.cpp, a85.cpp, runlength.cpp, flate.cpp,
// lzw.cpp, predictor.cpp, decrypt.cpp, rows.cpp), and what each still owes
// without more input.
int32_t HexPull(HexState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t A85Pull(A85State &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t RunLengthPull(RunLengthState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t FlatePull(FlateState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t LzwPull(LzwStageState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t PredictorPull(PredictorState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t DecryptPull(DecryptState &s, StageInput &in, uint8_t *dst, int32_t count);
int32_t RowsPull(RowsState &s, StageInput &in, uint8_t *dst, int32_t count);

// Set-up of the stages that need it: 0 or ERR_NO_MEMORY.
int32_t FlateBegin(FlateState &s);
int32_t LzwBegin(LzwStageState &s, bool earlyChange);
void PredictorBegin(PredictorState &s, const Predictor &p);
int32_t DecryptBegin(DecryptState &s, const CipherKey *key);
int32_t RowsBegin(RowsState &s, const std::shared_ptr<const RowTransform> &transform);

} // namespace zorare

#endif
