/*
 * zidezezn.h - the host's TIFF and tag library: tag lists, tags and the
 * format-table operations through which file drivers describe what they write.
 *
 * Usable from C (C11) and C++. Every operation returns a 32-bit status, 0 on
 * success and negative on failure, unless it says otherwise.
 *
 * Behaviour that drivers rely on (decided here, kept stable):
 *  - A tag that never received a value holds 0 values: TagGetCount reports 0.
 *  - TagGetValues beyond the values held fails with TAGERR_RANGE and copies
 *    nothing; so does a negative index or count.
 *  - TagSetValues grows the array to index + count values; values between the
 *    old end and index read as 0. TagSetCount sizes the array (new values 0).
 *    No tag holds more than TAGLIB_MAX_VALUES values (TAGERR_RANGE beyond).
 *  - A missing tag or list (NULL) given to any call fails with TAGERR_MISSING
 *    and changes nothing; TagListFind(NULL, id) returns NULL.
 *  - TagListAdd makes the list the owner of the tag, also when it fails: a tag
 *    that cannot be added is destroyed, so callers never leak it.
 *  - SHORT, LONG and RATIONAL convert into each other on set and get: an
 *    integer becomes the rational v/1; a rational becomes numerator /
 *    denominator truncated (denominator 0 fails with TAGERR_VALUE); a value
 *    outside 0..65535 does not fit a SHORT and fails with TAGERR_VALUE. LONG
 *    values are 32 bits, passed as int32_t (the bits of TIFF's unsigned LONG).
 *    ASCII converts to nothing else (TAGERR_TYPE).
 *  - BYTE and UNDEFINED tags hold bytes as ASCII tags do (one byte per value,
 *    any byte, NUL included), and the three byte types convert into each
 *    other; none of them converts to a number (TAGERR_TYPE), and TagGetValue
 *    and TagSetValue refuse them as they refuse ASCII.
 *  - TagGetValue reads value 0; a tag without values fails with TAGERR_RANGE.
 *    On failure *valueOut is set to 0.
 *  - Value layouts for TagGetValues/TagSetValues: ASCII, BYTE and UNDEFINED one byte per value,
 *    SHORT uint16_t, LONG int32_t, RATIONAL two uint32_t (numerator first).
 *  - Flag TAGFLAG_IN_DOCUMENT (8): the tag's values lie in the document at the
 *    byte offset that the tag's scalar value gives; set it with TagSetFlags.
 *
 * Tag lists are not locked: one thread uses a list (and its tags) at a time.
 */
#ifndef ZIDEZEZN_H
#define ZIDEZEZN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZIDEZEZN_BUILD)
#define ZIDEZEZN_API __attribute__((visibility("default")))
#else
#define ZIDEZEZN_API
#endif

typedef struct Tag Tag;         /* one tag: id, field type, flags, values */
typedef struct TagList TagList; /* an ordered list that owns its tags */

/* TIFF field types */
#define TAGTYPE_BYTE 1
#define TAGTYPE_ASCII 2
#define TAGTYPE_SHORT 3
#define TAGTYPE_LONG 4
#define TAGTYPE_RATIONAL 5
#define TAGTYPE_UNDEFINED 7

/* Tag flags */
#define TAGFLAG_IN_DOCUMENT 8 /* values lie in the document at the tag's value */

/* Statuses of the tag library */
#define TAGERR_MISSING (-3001)   /* no tag or list given */
#define TAGERR_RANGE (-3002)     /* index or count outside the values held */
#define TAGERR_TYPE (-3003)      /* type code unknown or not convertible */
#define TAGERR_VALUE (-3004)     /* value does not fit the type */
#define TAGERR_NO_MEMORY (-3005) /* allocation failed */
#define TAGERR_PARAMETER (-3006) /* invalid argument */
#define TAGERR_NOT_FOUND (-3007) /* no such entry (format table) */

#define TAGLIB_MAX_VALUES (1 << 26)

/* The library's file version, "major.minor". */
ZIDEZEZN_API extern const char ZidezeznFileVersion[];

/* A new tag outside any list, holding count zero values (count is 0 as a rule); NULL on failure. */
ZIDEZEZN_API Tag *TagCreate(int32_t id, int32_t type, int32_t count);
/* Frees a tag that is in no list. */
ZIDEZEZN_API int32_t TagDestroy(Tag *tag);
/* The tag's flags. */
ZIDEZEZN_API int32_t TagGetFlags(Tag *tag, uint32_t *flagsOut);
/* Replaces the tag's flags. */
ZIDEZEZN_API int32_t TagSetFlags(Tag *tag, uint32_t flags);
/* The tag's id. */
ZIDEZEZN_API int32_t TagGetId(Tag *tag, int32_t *idOut);
/* The tag's field type. */
ZIDEZEZN_API int32_t TagGetType(Tag *tag, int32_t *typeOut);
/* Number of values held. */
ZIDEZEZN_API int32_t TagGetCount(Tag *tag, int32_t *countOut);
/* Copies count values from index on into out, converted to type. */
ZIDEZEZN_API int32_t TagGetValues(Tag *tag, int32_t index, int32_t type, int32_t count, void *out);
/* Value 0 as a 32-bit number. */
ZIDEZEZN_API int32_t TagGetValue(Tag *tag, int32_t *valueOut);
/* Sizes the value array to count values. */
ZIDEZEZN_API int32_t TagSetCount(Tag *tag, int32_t count);
/* Stores count values of type at index, growing the array to index + count. */
ZIDEZEZN_API int32_t TagSetValues(Tag *tag, int32_t index, int32_t type, int32_t count, const void *values);
/* Stores value as value 0 (integers; a RATIONAL tag gets value/1). */
ZIDEZEZN_API int32_t TagSetValue(Tag *tag, int32_t value);

/* A new empty list. */
ZIDEZEZN_API int32_t TagListCreate(TagList **listOut);
/* Frees the list and all its tags. */
ZIDEZEZN_API int32_t TagListDestroy(TagList *list);
/* The first tag with that id, or NULL. */
ZIDEZEZN_API Tag *TagListFind(TagList *list, int32_t id);
/* Appends the tag; the list owns it from now on (a tag that cannot be added is destroyed). */
ZIDEZEZN_API int32_t TagListAdd(TagList *list, Tag *tag);
/* Number of tags in the list. */
ZIDEZEZN_API int32_t TagListCount(TagList *list, int32_t *countOut);
/* The tag at position index (0 first), or NULL. */
ZIDEZEZN_API Tag *TagListGet(TagList *list, int32_t index);

/*
 * Format tables. A file driver describes the image types and compressions it
 * writes in a FormatCatalogue; the host counts and names the variants through
 * FormatTableCount and FormatTableName, and the driver's fill routine gives
 * the TIFF tag values of the variant the host picked.
 */
#define FORMAT_ROWS 8
#define FORMAT_COMPRESSIONS 8
#define FORMAT_VALUES_MAX 16

typedef struct FormatCompression {
    const char *name;    /* display name of the compression */
    int32_t compression; /* TIFF Compression value */
} FormatCompression;

typedef struct FormatRow {
    int32_t inUse;            /* 1 in every row in use */
    const char *typeName;     /* display name of the image type */
    int32_t typeCode;         /* the host's image type code */
    int32_t compressionCount; /* compressions in use (at most 8) */
    FormatCompression compressions[FORMAT_COMPRESSIONS];
} FormatRow;

typedef struct FormatCatalogue {
    int32_t header;       /* first header word */
    const char *names;    /* format name, NUL, file pattern, NUL */
    int32_t format;       /* the format identifier documents carry */
    int32_t word4;        /* fourth header word */
    int32_t word5;        /* fifth header word */
    int32_t rowCount;     /* image-type rows in use */
    FormatRow rows[FORMAT_ROWS];
} FormatCatalogue;

/* The variant a fill routine is asked to describe. */
typedef struct FormatVariant {
    const FormatCatalogue *table; /* the catalogue entry it comes from */
    const char *typeName;         /* its row's type name */
    int32_t row;                  /* row index, 0 first */
    int32_t column;               /* compression index in the row, 0 first */
    int32_t reserved;
    int32_t typeCode;    /* the row's image type code */
    int32_t compression; /* the TIFF Compression value */
} FormatVariant;

typedef struct FormatTagValue {
    int32_t tag;
    int32_t value;
} FormatTagValue;

/* Tag values describing one variant: count pairs. */
typedef struct FormatValues {
    int32_t count;
    FormatTagValue pairs[FORMAT_VALUES_MAX];
} FormatValues;

typedef int32_t (*FormatFillFn)(const FormatVariant *variant, int32_t hostArg, FormatValues *values);

/*
 * How the host picks a variant. The variants of a table are numbered from 0:
 * entry by entry, row by row (rows 0 to rowCount - 1 whose inUse is set, at
 * most FORMAT_ROWS), and within a row compression by compression (the first
 * compressionCount, at most FORMAT_COMPRESSIONS). The host asks
 * FormatTableCount for how many there are, then passes each number it wants
 * as c to FormatTableName. The arguments:
 *   a  the host's own value; FormatTableCount ignores it, FormatTableName
 *      hands it to the fill routine as hostArg;
 *   b  the host's own value; not read by either;
 *   c  the variant's number (FormatTableName only).
 * A driver passes a, b and c on unchanged.
 */

/* Counts the variants of the tableCount catalogue entries at table into
 * *countOut (16-bit, at most 0xFFFF; may be NULL; 0 on failure). Returns 0,
 * or TAGERR_PARAMETER for a NULL table or a negative tableCount. */
ZIDEZEZN_API int32_t FormatTableCount(int32_t a, int32_t b, uint16_t *countOut, int32_t tableCount,
                                      const FormatCatalogue *table);

/* Names variant c of the tableCount entries at table: writes "type name,
 * compression name" into nameOut (at most FORMAT_NAME_MAX bytes with the NUL,
 * cut there; may be NULL) and, when valuesOut and fill are given, calls
 * fill with the variant (its row's type code, that compression) and a to fill
 * valuesOut. Both outputs are emptied first (NUL name, count 0), so a failure
 * leaves them empty. Returns the fill routine's result (0 when it is not called),
 * TAGERR_NOT_FOUND for a c outside the variants, or TAGERR_PARAMETER for a
 * NULL table or a negative tableCount. */
#define FORMAT_NAME_MAX 80
ZIDEZEZN_API int32_t FormatTableName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut,
                                     int32_t tableCount, const FormatCatalogue *table, FormatFillFn fill);

#ifdef __cplusplus
}
#endif

#endif /* ZIDEZEZN_H */
