// The tag library's format-table operations on catalogues other drivers
// might hand over: several entries, rows out of use, counts out of range,
// missing names, long names, and what reaches the fill routine.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zidezezn.h"

namespace {

// Builds small catalogues by hand and checks how FormatTableCount and FormatTableName walk them.
// Entry and Row make the tables, and Count and Name call the two operations with guarded outputs.
// RecordingFill stands in for a driver's fill routine and leaves what it received in lastFill,
// which the tests then compare. Because lastFill is shared, it has to be cleared before a call
// whose number of fills matters.
FormatCatalogue Entry(int32_t rowCount) {
    FormatCatalogue entry{};
    entry.header = 21;
    entry.names = "T\0*.t";
    entry.rowCount = rowCount;
    return entry;
}

FormatRow Row(const char *name, int32_t code, std::vector<FormatCompression> compressions) {
    FormatRow row{};
    row.inUse = 1;
    row.typeName = name;
    row.typeCode = code;
    // The count keeps the full size of the list even where the loop below stops copying at the
    // row's capacity.
    row.compressionCount = int32_t(compressions.size());
    for (size_t i = 0; i < compressions.size() && i < FORMAT_COMPRESSIONS; ++i) row.compressions[i] = compressions[i];
    return row;
}

// What the fill routine was called with.
struct FillCall {
    const FormatVariant *variant = nullptr;
    FormatVariant copy{};
    int32_t hostArg = 0;
    int calls = 0;
};
FillCall lastFill;

int32_t RecordingFill(const FormatVariant *variant, int32_t hostArg, FormatValues *values) {
    lastFill.variant = variant;
    // The tests look at the variant after the call has returned, so they use this copy and not the
    // pointer.
    lastFill.copy = *variant;
    lastFill.hostArg = hostArg;
    ++lastFill.calls;
    values->count = 1;
    values->pairs[0] = {259, variant->compression};
    // A host argument of 666 asks for a failure, so a test can see whether the result is passed
    // on.
    return hostArg == 666 ? -42 : 0;
}

uint16_t Count(const FormatCatalogue *table, int32_t entries) {
    // The start value is one no table here can produce, so a count that was never written shows
    // up.
    uint16_t count = 0xBEEF;
    EXPECT_EQ(FormatTableCount(0, 0, &count, entries, table), 0);
    return count;
}

struct Named {
    int32_t status;
    std::string name;
};

Named Name(const FormatCatalogue *table, int32_t entries, int32_t c, int32_t a = 0) {
    // Eight bytes more than the limit act as a guard: seven must still be Z after the call, and
    // the last ends the string.
    char name[FORMAT_NAME_MAX + 8];
    std::memset(name, 'Z', sizeof name);
    name[sizeof name - 1] = '\0';
    FormatValues values{};
    lastFill = {};
    int32_t status = FormatTableName(a, 12345, c, name, &values, entries, table, RecordingFill);
    EXPECT_EQ(std::string(name + FORMAT_NAME_MAX, 7), "ZZZZZZZ") << "wrote past the name's limit";
    return {status, name};
}

TEST(FormatTable, VariantsAreCountedAndNamedRowByRowAcrossEntries) {
    FormatCatalogue table[2] = {Entry(2), Entry(1)};
    table[0].rows[0] = Row("A", 10, {{"a1", 4}, {"a2", 3}});
    table[0].rows[1] = Row("B", 20, {{"b1", 5}});
    table[1].rows[0] = Row("C", 30, {{"c1", 6}, {"c2", 7}});
    // Two and one variants in the first entry and two in the second make 5; with one entry passed,
    // the second must not be looked at.
    EXPECT_EQ(Count(table, 2), 5);
    EXPECT_EQ(Count(table, 1), 3);

    const struct {
        const char *name;
        int32_t entry, row, column, code, compression;
    } expected[] = {
        {"A, a1", 0, 0, 0, 10, 4}, {"A, a2", 0, 0, 1, 10, 3}, {"B, b1", 0, 1, 0, 20, 5},
        {"C, c1", 1, 0, 0, 30, 6}, {"C, c2", 1, 0, 1, 30, 7},
    };
    // Numbering runs on across entries: 3 passes a1, a2 and b1 and lands on the first column of
    // the second entry, whose row starts again at 0.
    for (int32_t c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const auto &e = expected[c];
        Named got = Name(table, 2, c, 1000 + c);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.name, e.name);
        ASSERT_EQ(lastFill.calls, 1);
        EXPECT_EQ(lastFill.hostArg, 1000 + c) << "a is the fill routine's host argument";
        EXPECT_EQ(lastFill.copy.table, &table[e.entry]);
        EXPECT_EQ(lastFill.copy.row, e.row);
        EXPECT_EQ(lastFill.copy.column, e.column);
        EXPECT_EQ(lastFill.copy.typeCode, e.code);
        EXPECT_EQ(lastFill.copy.compression, e.compression);
        EXPECT_STREQ(lastFill.copy.typeName, e.name[0] == 'A' ? "A" : e.name[0] == 'B' ? "B" : "C");
    }
}

TEST(FormatTable, RowsAndCompressionsOutsideTheirCountsAreNotVariants) {
    FormatCatalogue t = Entry(3);
    t.rows[0] = Row("A", 1, {{"a1", 4}});
    t.rows[1] = Row("Off", 2, {{"o1", 4}});
    t.rows[1].inUse = 0; // a row out of use within the count
    t.rows[2] = Row("B", 3, {{"b1", 5}, {"b2", 6}});
    t.rows[2].compressionCount = 1; // b2 lies beyond the count
    t.rows[3] = Row("Past", 4, {{"p1", 4}}); // beyond rowCount
    // Only a1 and b1 remain, and their numbers close up: B is variant 1 although a disabled row
    // lies between.
    EXPECT_EQ(Count(&t, 1), 2);
    EXPECT_EQ(Name(&t, 1, 0).name, "A, a1");
    EXPECT_EQ(Name(&t, 1, 1).name, "B, b1");
    EXPECT_EQ(Name(&t, 1, 2).status, TAGERR_NOT_FOUND);
}

TEST(FormatTable, CountsOutOfRangeAreClamped) {
    FormatCatalogue t = Entry(1000); // more rows than the entry holds
    for (int r = 0; r < FORMAT_ROWS; ++r) t.rows[r] = Row("R", r, {{"x", 1}});
    t.rows[0].compressionCount = 1000; // more compressions than a row holds
    t.rows[1].compressionCount = -5;
    // Row 0 is held to its capacity, row 1 with its negative count gives none, and the other rows
    // give one each.
    EXPECT_EQ(Count(&t, 1), FORMAT_COMPRESSIONS + 0 + (FORMAT_ROWS - 2));
    t.rowCount = -1;
    EXPECT_EQ(Count(&t, 1), 0);
    EXPECT_EQ(Name(&t, 1, 0).status, TAGERR_NOT_FOUND);
}

TEST(FormatTable, NamesMissingOrTooLong) {
    const std::string longName(200, 'L');
    FormatCatalogue t = Entry(2);
    t.rows[0] = Row(nullptr, 1, {{nullptr, 4}});
    t.rows[1] = Row(longName.c_str(), 2, {{"c", 4}});
    // Missing names count as empty, which leaves just the separator.
    EXPECT_EQ(Name(&t, 1, 0).name, ", ");
    Named got = Name(&t, 1, 1);
    EXPECT_EQ(got.status, 0);
    // The row's name alone fills the buffer, so the separator and compression name are lost and
    // the last byte is kept for the terminator.
    EXPECT_EQ(got.name, std::string(FORMAT_NAME_MAX - 1, 'L'));
}

TEST(FormatTable, FillResultAndLeftOutOutputs) {
    FormatCatalogue t = Entry(1);
    t.rows[0] = Row("A", 1, {{"a1", 4}});
    EXPECT_EQ(Name(&t, 1, 0, 666).status, -42) << "the fill routine's result is returned";

    lastFill = {};
    FormatValues values{};
    EXPECT_EQ(FormatTableName(0, 0, 0, nullptr, &values, 1, &t, RecordingFill), 0);
    EXPECT_EQ(lastFill.calls, 1);
    EXPECT_EQ(values.count, 1);
    lastFill = {};
    char name[FORMAT_NAME_MAX];
    EXPECT_EQ(FormatTableName(0, 0, 0, name, nullptr, 1, &t, RecordingFill), 0);
    EXPECT_STREQ(name, "A, a1");
    EXPECT_EQ(lastFill.calls, 0) << "nothing to fill";
    EXPECT_EQ(FormatTableCount(0, 0, nullptr, 1, &t), 0);
}

TEST(FormatTable, BadArgumentsAndUnknownVariants) {
    FormatCatalogue t = Entry(1);
    t.rows[0] = Row("A", 1, {{"a1", 4}});
    uint16_t count = 7;
    EXPECT_EQ(FormatTableCount(0, 0, &count, 1, nullptr), TAGERR_PARAMETER);
    // The count is cleared even when the call is refused, so the old 7 must not survive.
    EXPECT_EQ(count, 0);
    count = 7;
    EXPECT_EQ(FormatTableCount(0, 0, &count, -1, &t), TAGERR_PARAMETER);
    EXPECT_EQ(count, 0);
    // No entries is a valid, empty catalogue; a negative number is an error.
    EXPECT_EQ(Count(&t, 0), 0);
    // The table has one variant, so 1 is the first number past its end.
    for (int32_t c : {1, -1, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(c);
        char name[FORMAT_NAME_MAX] = "stale";
        FormatValues values{};
        values.count = 5;
        lastFill = {};
        EXPECT_EQ(FormatTableName(0, 0, c, name, &values, 1, &t, RecordingFill), TAGERR_NOT_FOUND);
        EXPECT_STREQ(name, "") << "no stale name for a variant that does not exist";
        EXPECT_EQ(values.count, 0);
        EXPECT_EQ(lastFill.calls, 0);
    }
    char name[FORMAT_NAME_MAX] = "stale";
    EXPECT_EQ(FormatTableName(0, 0, 0, name, nullptr, 1, nullptr, RecordingFill), TAGERR_PARAMETER);
}

} // namespace
