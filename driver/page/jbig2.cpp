// JBIG2 decoding through jbig2dec: the global segments first, then the
// page's, with an allocator that keeps the decoder's memory under a cap and
// a bound on how long it may work, counted in the messages it gives.

#include "jbig2.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "zorare.h"

extern "C" {
#include <jbig2.h>
}
// jbig2.h defines inline away for C compilers without it; C++ has it.
#undef inline

namespace zorare {

namespace {

// jbig2dec reports every step it takes (a symbol, a height class, a
// region); data that make it loop without end report without end. Beyond
// this many messages, plus some for every byte of data, it is stopped.
constexpr uint64_t Jbig2BaseMessages = 2000000;
constexpr uint64_t Jbig2MessagesPerByte = 256;

// Every block jbig2dec allocates is linked into its session, so that the
// total is known and a stopped decoder's memory can all be freed.
struct Jbig2Block {
    Jbig2Block *prev;
    Jbig2Block *next;
    size_t size;
};
constexpr size_t Jbig2BlockHeader = (sizeof(Jbig2Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                    alignof(std::max_align_t);

struct Jbig2Session {
    Jbig2Allocator allocator; // first, so that jbig2dec's pointer is the session's
    Jbig2Block *blocks = nullptr;
    size_t used = 0;
    size_t cap = 0;
    // What the decoder said: its first fatal error, its warnings (data it
    // could not use), and how many messages in all.
    std::string fatal;
    int32_t warnings = 0;
    std::string firstWarning;
    uint64_t messages = 0;
    uint64_t messageLimit = 0;
    std::jmp_buf stop;

    ~Jbig2Session() {
        while (blocks) {
            Jbig2Block *next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
    }
};

Jbig2Session *SessionOf(Jbig2Allocator *allocator) { return reinterpret_cast<Jbig2Session *>(allocator); }

void *Jbig2Alloc(Jbig2Allocator *allocator, size_t size) {
    Jbig2Session *s = SessionOf(allocator);
    if (size > s->cap - s->used || size > SIZE_MAX - Jbig2BlockHeader) return nullptr;
    auto *block = static_cast<Jbig2Block *>(std::malloc(size + Jbig2BlockHeader));
    if (!block) return nullptr;
    *block = {nullptr, s->blocks, size};
    if (s->blocks) s->blocks->prev = block;
    s->blocks = block;
    s->used += size;
    return reinterpret_cast<unsigned char *>(block) + Jbig2BlockHeader;
}

Jbig2Block *BlockOf(void *p) {
    return reinterpret_cast<Jbig2Block *>(static_cast<unsigned char *>(p) - Jbig2BlockHeader);
}

void Jbig2Free(Jbig2Allocator *allocator, void *p) {
    if (!p) return;
    Jbig2Session *s = SessionOf(allocator);
    Jbig2Block *block = BlockOf(p);
    (block->prev ? block->prev->next : s->blocks) = block->next;
    if (block->next) block->next->prev = block->prev;
    s->used -= block->size;
    std::free(block);
}

void *Jbig2Realloc(Jbig2Allocator *allocator, void *p, size_t size) {
    if (!p) return Jbig2Alloc(allocator, size);
    void *fresh = Jbig2Alloc(allocator, size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, std::min(BlockOf(p)->size, size));
    Jbig2Free(allocator, p);
    return fresh;
}

void Jbig2Message(void *data, const char *message, Jbig2Severity severity, uint32_t) {
    auto *s = static_cast<Jbig2Session *>(data);
    if (!message) message = "";
    if (severity == JBIG2_SEVERITY_FATAL && s->fatal.empty()) s->fatal = message;
    if (severity == JBIG2_SEVERITY_WARNING && s->warnings++ == 0) s->firstWarning = message;
    // Nothing but jbig2dec's own frames lies between here and the session's
    // setjmp (Jbig2Guarded), so leaving by longjmp skips no destructor.
    if (++s->messages > s->messageLimit) std::longjmp(s->stop, 1);
}

// Runs one call into jbig2dec; false when the decoder was stopped, and its
// contexts may then not be used again (the session frees their memory).
template <typename Call> bool Jbig2Guarded(Jbig2Session &s, Call call) {
    if (setjmp(s.stop) != 0) return false;
    call();
    return true;
}

// Owners of the decoder's contexts, unless the decoder was stopped.
struct Jbig2Contexts {
    Jbig2GlobalCtx *global = nullptr;
    Jbig2Ctx *globalsPage = nullptr; // the context the globals are read into
    Jbig2Ctx *page = nullptr;
    Jbig2Image *image = nullptr;
    bool abandoned = false;
    ~Jbig2Contexts() {
        if (abandoned) return;
        if (image) jbig2_release_page(page, image);
        if (page) jbig2_ctx_free(page);
        if (globalsPage) jbig2_ctx_free(globalsPage);
        if (global) jbig2_global_ctx_free(global);
    }
};

const unsigned char *Jbig2Bytes(std::string_view s) { return reinterpret_cast<const unsigned char *>(s.data()); }

} // namespace

int32_t DecodeJbig2(std::string_view data, std::string_view globals, int32_t width, int32_t height, size_t cap,
                    BilevelImage &out, std::string &reason) {
    if (!BilevelAllocate(out, width, height, cap)) {
        reason = "its JBIG2 image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is larger than can be decoded";
        return ERR_BAD_FORMAT;
    }
    Jbig2Session session;
    session.allocator = {Jbig2Alloc, Jbig2Free, Jbig2Realloc};
    session.cap = cap;
    session.messageLimit = Jbig2BaseMessages + Jbig2MessagesPerByte * (uint64_t(data.size()) + globals.size());
    Jbig2Contexts contexts; // destroyed before the session, whose memory it frees
    auto failed = [&](const char *what) {
        reason = std::string("its JBIG2 data cannot be decoded (") +
                 (session.fatal.empty() ? what : session.fatal.c_str()) + ")";
        return ERR_BAD_FORMAT;
    };
    auto stopped = [&] {
        contexts.abandoned = true;
        reason = "its JBIG2 data keep the decoder working without end";
        return ERR_BAD_FORMAT;
    };
    int status = 0;

    if (!globals.empty()) {
        contexts.globalsPage = jbig2_ctx_new(&session.allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, Jbig2Message, &session);
        if (!contexts.globalsPage) return failed("no memory for the decoder");
        if (!Jbig2Guarded(session, [&] { status = jbig2_data_in(contexts.globalsPage, Jbig2Bytes(globals), globals.size()); }))
            return stopped();
        // The context becomes the global one, which frees it.
        contexts.global = jbig2_make_global_ctx(contexts.globalsPage);
        contexts.globalsPage = nullptr;
        if (status < 0 || !session.fatal.empty()) return failed("the /JBIG2Globals segments");
    }
    contexts.page = jbig2_ctx_new(&session.allocator, JBIG2_OPTIONS_EMBEDDED, contexts.global, Jbig2Message, &session);
    if (!contexts.page) return failed("no memory for the decoder");
    if (!Jbig2Guarded(session, [&] { status = jbig2_data_in(contexts.page, Jbig2Bytes(data), data.size()); }))
        return stopped();
    if (status < 0) return failed("the page's segments");
    // Embedded streams need not end their page: end it as its end segment would.
    if (!Jbig2Guarded(session, [&] {
            jbig2_complete_page(contexts.page);
            contexts.image = jbig2_page_out(contexts.page);
        }))
        return stopped();
    if (!contexts.image) return failed("no page in the data");

    const Jbig2Image &image = *contexts.image;
    size_t rows = std::min<size_t>(image.height, size_t(height));
    size_t copy = std::min<size_t>(size_t(out.stride), (size_t(image.width) + 7) / 8);
    int64_t valid = std::min<int64_t>(image.width, width);
    for (size_t y = 0; y < rows; ++y) {
        char *row = out.rows.data() + y * size_t(out.stride);
        std::memcpy(row, image.data + y * image.stride, copy);
        // Pixels past either width are white.
        if (valid < int64_t(copy) * 8) {
            size_t full = size_t(valid / 8);
            if (valid % 8) row[full++] &= char(0xFF00 >> (valid % 8));
            std::memset(row + full, 0, size_t(out.stride) - full);
        }
    }
    out.rowsDecoded = int32_t(rows);
    out.warnings = session.warnings;
    out.firstWarning = session.firstWarning;
    return 0;
}

} // namespace zorare
