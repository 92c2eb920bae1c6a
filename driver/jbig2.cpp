// JBIG2 decoding through jbig2dec: the global segments first, then the
// page's, with an allocator that keeps the decoder's memory under a cap.

#include "jbig2.h"

#include <algorithm>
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

// Every block carries its size in front of it, so that the total can be kept.
constexpr size_t Jbig2BlockHeader = alignof(std::max_align_t);

struct Jbig2Budget {
    Jbig2Allocator allocator; // first, so that jbig2dec's pointer is the budget's
    size_t used = 0;
    size_t cap = 0;
};

void *Jbig2Alloc(Jbig2Allocator *allocator, size_t size) {
    auto *budget = reinterpret_cast<Jbig2Budget *>(allocator);
    if (size > budget->cap - budget->used || size > SIZE_MAX - Jbig2BlockHeader) return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + Jbig2BlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + Jbig2BlockHeader;
}

void Jbig2Free(Jbig2Allocator *allocator, void *p) {
    if (!p) return;
    auto *budget = reinterpret_cast<Jbig2Budget *>(allocator);
    unsigned char *block = static_cast<unsigned char *>(p) - Jbig2BlockHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void *Jbig2Realloc(Jbig2Allocator *allocator, void *p, size_t size) {
    if (!p) return Jbig2Alloc(allocator, size);
    unsigned char *block = static_cast<unsigned char *>(p) - Jbig2BlockHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    void *fresh = Jbig2Alloc(allocator, size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, std::min(old, size));
    Jbig2Free(allocator, p);
    return fresh;
}

// The first fatal error the decoder reports, and its warnings: data it could
// not use (a symbol it does not have, a region it could not decode).
struct Jbig2Report {
    std::string fatal;
    int warnings = 0;
    std::string firstWarning;
};

void Jbig2Error(void *data, const char *message, Jbig2Severity severity, uint32_t) {
    auto *report = static_cast<Jbig2Report *>(data);
    if (!message) message = "";
    if (severity == JBIG2_SEVERITY_FATAL && report->fatal.empty()) report->fatal = message;
    if (severity == JBIG2_SEVERITY_WARNING && report->warnings++ == 0) report->firstWarning = message;
}

// Owners of the decoder's contexts.
struct Jbig2Contexts {
    Jbig2GlobalCtx *global = nullptr;
    Jbig2Ctx *page = nullptr;
    Jbig2Image *image = nullptr;
    ~Jbig2Contexts() {
        if (image) jbig2_release_page(page, image);
        if (page) jbig2_ctx_free(page);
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
    Jbig2Budget budget;
    budget.allocator = {Jbig2Alloc, Jbig2Free, Jbig2Realloc};
    budget.cap = cap;
    Jbig2Report report;
    Jbig2Contexts contexts;
    auto failed = [&](const char *what) {
        reason = std::string("its JBIG2 data cannot be decoded (") +
                 (report.fatal.empty() ? what : report.fatal.c_str()) + ")";
        return ERR_BAD_FORMAT;
    };

    if (!globals.empty()) {
        Jbig2Ctx *ctx = jbig2_ctx_new(&budget.allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, Jbig2Error, &report);
        if (!ctx) return failed("no memory for the decoder");
        // The context becomes the global one, which frees it.
        int status = jbig2_data_in(ctx, Jbig2Bytes(globals), globals.size());
        contexts.global = jbig2_make_global_ctx(ctx);
        if (status < 0 || !report.fatal.empty()) return failed("the /JBIG2Globals segments");
    }
    contexts.page = jbig2_ctx_new(&budget.allocator, JBIG2_OPTIONS_EMBEDDED, contexts.global, Jbig2Error, &report);
    if (!contexts.page) return failed("no memory for the decoder");
    if (jbig2_data_in(contexts.page, Jbig2Bytes(data), data.size()) < 0) return failed("the page's segments");
    // Embedded streams need not end their page: end it as its end segment would.
    jbig2_complete_page(contexts.page);
    contexts.image = jbig2_page_out(contexts.page);
    if (!contexts.image) return failed("no page in the data");

    const Jbig2Image &image = *contexts.image;
    size_t rows = std::min<size_t>(image.height, size_t(height));
    size_t copy = std::min<size_t>(size_t(out.stride), (size_t(image.width) + 7) / 8);
    for (size_t y = 0; y < rows; ++y) {
        char *row = out.rows.data() + y * size_t(out.stride);
        std::memcpy(row, image.data + y * image.stride, copy);
        // Pixels past either width are white.
        int64_t valid = std::min<int64_t>(image.width, width);
        if (valid < int64_t(copy) * 8) {
            size_t full = size_t(valid / 8);
            if (valid % 8) row[full++] &= char(0xFF00 >> (valid % 8));
            std::memset(row + full, 0, size_t(out.stride) - full);
        }
    }
    out.rowsDecoded = int32_t(rows);
    out.warnings = report.warnings;
    out.firstWarning = report.firstWarning;
    return 0;
}

} // namespace zorare
