// Format tables of the tag library: counting and naming the variants (one per
// compression of each image-type row in use) that file drivers describe.

#include "zidezezn.h"

#include <cstdio>

namespace {

// Treats the tables' entries, rows and compressions as one sequence of variants numbered from 0.
// One exported function totals them; the other walks the same order to turn a number into a name
// and, through the caller's fill function, into values. Both take their row and compression counts
// from the same two helpers, so changing how one counts or orders variants without the other would
// shift the numbering.
int32_t RowsInUse(const FormatCatalogue &entry) {
    int32_t rows = entry.rowCount;
    if (rows < 0) rows = 0;
    return rows > FORMAT_ROWS ? FORMAT_ROWS : rows;
}

// A row not in use counts as 0 variants and so takes up no number.
int32_t CompressionsInUse(const FormatRow &row) {
    if (!row.inUse) return 0;
    int32_t n = row.compressionCount;
    if (n < 0) n = 0;
    return n > FORMAT_COMPRESSIONS ? FORMAT_COMPRESSIONS : n;
}

} // namespace

extern "C" {

ZIDEZEZN_API int32_t FormatTableCount(int32_t, int32_t, uint16_t *countOut, int32_t tableCount,
                                      const FormatCatalogue *table) {
    if (countOut) *countOut = 0;
    if (!table || tableCount < 0) return TAGERR_PARAMETER;
    uint32_t total = 0;
    for (int32_t e = 0; e < tableCount; ++e)
        for (int32_t r = 0; r < RowsInUse(table[e]); ++r) total += uint32_t(CompressionsInUse(table[e].rows[r]));
    // The total saturates: 70000 variants are reported as 65535, where a plain cast would wrap to
    // 4464.
    if (countOut) *countOut = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    return 0;
}

ZIDEZEZN_API int32_t FormatTableName(int32_t a, int32_t, int32_t c, char *nameOut, FormatValues *valuesOut,
                                     int32_t tableCount, const FormatCatalogue *table, FormatFillFn fill) {
    // Outputs start empty, so a failure never leaves a stale name or values.
    if (nameOut) *nameOut = '\0';
    if (valuesOut) valuesOut->count = 0;
    if (!table || tableCount < 0) return TAGERR_PARAMETER;
    if (c < 0) return TAGERR_NOT_FOUND;
    int32_t left = c;
    for (int32_t e = 0; e < tableCount; ++e) {
        for (int32_t r = 0; r < RowsInUse(table[e]); ++r) {
            const FormatRow &row = table[e].rows[r];
            int32_t n = CompressionsInUse(row);
            // left is the number relative to this row. With rows of 3 and 2 compressions, c = 4
            // skips the first row, leaves 1 and picks the second compression of the second row.
            if (left >= n) {
                left -= n;
                continue;
            }
            const FormatCompression &comp = row.compressions[left];
            if (nameOut)
                std::snprintf(nameOut, FORMAT_NAME_MAX, "%s, %s", row.typeName ? row.typeName : "",
                              comp.name ? comp.name : "");
            // A caller that wants only the name succeeds here.
            if (!valuesOut || !fill) return 0;
            FormatVariant variant{};
            variant.table = &table[e];
            variant.typeName = row.typeName;
            variant.row = r;
            variant.column = left;
            variant.typeCode = row.typeCode;
            variant.compression = comp.compression;
            return fill(&variant, a, valuesOut);
        }
    }
    return TAGERR_NOT_FOUND;
}

} // extern "C"
