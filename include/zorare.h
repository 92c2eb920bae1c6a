/*
 * zorare.h - the PDF file driver ZORARE.TMJ: statuses, document tag ids, the
 * replaceable I/O table, the operation table and the exported functions.
 *
 * A host loads the module with dlopen, finds TamIFSetup with dlsym and calls
 * the driver through the DriverOps table it fills. Usable from C and C++.
 */
#ifndef ZORARE_H
#define ZORARE_H

#include <errno.h>
#include <stdint.h>

#include "zidezezn.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZORARE_BUILD)
#define ZORARE_API __attribute__((visibility("default")))
#else
#define ZORARE_API
#endif

/* The header's few rules as functions, constant expressions in C++. */
#ifdef __cplusplus
#define ZORARE_INLINE constexpr
#else
#define ZORARE_INLINE static inline
#endif

typedef struct PdfHandle PdfHandle; /* one driver instance, at most one open document */
typedef struct PdfPage PdfPage;     /* one open page of a document */

/* Statuses of the driver (0 is success). */
#define ERR_NO_PAGE (-4401)       /* page number outside 1 to the page count */
#define ERR_SHORT_READ (-4415)    /* fewer bytes read than asked */
#define ERR_BAD_FORMAT (-4453)    /* document structure not recognised, or refused */
/* ERR_BAD_FORMAT is also what ZorArePageWrite reports (through ZorAreError) for a
 * page it cannot write, at its first write and before anything is written:
 * Compression other than 3, 4, 5, 6, 8 or 32946, width or length below 1, an
 * XResolution whose denominator is 0, or tags that describe no image PDF
 * can hold (see the page kinds below PAGE_CREATE). */
#define ERR_NO_MEMORY (-4500)     /* memory allocation failed */
#define ERR_BAD_PARAMETER (-4501) /* invalid function or parameter */
#define ERR_WRITE (-4505)         /* write failed */
#define ERR_CLOSE (-4507)         /* close failed */
#define ERR_CREATE (-4508)        /* creating the file failed */
#define ERR_DISK_FULL (-4509)     /* fewer bytes written than asked */
#define ERR_BAD_HANDLE (-4510)    /* invalid handle */
#define ERR_ACCESS (-4513)        /* access denied, or stream cannot be written */
#define ERR_NOT_FOUND (-4514)     /* file or path not found */
#define ERR_OPEN (-4515)          /* opening the file failed */
#define ERR_SEEK (-4517)          /* seek failed, or data in the document out of reach */
#define ERR_END_OF_DATA (-4522)   /* no page data left to read */
#define ERR_IO (-4523)            /* other input or output failure */
#define ERR_DELETE (-4524)        /* deleting the file failed */
#define ERR_LOCKED (-4542)        /* lock violation */
#define ERR_SHARING (-4543)       /* sharing buffer exceeded */
#define ERR_READ (-4546)          /* read failed */
#define ERR_OLD_LIBRARY (-4594)   /* host tag library older than required */

/* Document tag ids. */
#define TAG_OBJECT_OFFSETS 2306 /* LONG array: byte offset of object N */
#define TAG_PAGE_OBJECTS 2307   /* LONG array: object number of page N (entry 0 unused) */
#define TAG_BYTE_ORDER 2308     /* SHORT, 0x4949 */
#define TAG_FORMAT 2311         /* LONG, FORMAT_PDF */
#define TAG_ACCESS_MODE 2314    /* LONG, MODE_ flags and the access bits of the open entry */
#define TAG_FILE_CODE 2323      /* LONG, passed to open and create */
#define TAG_BASE_NAME 2324      /* ASCII, base name passed to open and create */
#define TAG_VETO 2329           /* LONG, non-zero: ZorAreDocOpen refuses */
#define TAG_FILE_NAME 4104      /* ASCII, document name */

#define FORMAT_PDF 0x100000

/* The longest document name the driver takes (TAG_FILE_NAME, TAG_BASE_NAME,
 * and an internet address combined from them), in bytes without its NUL. */
#define ZORARE_NAME_MAX 4095

/* Document tags a host may add to ask for more in the Info dictionary and the
 * trailer. Without them the driver writes what it always wrote: the creation
 * time, its Producer and the Creator of the command line. Texts are UTF-8;
 * ASCII is written as a literal string, anything else as UTF-16 text. When
 * pages are appended, the Info entries of the document that the driver does
 * not write again are kept. */
#define TAG_INFO_TITLE 65010         /* ASCII: /Title */
#define TAG_INFO_AUTHOR 65011        /* ASCII: /Author */
#define TAG_INFO_SUBJECT 65012       /* ASCII: /Subject */
#define TAG_INFO_KEYWORDS 65013      /* ASCII: /Keywords */
#define TAG_INFO_CREATOR 65014       /* ASCII: /Creator, in place of the command line's */
#define TAG_INFO_CREATION_DATE 65015 /* ASCII: /CreationDate as given ("D:20240809203556Z");
                                        empty: no /CreationDate (a reproducible document) */
#define TAG_DOCUMENT_ID 65016        /* LONG: non-zero writes the trailer's /ID, an MD5 of the
                                        Info dictionary and the cross-reference table (its first
                                        half kept from the document when pages are appended) */

/* TAG_ACCESS_MODE bits. The access and share bits go to the open entry. */
#define MODE_ACCESS_MASK 0x3   /* the access: one of the three below (3 also reads and writes) */
#define MODE_READ 0x0          /* open for reading */
#define MODE_WRITE 0x1         /* open for writing */
#define MODE_READ_WRITE 0x2    /* open for reading and writing */
#define MODE_SHARE_MASK 0xF0   /* the share mode; no effect on this platform */
#define MODE_CREATE 0x10000    /* create the document when it cannot be opened */
#define MODE_NO_OPEN 0x20000   /* do not open an existing document */

/* Bits of the create entry's mode. */
#define CREATE_READ_ONLY 0x1   /* a file without write permission */
#define CREATE_HIDDEN 0x2      /* no effect on this platform */
#define CREATE_SYSTEM 0x4      /* no effect on this platform */
#define CREATE_NEW_ONLY 0x8000 /* fail when the file exists */

/* The PhotometricInterpretation of colour JPEG pages, read and written: the
 * host's own value, not TIFF's RGB (2) or YCbCr (6). */
#define ZORARE_PHOTOMETRIC_COLOUR_JPEG 120

/* ZorArePageOpen flags: any of the three lowest bits creates a new page. */
#define PAGE_CREATE 0x1

/*
 * Page kinds beyond the catalogue's eleven variants. A new page's first
 * ZorArePageWrite reads, besides the tags it always reads, these tags when
 * the host has added them to the page's list (TIFF's numbers where TIFF has
 * the tag). A page that sets none of them and has the tags of the eleven
 * variants is written byte for byte as before, in a PDF 1.1 document.
 *
 *   Compression (259)    3, 4, 5, 6 as before; 8 or 32946 (Deflate): the data
 *                        are a zlib stream, stored as /FlateDecode unchanged
 *   BitsPerSample (258)  1, 2, 4, 8 or 16 (16 with LZW or Deflate); with
 *                        alpha, a second value gives the alpha's bits
 *   Photometric (262)    0 or 1 grey (0 turned over; CCITT data as they
 *                        always were, of 1 /BlackIs1), 2 RGB, 3 palette (ColorMap, 8 bits at
 *                        most), 5 CMYK, 9 CIE L*a*b* as ICC stores it (a* and
 *                        b* offset by 128), 120 colour JPEG
 *   Predictor (317)      1 none, 2 TIFF's horizontal differencing, 10 to 15
 *                        PNG's row filters (as /DecodeParms numbers them),
 *                        for LZW and Deflate data
 *   ExtraSamples (338)   1 premultiplied or 2 plain alpha: the last of the
 *                        SamplesPerPixel is alpha, stored as an /SMask image
 *                        (needs TAG_IMAGE_BYTES)
 *   WhitePoint (318)     2 RATIONAL, the chromaticity x, y of L*a*b* (D50
 *                        when absent)
 *   Decode (433)         2 RATIONAL a colour sample: the image's /Decode
 *   ICCProfile (34675)   ASCII holding the profile's bytes: /ICCBased
 *   Orientation (274), YResolution (283): with TAG_PAGE_PLACEMENT
 *
 * With alpha the host writes two compressed streams one after the other:
 * the colour samples (TAG_IMAGE_BYTES bytes of them), then the alpha, one
 * sample a pixel, in the same compression and predictor. A page of these
 * kinds raises the document's version to what it needs (Deflate and
 * predictors 1.2, ICC profiles 1.3, alpha 1.4, 16-bit samples 1.5): the
 * header of a document the handle created, else the catalog's /Version.
 */
#define TAG_PAGE_PLACEMENT 65000 /* LONG: 1 places the image at its exact size, in real
                                    numbers from both resolutions, turned and mirrored
                                    as Orientation says (/Rotate), with the page size,
                                    fit and border below; 0 (absent) the scale rule */
#define TAG_PAGE_SIZE 65001      /* RATIONAL x2: page width and height in points, each 0
                                    to follow the image; absent: the image's size */
#define TAG_PAGE_FIT 65002       /* LONG: how the image meets TAG_PAGE_SIZE, PAGE_FIT_ */
#define TAG_PAGE_BORDER 65003    /* RATIONAL x2: the left and right, the top and bottom
                                    border in points */
#define TAG_IMAGE_BYTES 65004    /* LONG: bytes of the colour image's data; the page's
                                    data beyond them are its alpha's */

/* TAG_PAGE_FIT values (the image is centred on the page in every case). */
#define PAGE_FIT_INTO 0    /* as large as fits, keeping its proportions */
#define PAGE_FIT_FILL 1    /* covers the page, keeping its proportions (cut off) */
#define PAGE_FIT_EXACT 2   /* the page's size, proportions not kept */
#define PAGE_FIT_SHRINK 3  /* made smaller to fit, never larger */
#define PAGE_FIT_ENLARGE 4 /* made larger to fit, never smaller */

/* Origins of the seek entry. */
#define ORIGIN_START 0   /* from the start of the document */
#define ORIGIN_CURRENT 1 /* from the current place */
#define ORIGIN_END 2     /* from the end */

/* The replaceable I/O table. Stream values and statuses share one result:
 * 0 or more is a stream, negative a status. */
typedef struct IOFns {
    uint16_t header; /* 2 in the defaults; carried, never read */
    uint16_t zero;   /* the two zero bytes after it */
    int32_t (*create)(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode);
    int32_t (*remove)(const char *name, int32_t second);
    int32_t (*open)(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode);
    int32_t (*close)(int32_t stream);
    int32_t (*write)(int32_t stream, const void *bytes, int32_t count);
    int32_t (*read)(int32_t stream, void *buffer, int32_t count);
    int32_t (*seek)(int32_t stream, int32_t offset, int32_t origin);
    void *reserved; /* never called */
} IOFns;

/* The host's table of the driver's 23 operations, in slot order. */
typedef struct DriverOps {
    int32_t (*ZorAreNew)(PdfHandle **handleOut);                                   /* 0 */
    int32_t (*ZorAreNew2)(PdfHandle **handleOut, TagList *docTags);                /* 1 */
    int32_t (*ZorAreFree)(PdfHandle *handle);                                      /* 2 */
    int32_t (*ZorAreError)(PdfHandle *handle);                                     /* 3 */
    int32_t (*ZorAreDocOpen)(PdfHandle *handle);                                   /* 4 */
    int32_t (*ZorAreDocClose)(PdfHandle *handle);                                  /* 5 */
    TagList *(*ZorAreDocTags)(PdfHandle *handle);                                  /* 6 */
    int32_t (*ZorAreDocPageCount)(PdfHandle *handle);                              /* 7 */
    int32_t (*ZorAreDocPageCheck)(PdfHandle *handle, int32_t a, int32_t b);        /* 8 */
    int32_t (*ZorAreDocPageMove)(PdfHandle *handle, int32_t a, int32_t b, int32_t c); /* 9 */
    int32_t (*ZorAreDocPageDelete)(PdfHandle *handle, int32_t a, int32_t b);       /* 10 */
    int32_t (*ZorArePageOpen)(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags); /* 11 */
    int32_t (*ZorArePageReset)(PdfPage *page);                                     /* 12 */
    int32_t (*ZorArePageClose)(PdfPage *page);                                     /* 13 */
    TagList *(*ZorArePageTags)(PdfPage *page);                                     /* 14 */
    int32_t (*ZorArePageRead)(PdfPage *page, void *buffer, int32_t count);         /* 15 */
    int32_t (*ZorArePageWrite)(PdfPage *page, const void *data, int32_t count);    /* 16 */
    int32_t (*ZorArePageGetData)(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count,
                                 void *out);                                       /* 17 */
    int32_t (*ZorAreGetName)(char *buffer);                                        /* 18 */
    int32_t (*ZorAreSetIOFns)(PdfHandle *handle, const IOFns *table);              /* 19 */
    int32_t (*ZorAreGetIOFns)(PdfHandle *handle, IOFns *table);                    /* 20 */
    int32_t (*ZorAreGetFormatCount)(int32_t a, int32_t b, uint16_t *countOut);     /* 21 */
    int32_t (*ZorAreGetFormatName)(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut); /* 22 */
} DriverOps;

#define DRIVER_OPS_SLOTS 23
#define DRIVER_NAME_BYTES 44

/* Fills ops with the 23 operations and stores 18 through out; returns 0. */
ZORARE_API int32_t TamIFSetup(int32_t *out, DriverOps *ops);
/* Copies the 44 bytes "name\0pattern\0\0" into buffer; returns 0. */
ZORARE_API int32_t ZorAreGetName(char *buffer);
/* A handle over a new document tag list with the default tags. */
ZORARE_API int32_t ZorAreNew(PdfHandle **handleOut);
/* A handle over the host's document tag list. */
ZORARE_API int32_t ZorAreNew2(PdfHandle **handleOut, TagList *docTags);
/* Closes (and finishes) the document and frees the handle; returns 0. */
ZORARE_API int32_t ZorAreFree(PdfHandle *handle);
/* The status of the last failure of ZorAreDocOpen (a refusal through TAG_VETO
 * aside), ZorArePageOpen, ZorArePageRead, ZorArePageWrite or ZorArePageGetData;
 * 0 until one fails. ZorAreDocClose and ZorArePageClose return their failures
 * without storing them here, so a close leaves what an earlier failure stored. */
ZORARE_API int32_t ZorAreError(PdfHandle *handle);
/* Opens or creates the document named in the document tags. */
ZORARE_API int32_t ZorAreDocOpen(PdfHandle *handle);
/* Finishes a document that was written to and closes it; 0, or the status of
 * the first write (or of the close) that failed: a document some of whose
 * bytes did not reach the file is not finished. */
ZORARE_API int32_t ZorAreDocClose(PdfHandle *handle);
/* The document tag list. */
ZORARE_API TagList *ZorAreDocTags(PdfHandle *handle);
/* Number of pages. */
ZORARE_API int32_t ZorAreDocPageCount(PdfHandle *handle);
/* Number of pages; the further arguments are not read. */
ZORARE_API int32_t ZorAreDocPageCheck(PdfHandle *handle, int32_t a, int32_t b);
/* Changes nothing; returns 0. */
ZORARE_API int32_t ZorAreDocPageMove(PdfHandle *handle, int32_t a, int32_t b, int32_t c);
/* Changes nothing; returns 0. */
ZORARE_API int32_t ZorAreDocPageDelete(PdfHandle *handle, int32_t a, int32_t b);
/* Opens page pageNumber for reading, or with a create flag appends a new page. */
ZORARE_API int32_t ZorArePageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags);
/* Restarts the page's data from its first byte; returns 0. */
ZORARE_API int32_t ZorArePageReset(PdfPage *page);
/* Finishes a written page and releases it. */
ZORARE_API int32_t ZorArePageClose(PdfPage *page);
/* The page's tag list. */
ZORARE_API TagList *ZorArePageTags(PdfPage *page);
/* Delivers up to count bytes of image data; bytes delivered, or -1 (see ZorAreError). */
ZORARE_API int32_t ZorArePageRead(PdfPage *page, void *buffer, int32_t count);
/* Appends count bytes of compressed image data; count, or -1 (see ZorAreError).
 * A page that cannot be written fails with ERR_BAD_FORMAT before anything is written. */
ZORARE_API int32_t ZorArePageWrite(PdfPage *page, const void *data, int32_t count);
/* Reads values of a page tag, from the document when the tag carries TAGFLAG_IN_DOCUMENT. */
ZORARE_API int32_t ZorArePageGetData(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count,
                                     void *out);
/* Replaces the handle's I/O table (copies sizeof(IOFns) bytes); returns 0. */
ZORARE_API int32_t ZorAreSetIOFns(PdfHandle *handle, const IOFns *table);
/* Copies the handle's I/O table out; returns 0. */
ZORARE_API int32_t ZorAreGetIOFns(PdfHandle *handle, IOFns *table);
/* Number of format variants the driver writes, through the tag library. */
ZORARE_API int32_t ZorAreGetFormatCount(int32_t a, int32_t b, uint16_t *countOut);
/* Name and tag values of one format variant, through the tag library. */
ZORARE_API int32_t ZorAreGetFormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut);

/* Beside the 23 operations: why a document or page could not be opened, how
 * the open document was read, what a status means, and the password of an
 * encrypted document. A host finds these with dlsym. */

/* ZorAreDocFlags bit: the document's cross-reference data were missing or
 * wrong, so its object map was rebuilt by scanning it for objects, or a
 * stream's /Length did not end at its "endstream" and was mended from it.
 * Such a document reads as the scan found it; a host that archives may want
 * to say so, or to check the pages it delivers. */
#define ZORARE_DOC_REPAIRED 0x1
/* ZorAreDocFlags bit: the document is one this driver wrote (its Info
 * dictionary's Producer begins "Corvandi (ZORARE"), or one it is creating.
 * Appending renumbers objects 1 to 3, which only such a document can afford. */
#define ZORARE_DOC_WRITTEN_BY_DRIVER 0x2
/* ZorAreDocFlags bit: the document is encrypted (the standard security
 * handler, RC4 or AES); it opened with the empty user password or with the
 * one given to ZorAreSetPassword, and its data are decrypted as they are
 * read. Pages cannot be appended to it. */
#define ZORARE_DOC_ENCRYPTED 0x4

/* Copies the one-line reason of the last failing document or page open (as
 * "page N: ..." for a page) into buffer, NUL-terminated and cut to size bytes;
 * returns the reason's full length, 0 when there is none (or no handle). A
 * refusal (ERR_BAD_FORMAT) always has one; a failure of the I/O entries has
 * none (its status says it all), except an internet address that the default
 * entries could not open: the HTTP status ("HTTP status 404") or libcurl's
 * message. A later successful open does not clear it, as ZorAreError keeps
 * its status. A page read that finds the page's samples end before its
 * last row leaves one too (see TAG_PAGE_DECODED_FROM above). */
ZORARE_API int32_t ZorAreGetReason(PdfHandle *handle, char *buffer, int32_t size);
/* ZORARE_DOC_ bits of the open document; 0 when none is open. */
ZORARE_API int32_t ZorAreDocFlags(PdfHandle *handle);

/* The password of an encrypted document, for the handle's next
 * ZorAreDocOpen: length bytes at password, or with a negative length the
 * text up to its NUL. The open tries the empty password first, then this one
 * as the user and as the owner password (revisions 2 to 4 of the standard
 * security handler take its first 32 bytes, in PDFDocEncoding; 5 and 6 its
 * first 127, in UTF-8). The handle keeps a copy only until that open ends,
 * whether the document opens or not, and wipes it from memory when it drops
 * it; another call replaces it, and NULL or a length of 0 drops it. A
 * document that does not open says why in ZorAreGetReason ("... needs a
 * password", "... the password given does not open it"). 0, or
 * ERR_BAD_PARAMETER (no handle, more than ZORARE_PASSWORD_MAX bytes), or
 * ERR_NO_MEMORY. */
#define ZORARE_PASSWORD_MAX 1024
ZORARE_API int32_t ZorAreSetPassword(PdfHandle *handle, const char *password, int32_t length);
/* The name of a status of the driver or of the tag library ("ERR_NOT_FOUND");
 * NULL for any other value. */
ZORARE_API const char *ZorAreStatusName(int32_t status);
/* What a status of the driver or of the tag library means ("file or path not
 * found"), as libspng's spng_strerror; NULL for any other value. */
ZORARE_API const char *ZorAreStatusText(int32_t status);

/*
 * Pages read from other producers' documents. Their data are delivered as
 * stored where a TIFF compression carries them, with the transport
 * encodings and any filter before the kept compression removed (a JPEG or
 * JPEG 2000 stream behind ASCIIHex, LZW or Flate comes out as it was
 * coded). Otherwise they are decoded as the host reads them (JBIG2, and
 * CCITT data no TIFF option describes, are decoded when the page opens)
 * and delivered uncompressed (Compression 1), and the ImageDescription
 * (270) says what was done and what else the page holds. Beside the tags
 * every page has, such a page may carry:
 *
 *   BitsPerSample 16     samples decoded, uncompressed, each least
 *                        significant byte first: the platform's order, as
 *                        a little-endian TIFF stores them
 *   Photometric 5        Separated: CMYK (no InkSet), or the inks of a
 *                        DeviceN or Separation space with InkSet (332) 2,
 *                        NumberOfInks (334) and InkNames (333, ASCII: each
 *                        name and a NUL), the samples as stored (the tint
 *                        transform is not applied); a palette over inks or
 *                        CMYK is expanded to them
 *   Photometric 8        CIELab: L*a*b* samples in TIFF's encoding (L* 0 to
 *                        100 as 0 to 255, a* and b* signed), 8 bits, or 16
 *                        of 16-bit samples; WhitePoint (318) 2 RATIONAL
 *   InterColorProfile    (34675, UNDEFINED) the bytes of an ICCBased
 *                        space's profile (of the palette's base for a palette)
 *   TAG_PAGE_DECODED_FROM below: the page's 1-bit data were decoded from JBIG2
 *                        or CCITT data (a host may encode them again, as
 *                        Group 4 without loss)
 *
 * A 1-bit image is delivered as it shows: its palette and /Decode choose
 * MinIsWhite or MinIsBlack. Stored samples without a filter that end before
 * the image's last row are padded with 0xFF bytes, as viewers pad them, and
 * the description says how many rows the data hold; decoded samples that
 * end early (and Flate data delivered as stored that inflate to fewer
 * bytes than the image's rows) make the read that finds their end fail
 * with ERR_BAD_FORMAT, the rows they hold named by ZorAreGetReason.
 */
#define TAG_PAGE_DECODED_FROM 65020 /* LONG: ZORARE_DECODED_ value */
#define ZORARE_DECODED_JBIG2 1      /* JBIG2 data, through jbig2dec */
#define ZORARE_DECODED_CCITT 2      /* CCITT data TIFF cannot carry as stored */

/* Every image of a page (beside the 23 operations; found with dlsym).
 * ZorArePageOpen delivers a page's main image, its largest. These count
 * the images a page draws, in drawing order: in its content, in the forms
 * it draws and in the normal appearances of its annotations that are
 * shown, each drawn image followed by its soft mask (/SMask) and its mask
 * (a /Mask stream), as pdfimages lists them; an image drawn twice counts
 * twice. An image opens as a page record: ZorArePageTags, ZorArePageRead,
 * ZorArePageReset, ZorArePageGetData and ZorArePageClose work on it as on
 * a page, with the page's resolution and orientation from where the image
 * is drawn, and it is closed before the document as pages are. */
/* The number of images page pageNumber (1 to the page count) draws, 0 when
 * it draws none; or a negative status (ERR_NO_PAGE, ERR_BAD_FORMAT) with a
 * reason for ZorAreGetReason when its content cannot be read. */
ZORARE_API int32_t ZorAreImageCount(PdfHandle *handle, int32_t pageNumber);
/* Opens image index (0 to the count less 1) of page pageNumber for reading
 * into *imageOut. 0, or a status, stored for ZorAreError as ZorArePageOpen
 * stores its own, with a reason ("page 2, image 1: ..."): ERR_NO_PAGE for a
 * page or an index outside the document's, ERR_BAD_FORMAT for an image the
 * driver does not read. */
ZORARE_API int32_t ZorAreImageOpen(PdfHandle *handle, PdfPage **imageOut, int32_t pageNumber, int32_t index);

/* The status the default I/O entries give for a system error (errno), by
 * its meaning, or deflt for an error they do not name (0 among them): for a
 * host's own I/O entries that report failures as the driver's do. A full
 * disk is told apart from other write failures. */
ZORARE_INLINE int32_t ZorAreSystemErrorStatus(int err, int32_t deflt) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ERR_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERR_ACCESS;
    case EBADF:
        return ERR_BAD_HANDLE;
    case EINVAL:
        return ERR_BAD_PARAMETER;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EPIPE:
    case ENAMETOOLONG:
        return ERR_IO;
    case ENOSPC:
    case EDQUOT:
        return ERR_DISK_FULL;
    default:
        return deflt;
    }
}

/* Where ZorArePageWrite places a page's image: the resolution it writes the
 * page at and the page's size in points, from the image's pixel size (each
 * at least 1) and its resolution. A resolution below 72 is taken as 300; an
 * image that would cover less than an inch is placed at 72 pixels per inch,
 * and one of fewer than 72 pixels at half that until the resolution is no
 * larger than either pixel size. Width and height come out at least 1. */
#define ZORARE_POINTS_PER_INCH 72
#define ZORARE_DEFAULT_RESOLUTION 300 /* also of a new page, and of a page read without a page size */
typedef struct ZorArePlacement {
    int64_t resolution; /* pixels per inch in both directions */
    int64_t width;      /* points */
    int64_t height;     /* points */
} ZorArePlacement;
ZORARE_INLINE ZorArePlacement ZorArePlace(int64_t width, int64_t height, int64_t resolution) {
    int64_t d = resolution < ZORARE_POINTS_PER_INCH ? ZORARE_DEFAULT_RESOLUTION : resolution;
    if (width * ZORARE_POINTS_PER_INCH / d < ZORARE_POINTS_PER_INCH) d = ZORARE_POINTS_PER_INCH;
    if (height * ZORARE_POINTS_PER_INCH / d < ZORARE_POINTS_PER_INCH) d = ZORARE_POINTS_PER_INCH;
    while (width / d < 1 || height / d < 1) d /= 2;
    ZorArePlacement placed = {d, width * ZORARE_POINTS_PER_INCH / d, height * ZORARE_POINTS_PER_INCH / d};
    return placed;
}

#ifdef __cplusplus
}
#endif

#endif /* ZORARE_H */
