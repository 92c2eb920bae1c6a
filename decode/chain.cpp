// Chains of stages: what a stage reads from (the stored bytes or the stage
// below), the pull that runs a stage, setting a chain up and starting it
// again, and the whole-buffer decode of the object layer.

#include <algorithm>
#include <cstring>
#include <new>

#include "stage.h"
#include "zorare.h"

namespace zorare {

StageInput::StageInput(DecodeChain &chain) : chain_(chain) {}

// Takes up the unread part of the buffer where the last pull's GiveBack left it in the link.
StageInput::StageInput(DecodeChain &chain, size_t below, StageLink &link)
    : chain_(chain), below_(below), link_(&link), at_(link.at), avail_(link.end) {}

// Uses up the buffer first, then reads straight into dst without passing through the buffer. Fewer
// than n bytes mean the end of the input or a failure, which Failed() tells apart.
int32_t StageInput::Take(uint8_t *dst, int32_t n) {
    int32_t got = std::min(n, avail_ - at_);
    if (got > 0) {
        std::memcpy(dst, Buffer() + at_, size_t(got));
        at_ += got;
        // Only stored bytes are counted in remaining, and only when consumed, not when read into
        // the buffer.
        if (!link_) *chain_.remaining -= got;
    }
    if (got == n || ended_ || Failed()) return got;
    if (link_) {
        while (got < n && !link_->closed) {
            int32_t r = PullBelow(dst + got, n - got);
            if (r <= 0) break;
            got += r;
        }
        if (link_->closed) ended_ = true;
        return got;
    }
    if (truncated_ || *chain_.remaining <= 0) {
        EndStored();
        return got;
    }
    // Never asks for more than remaining, so bytes that follow the stored data are not touched.
    int32_t want = std::min(n - got, *chain_.remaining);
    int32_t arrived = ReadStored(dst + got, want);
    *chain_.remaining -= arrived;
    got += arrived;
    // When the request was filled exactly, the end is left for the next call to find.
    if (!Failed() && (truncated_ || *chain_.remaining <= 0) && got < n) EndStored();
    return got;
}

// Called by a decoder that has met its own end marker, whatever input still follows it.
void StageInput::End() {
    if (!link_) return EndStored();
    // Nothing below is read any more: the stored bytes count as used up.
    link_->closed = true;
    at_ = avail_ = 0;
    ended_ = true;
    *chain_.remaining = 0;
}

// The next pull builds a new StageInput, so stored bytes read ahead must go back to the reader:
// with 512 read and 500 used, the reader moves by -12. remaining needs no change, as it never
// counted those 12 as consumed.
void StageInput::GiveBack() {
    if (link_) {
        link_->at = at_;
        link_->end = avail_;
        return;
    }
    int32_t unused = avail_ - at_;
    if (unused > 0 && !Failed()) chain_.reader.move(chain_.reader.context, -unused);
    at_ = avail_ = 0;
}

// Goes back to an earlier value of remaining, which counts down, so mark - remaining is what was
// consumed since. With mark 100, remaining 97 and 10 bytes unread in the buffer, the reader moves
// by -13 and remaining is 100 again. Output of a stage below cannot be taken back, hence false for
// a linked input.
bool StageInput::GiveBackTo(int64_t mark) {
    if (link_ || mark < 0) return false;
    int32_t consumed = int32_t(mark - *chain_.remaining);
    if (consumed <= 0) {
        GiveBack();
        return true;
    }
    *chain_.remaining = int32_t(mark);
    int32_t unused = avail_ - at_;
    if (!Failed()) chain_.reader.move(chain_.reader.context, -(unused + consumed));
    at_ = avail_ = 0;
    return true;
}

bool StageInput::Refill(int64_t ahead) {
    at_ = avail_ = 0;
    if (ended_ || Failed()) return false;
    if (link_) {
        if (link_->closed) {
            ended_ = true;
            return false;
        }
        // At least 1, because PullStage answers a count of 0 with 0, which would be taken for the
        // end of the data.
        int32_t r = PullBelow(Buffer(), int32_t(std::clamp<int64_t>(ahead, 1, DecodeBufferSize)));
        if (r <= 0) return false;
        avail_ = r;
        return true;
    }
    if (truncated_ || *chain_.remaining <= 0) {
        EndStored();
        return false;
    }
    // remaining is above 0 here, so the lower bound of the clamp cannot exceed the upper one.
    int32_t n = int32_t(std::clamp<int64_t>(ahead, 1, std::min<int64_t>(*chain_.remaining, DecodeBufferSize)));
    avail_ = ReadStored(Buffer(), n);
    if (avail_ > 0) return true;
    if (!Failed()) EndStored();
    return false;
}

// One read of the stored bytes; the bytes that arrived. A short read means
// the stored bytes end early; a failing read sets the status.
int32_t StageInput::ReadStored(uint8_t *dst, int32_t n) {
    // Once a read has failed, further attempts within the same ChainPull report that failure
    // without calling the reader again. ChainPull clears it, so a later pull does try again.
    if (chain_.readFailure) {
        status_ = chain_.readFailure;
        return 0;
    }
    int32_t arrived = 0;
    int32_t result = chain_.reader.read(chain_.reader.context, dst, n, &arrived);
    // The reader need not set arrived on a full read, so n is returned instead.
    if (result == 0) return n;
    if (result != ERR_SHORT_READ) {
        status_ = chain_.readFailure = result;
        return 0;
    }
    truncated_ = true;
    return arrived > 0 && arrived <= n ? arrived : 0;
}

// The stage below's bytes: a failure is this input's, and 0 its end.
int32_t StageInput::PullBelow(uint8_t *dst, int32_t n) {
    int32_t r = PullStage(chain_, below_, dst, n);
    if (r < 0) {
        status_ = r;
        return 0;
    }
    if (r == 0) ended_ = true;
    return r;
}

void StageInput::EndStored() {
    ended_ = true;
    *chain_.remaining = 0;
}

// Runs one stage once. The decoder may call back into this function for index - 1 through its
// input, so the stages below are run as often as it needs bytes.
int32_t PullStage(DecodeChain &chain, size_t index, uint8_t *dst, int32_t count) {
    DecodeStage &stage = *chain.stages[index];
    if (stage.failed) return stage.failed;
    if (count <= 0) return 0;
    // Stage 0 reads the stored bytes; each later stage reads the one before it through its own
    // link.
    StageInput in = index == 0 ? StageInput(chain) : StageInput(chain, index - 1, stage.link);
    int32_t r = 0;
    switch (stage.kind) {
    case StageKind::Hex: r = HexPull(std::get<HexState>(stage.state), in, dst, count); break;
    case StageKind::A85: r = A85Pull(std::get<A85State>(stage.state), in, dst, count); break;
    case StageKind::RunLength: r = RunLengthPull(std::get<RunLengthState>(stage.state), in, dst, count); break;
    case StageKind::Flate: r = FlatePull(std::get<FlateState>(stage.state), in, dst, count); break;
    case StageKind::Lzw: r = LzwPull(std::get<LzwStageState>(stage.state), in, dst, count); break;
    case StageKind::Predictor: r = PredictorPull(std::get<PredictorState>(stage.state), in, dst, count); break;
    case StageKind::Decrypt: r = DecryptPull(std::get<DecryptState>(stage.state), in, dst, count); break;
    case StageKind::Rows: r = RowsPull(std::get<RowsState>(stage.state), in, dst, count); break;
    }
    // Must come before the error return: otherwise the bytes read ahead would be lost to the next
    // pull.
    in.GiveBack();
    // A stage below returns before the one above it, so it records its fault first, and the stages
    // above find fault already set and leave it. Failures with another status, such as a failed
    // read, set no fault.
    if (r < 0) {
        // The innermost stage that found the data corrupt is the one named.
        if (r == ERR_BAD_FORMAT && chain.fault == DecodeFault::None) {
            chain.fault = DecodeFault::Corrupt;
            chain.faultStep = index;
        }
        return r;
    }
    stage.produced += uint64_t(r);
    // Decryption gives no more than the stored bytes it reads, which the
    // reader bounds: the cap is for what the filters make of them.
    if (chain.stageCap > 0 && stage.kind != StageKind::Decrypt && stage.produced > chain.stageCap) {
        stage.failed = ERR_BAD_FORMAT;
        chain.fault = DecodeFault::TooLarge;
        chain.faultStep = index;
        return stage.failed;
    }
    return r;
}

// Tells without decoding whether a stage has nothing more to give. False does not promise more
// bytes: a line end left after ASCII85 data keeps remaining above 0, although the next pull gives
// 0.
bool StageFinished(const DecodeChain &chain, size_t index) {
    const DecodeStage &stage = *chain.stages[index];
    if (stage.failed) return false;
    // A linked input is done when it was closed, or when its buffer is empty and the stage below
    // is itself finished.
    bool inputDone = index == 0 ? *chain.remaining <= 0
                                : stage.link.closed ||
                                      (stage.link.at == stage.link.end && StageFinished(chain, index - 1));
    switch (stage.kind) {
    case StageKind::Hex: return inputDone;
    case StageKind::A85: {
        const A85State &s = std::get<A85State>(stage.state);
        return s.heldCount == 0 && s.failed == 0 && inputDone;
    }
    case StageKind::RunLength: {
        const RunLengthState &s = std::get<RunLengthState>(stage.state);
        // Only a carried run counts as output still owed; any other carry does not keep the stage
        // open once the input is done.
        return !(s.carryIsRun && s.carryCount > 0) && inputDone;
    }
    case StageKind::Flate: {
        // Flate and LZW go by their own finished flag, since they also hold input in a buffer of
        // their own and an empty input alone proves nothing.
        const FlateState &s = std::get<FlateState>(stage.state);
        return s.finished && s.failed == 0;
    }
    case StageKind::Lzw: {
        const LzwStageState &s = std::get<LzwStageState>(stage.state);
        return s.finished && s.failed == 0;
    }
    case StageKind::Predictor: {
        const PredictorState &s = std::get<PredictorState>(stage.state);
        return s.finished && s.failed == 0 && s.outAt == s.outEnd;
    }
    case StageKind::Decrypt: {
        const DecryptState &s = std::get<DecryptState>(stage.state);
        // With AES, used-up input is not enough: the stage must have marked itself finished. For
        // the other methods it is enough that the input is done and no decrypted bytes wait.
        bool blocks = s.cipher.method == CryptMethod::Aes128 || s.cipher.method == CryptMethod::Aes256;
        return s.plainAt == s.plainEnd && (blocks ? s.finished : inputDone);
    }
    case StageKind::Rows: {
        const RowsState &s = std::get<RowsState>(stage.state);
        return s.finished && s.outAt == s.outEnd;
    }
    }
    return false;
}

DecodeChain::DecodeChain() = default;
// Defined here, where DecodeStage is a complete type, as destroying the owned stages requires.
DecodeChain::~DecodeChain() = default;

// Copies the steps but keeps only the pointer to remaining and the reader with its context, so
// both must outlive the chain. The first step reads the stored bytes; the last gives the output.
int32_t ChainStart(DecodeChain &chain, std::span<const DecodeStep> steps, StoredReader reader, int32_t *remaining,
                   uint64_t stageCap) {
    chain.steps.assign(steps.begin(), steps.end());
    chain.reader = reader;
    chain.remaining = remaining;
    chain.stageCap = stageCap;
    return ChainRestart(chain);
}

// Builds all stages afresh from the kept steps. It touches neither remaining nor the reader's
// position, so a caller that wants to decode from the start must set both back first.
int32_t ChainRestart(DecodeChain &chain) {
    chain.stages.clear();
    chain.fault = DecodeFault::None;
    chain.faultStep = 0;
    chain.readFailure = 0;
    for (const DecodeStep &step : chain.steps) {
        auto stage = std::make_unique<DecodeStage>();
        stage->kind = step.kind;
        int32_t status = 0;
        // Each case puts in the state that belongs to the kind; PullStage and StageFinished fetch
        // it by kind, and std::get would throw on a mismatch.
        switch (step.kind) {
        case StageKind::Hex: stage->state.emplace<HexState>(); break;
        case StageKind::A85: stage->state.emplace<A85State>(); break;
        case StageKind::RunLength: stage->state.emplace<RunLengthState>(); break;
        case StageKind::Flate: status = FlateBegin(stage->state.emplace<FlateState>()); break;
        case StageKind::Lzw: status = LzwBegin(stage->state.emplace<LzwStageState>(), step.earlyChange); break;
        case StageKind::Predictor: PredictorBegin(stage->state.emplace<PredictorState>(), step.predictor); break;
        case StageKind::Decrypt: status = DecryptBegin(stage->state.emplace<DecryptState>(), step.cipher.get()); break;
        case StageKind::Rows: status = RowsBegin(stage->state.emplace<RowsState>(), step.rows); break;
        }
        // No half-built chain is left behind. The caller must check the status, since pulling an
        // empty chain returns 0, just like the end of the data.
        if (status != 0) {
            chain.stages.clear();
            return status;
        }
        chain.stages.push_back(std::move(stage));
    }
    return 0;
}

int32_t ChainPull(DecodeChain &chain, uint8_t *dst, int32_t count) {
    if (chain.stages.empty()) return 0;
    chain.readFailure = 0;
    return PullStage(chain, chain.stages.size() - 1, dst, count);
}

bool ChainFinished(const DecodeChain &chain) {
    return chain.stages.empty() || StageFinished(chain, chain.stages.size() - 1);
}

// Counts capacities rather than sizes, as that is the memory really held, and the LZW work area
// only once its tables exist.
size_t ChainHeldBytes(const DecodeChain &chain) {
    size_t held = 0;
    for (const auto &stage : chain.stages) {
        held += sizeof(DecodeStage);
        if (const auto *flate = std::get_if<FlateState>(&stage->state)) held += flate->input.capacity();
        if (const auto *lzw = std::get_if<LzwStageState>(&stage->state))
            held += lzw->input.capacity() + (lzw->lzw.tables ? LzwWorkAreaBytes : 0);
        if (const auto *predictor = std::get_if<PredictorState>(&stage->state))
            held += predictor->row.capacity() + predictor->previous.capacity();
        if (const auto *decrypt = std::get_if<DecryptState>(&stage->state)) held += decrypt->buffer.capacity();
        if (const auto *rows = std::get_if<RowsState>(&stage->state)) held += rows->in.capacity() + rows->out.capacity();
    }
    return held;
}

namespace {

// Sets arrived only on a short read: with 100 bytes, at 90 and n 20, it copies 10, sets arrived to
// 10 and returns ERR_SHORT_READ.
int32_t MemoryRead(void *context, uint8_t *dst, int32_t n, int32_t *arrived) {
    auto &memory = *static_cast<MemoryStored *>(context);
    size_t left = memory.size - std::min(memory.at, memory.size);
    size_t got = std::min(size_t(n), left);
    if (got > 0) std::memcpy(dst, memory.data + memory.at, got);
    memory.at += got;
    if (got == size_t(n)) return 0;
    *arrived = int32_t(got);
    return ERR_SHORT_READ;
}

void MemoryMove(void *context, int32_t delta) {
    auto &memory = *static_cast<MemoryStored *>(context);
    // Worked out in signed 64-bit arithmetic, so that a step back past the start stops at 0
    // instead of wrapping round.
    int64_t at = std::clamp<int64_t>(int64_t(memory.at) + delta, 0, int64_t(memory.size));
    memory.at = size_t(at);
}

} // namespace

// The reader keeps a pointer to memory, position included, so memory must outlive it.
StoredReader MemoryReader(MemoryStored &memory) { return {&memory, MemoryRead, MemoryMove}; }

DecodeFault DecodeBytes(std::span<const DecodeStep> steps, std::string_view in, size_t cap, std::string &out,
                        size_t *faultStep) {
    out.clear();
    // The chain counts its stored bytes in an int32_t, so larger input is refused. Without steps
    // the input is the output, and the cap applies to it directly.
    if (steps.empty() || in.size() > size_t(INT32_MAX)) {
        if (in.size() > cap || in.size() > size_t(INT32_MAX)) return DecodeFault::TooLarge;
        out.assign(in);
        return DecodeFault::None;
    }
    MemoryStored memory{reinterpret_cast<const uint8_t *>(in.data()), in.size(), 0};
    int32_t remaining = int32_t(in.size());
    DecodeChain chain;
    // A chain that cannot be set up is reported as an exception, not as a fault of the data.
    if (ChainStart(chain, steps, MemoryReader(memory), &remaining, cap) != 0) throw std::bad_alloc();
    std::array<uint8_t, 64 * 1024> piece;
    for (;;) {
        int32_t r = ChainPull(chain, piece.data(), int32_t(piece.size()));
        if (r < 0) {
            // On a fault no partial output is left in out. faultStep is written only here, so
            // after success or the early size check it keeps the caller's value.
            out.clear();
            if (faultStep) *faultStep = chain.faultStep;
            return chain.fault == DecodeFault::None ? DecodeFault::Corrupt : chain.fault;
        }
        if (r == 0) break;
        out.append(reinterpret_cast<const char *>(piece.data()), size_t(r));
    }
    return DecodeFault::None;
}

} // namespace zorare
