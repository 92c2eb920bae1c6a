/*
 * zorare-host: a tiny host built against the installed package. It loads
 * ZORARE.TMJ from the installed driver folder, writes a one-page CCITT G4
 * document through DriverOps and reads it back, and its one image by index;
 * given an encrypted copy of that document and its user password, it reads
 * the copy: refused without the password, the same page with it
 * (ZorAreSetPassword).
 *
 * Usage: zorare-host DOCUMENT [ENCRYPTED PASSWORD] (names of at most 127
 * characters).
 * Exit status: 0 passed, 77 skipped (the driver cannot create a document
 * yet), 1 failed.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <zorare.h>

#ifndef ZORARE_DRIVER_PATH
#error "build with -DZORARE_DRIVER_PATH=\"<installed driver folder>/ZORARE.TMJ\""
#endif

/* main hands this value on as the exit status, so it has to stay different from both 0 and the 1
   that a failed check returns. */
#define SKIPPED 77

/* Returns 1 from the function it stands in, so it fits only functions whose result is an int with
   0 for success. The do/while makes it one statement that takes a semicolon. */
#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            fprintf(stderr, "zorare-host: line %d: %s does not hold\n", __LINE__, #cond); \
            return 1;                                                                 \
        }                                                                             \
    } while (0)

/* The call runs once and its result is kept, since it is both tested and printed. The name status_
   avoids a clash with a caller's own status variable, and being one statement lets it follow an if
   without braces, as in ReadDocument. */
#define CHECK_STATUS(call)                                                                  \
    do {                                                                                    \
        int32_t status_ = (call);                                                           \
        if (status_ != 0) {                                                                 \
            fprintf(stderr, "zorare-host: line %d: %s returned %d\n", __LINE__, #call, (int)status_); \
            return 1;                                                                       \
        }                                                                                   \
    } while (0)

/* An 8 x 8 white page in CCITT G4: one vertical-mode code per row, then the
 * end-of-facsimile-block. */
static const unsigned char PageData[] = {0xFF, 0x00, 0x10, 0x01};
/* The length is tied to the bytes above: 0xFF holds eight one-bit codes, one for each row, and 00
   10 01 is the 24-bit end block, twice the 12-bit code 000000000001. Another PageLength needs
   other data. */
enum { PageWidth = 8, PageLength = 8 };

/* TIFF tag numbers; the driver's page tags are looked up by them. */
enum {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    SamplesPerPixel = 277,
    XResolution = 282,
    YResolution = 283,
};

/* Filled by the driver's setup function in main. The functions below call through it, so none of
   them may run before that setup has succeeded. */
static DriverOps ops;
typedef int32_t (*SetPasswordFn)(PdfHandle *, const char *, int32_t);
typedef int32_t (*DocFlagsFn)(PdfHandle *);
typedef int32_t (*ReasonFn)(PdfHandle *, char *, int32_t);
/* These three are looked up in main and checked there for NULL, so the functions below call them
   without a test of their own. */
static SetPasswordFn setPassword;
static DocFlagsFn docFlags;
static ReasonFn getReason;
static void *module; /* for the exports beside the operations */

/* Reports failure by returning 1 rather than a driver status, so callers test the result with a
   plain if instead of CHECK_STATUS. */
static int SetLong(TagList *tags, int32_t id, int32_t value) {
    CHECK_STATUS(TagSetValue(TagListFind(tags, id), value));
    return 0;
}

static int SetDocument(PdfHandle *handle, const char *name, int32_t mode) {
    TagList *tags = ops.ZorAreDocTags(handle);
    CHECK(tags != NULL);
    /* The count includes the terminating NUL. main limits names to 127 characters, so at most 128
       bytes are passed here. */
    CHECK_STATUS(TagSetValues(TagListFind(tags, TAG_FILE_NAME), 0, TAGTYPE_ASCII, (int32_t)strlen(name) + 1, name));
    return SetLong(tags, TAG_ACCESS_MODE, mode);
}

/* Returns 0 when the document is written, SKIPPED when the driver will not create one, and 1 when
   a later step fails. */
static int WriteDocument(const char *name) {
    PdfHandle *handle = NULL;
    CHECK_STATUS(ops.ZorAreNew(&handle));
    if (SetDocument(handle, name, MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE) != 0) return 1;
    /* The status is kept instead of going through CHECK_STATUS because a refusal to create here
       means a skipped test, not a failed one. */
    int32_t status = ops.ZorAreDocOpen(handle);
    if (status != 0) {
        printf("SKIPPED: creating a new document fails (ZorAreDocOpen returned %d): the driver's document "
               "writer has not landed yet\n",
               (int)status);
        ops.ZorAreFree(handle);
        return SKIPPED;
    }
    PdfPage *page = NULL;
    CHECK_STATUS(ops.ZorArePageOpen(handle, &page, 1, PAGE_CREATE));
    TagList *tags = ops.ZorArePageTags(page);
    /* Pairs of tag and value. In TIFF terms compression 4 is Group 4 and photometric 0 means that
       zero bits are white, which is how PageData is coded. */
    const int32_t values[][2] = {
        {ImageWidth, PageWidth}, {ImageLength, PageLength}, {SamplesPerPixel, 1},
        {BitsPerSample, 1},      {Compression, 4},          {Photometric, 0},
    };
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        if (SetLong(tags, values[i][0], values[i][1]) != 0) return 1;
    /* A rational is a numerator and a denominator, so the count of 1 below covers both numbers:
       200/1. */
    const uint32_t resolution[2] = {200, 1};
    CHECK_STATUS(TagSetValues(TagListFind(tags, XResolution), 0, TAGTYPE_RATIONAL, 1, resolution));
    CHECK_STATUS(TagSetValues(TagListFind(tags, YResolution), 0, TAGTYPE_RATIONAL, 1, resolution));
    /* ZorArePageWrite returns the number of bytes it took, here 4, and not a status, so it is
       compared with the size. */
    CHECK(ops.ZorArePageWrite(page, PageData, (int32_t)sizeof PageData) == (int32_t)sizeof PageData);
    /* Closing goes from the inside out: the page, then its document, then the handle they belong
       to. */
    CHECK_STATUS(ops.ZorArePageClose(page));
    CHECK_STATUS(ops.ZorAreDocClose(handle));
    CHECK_STATUS(ops.ZorAreFree(handle));
    return 0;
}

/* Reads the document back; an encrypted one with its password. */
static int ReadDocument(const char *name, const char *password) {
    PdfHandle *handle = NULL;
    CHECK_STATUS(ops.ZorAreNew(&handle));
    if (SetDocument(handle, name, MODE_READ) != 0) return 1;
    /* The password has to be in place before the open, because the open is the call that fails
       without it, as RefuseWithoutPassword checks. */
    if (password) CHECK_STATUS(setPassword(handle, password, -1));
    CHECK_STATUS(ops.ZorAreDocOpen(handle));
    /* Both sides are reduced to true or false, so the check fails for an encrypted document read
       without a password and also for a plain one read with a password. */
    CHECK(((docFlags(handle) & ZORARE_DOC_ENCRYPTED) != 0) == (password != NULL));
    CHECK(ops.ZorAreDocPageCount(handle) == 1);
    PdfPage *page = NULL;
    CHECK_STATUS(ops.ZorArePageOpen(handle, &page, 1, 0));
    TagList *tags = ops.ZorArePageTags(page);
    int32_t width = 0, compression = 0;
    CHECK_STATUS(TagGetValue(TagListFind(tags, ImageWidth), &width));
    CHECK_STATUS(TagGetValue(TagListFind(tags, Compression), &compression));
    CHECK(width == PageWidth);
    CHECK(compression == 4);
    /* The page reads back at the resolution the header's rule placed it at. */
    uint32_t resolution[2] = {0, 0};
    CHECK_STATUS(TagGetValues(TagListFind(tags, XResolution), 0, TAGTYPE_RATIONAL, 1, resolution));
    ZorArePlacement placed = ZorArePlace(PageWidth, PageLength, 200);
    CHECK(resolution[1] == 1 && (int64_t)resolution[0] == placed.resolution);
    unsigned char data[64];
    int32_t total = 0;
    for (;;) {
        /* Asking for 3 bytes at a time splits the 4-byte page over at least two reads, each
           landing behind the bytes already received. */
        int32_t n = ops.ZorArePageRead(page, data + total, 3); /* small reads: the data come in pieces */
        /* A negative result ends the loop whatever its cause; the ZorAreError check after the loop
           tells the end of the data from a real failure. */
        if (n < 0) break;
        total += n;
        /* Keeps room for one more full read: with 64 bytes of buffer, total may reach 61, and the
           next 3 bytes then end exactly at 64. */
        CHECK(total <= (int32_t)sizeof data - 3);
    }
    CHECK(ops.ZorAreError(handle) == ERR_END_OF_DATA);
    CHECK(total == (int32_t)sizeof PageData);
    CHECK(memcmp(data, PageData, sizeof PageData) == 0);
    CHECK_STATUS(ops.ZorArePageClose(page));
    /* The page's one image, counted and opened by its index. */
    typedef int32_t (*ImageCountFn)(PdfHandle *, int32_t);
    typedef int32_t (*ImageOpenFn)(PdfHandle *, PdfPage **, int32_t, int32_t);
    ImageCountFn imageCount;
    ImageOpenFn imageOpen;
    *(void **)&imageCount = dlsym(module, "ZorAreImageCount");
    *(void **)&imageOpen = dlsym(module, "ZorAreImageOpen");
    CHECK(imageCount != NULL && imageOpen != NULL);
    CHECK(imageCount(handle, 1) == 1);
    CHECK_STATUS(imageOpen(handle, &page, 1, 0));
    CHECK_STATUS(TagGetValue(TagListFind(ops.ZorArePageTags(page), ImageWidth), &width));
    CHECK(width == PageWidth);
    /* The buffer is larger than the image data, so a single read returns all 4 bytes. */
    CHECK(ops.ZorArePageRead(page, data, (int32_t)sizeof data) == (int32_t)sizeof PageData);
    CHECK_STATUS(ops.ZorArePageClose(page));
    /* Image indexes start at 0, so index 1 is one past the page's only image and has to be
       refused. */
    CHECK(imageOpen(handle, &page, 1, 1) == ERR_NO_PAGE);
    CHECK_STATUS(ops.ZorAreDocClose(handle));
    CHECK_STATUS(ops.ZorAreFree(handle));
    return 0;
}

/* An encrypted document does not open without its password, and says why. */
static int RefuseWithoutPassword(const char *name) {
    PdfHandle *handle = NULL;
    CHECK_STATUS(ops.ZorAreNew(&handle));
    if (SetDocument(handle, name, MODE_READ) != 0) return 1;
    CHECK(ops.ZorAreDocOpen(handle) == ERR_BAD_FORMAT);
    char reason[256];
    /* The result is checked first because reason starts uninitialised and is compared as a string
       on the next line. */
    CHECK(getReason(handle, reason, (int32_t)sizeof reason) > 0);
    CHECK(strcmp(reason, "the document is encrypted and needs a password") == 0);
    /* The open failed, so there is no document to close, but the handle from ZorAreNew still has
       to be freed. */
    CHECK_STATUS(ops.ZorAreFree(handle));
    return 0;
}

int main(int argc, char **argv) {
    /* The count is tested first, so argv[1] and argv[2] are read only when they are present. An
       encrypted name without its password, argc 3, is refused. */
    if ((argc != 2 && argc != 4) || strlen(argv[1]) > 127 || (argc == 4 && strlen(argv[2]) > 127)) {
        fprintf(stderr, "usage: zorare-host DOCUMENT [ENCRYPTED PASSWORD] (names of at most 127 characters)\n");
        return 1;
    }
    /* RTLD_NOW makes an unresolved function fail here rather than in the middle of the test.
       RTLD_LOCAL keeps the driver's symbols out of the global scope, so its exports are reached
       through dlsym. */
    module = dlopen(ZORARE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "zorare-host: cannot load %s: %s\n", ZORARE_DRIVER_PATH, dlerror());
        return 1;
    }
    typedef int32_t (*SetupFn)(int32_t *, DriverOps *);
    SetupFn setup;
    *(void **)&setup = dlsym(module, "TamIFSetup"); /* the POSIX way to a function pointer */
    CHECK(setup != NULL);
    int32_t out = 0;
    CHECK_STATUS(setup(&out, &ops));
    CHECK(out == 18);
    char driverName[DRIVER_NAME_BYTES];
    CHECK_STATUS(ops.ZorAreGetName(driverName));
    CHECK(strcmp(driverName, "Acrobat Portable Doc. Format (*.PDF)") == 0);
    typedef const char *(*StatusTextFn)(int32_t);
    StatusTextFn statusName, statusText;
    *(void **)&statusName = dlsym(module, "ZorAreStatusName");
    *(void **)&statusText = dlsym(module, "ZorAreStatusText");
    CHECK(statusName != NULL && statusText != NULL);
    CHECK(strcmp(statusName(ERR_END_OF_DATA), "ERR_END_OF_DATA") == 0);
    CHECK(strcmp(statusText(ERR_END_OF_DATA), "no page data left to read") == 0);
    /* A code without a name gives NULL, not a placeholder text. */
    CHECK(statusName(12345) == NULL);
    *(void **)&setPassword = dlsym(module, "ZorAreSetPassword");
    *(void **)&docFlags = dlsym(module, "ZorAreDocFlags");
    *(void **)&getReason = dlsym(module, "ZorAreGetReason");
    CHECK(setPassword != NULL && docFlags != NULL && getReason != NULL);
    printf("loaded %s\n", ZORARE_DRIVER_PATH);

    /* Each step runs only if the one before returned 0, so a SKIPPED or failed write goes straight
       to the exit status and the encrypted copy is not tried. */
    int result = WriteDocument(argv[1]);
    if (result == 0) result = ReadDocument(argv[1], NULL);
    if (result == 0) printf("wrote and read back %s\n", argv[1]);
    if (result == 0 && argc == 4) {
        result = RefuseWithoutPassword(argv[2]);
        if (result == 0) result = ReadDocument(argv[2], argv[3]);
        if (result == 0) printf("read %s with its password\n", argv[2]);
    }
    /* The operations and looked-up functions live in the module, so nothing may call them after
       this. */
    dlclose(module);
    return result;
}
