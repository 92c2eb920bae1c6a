// CCITT fax data as /CCITTFaxDecode describes them: which of them TIFF can
// carry as they are stored, and the decoding of the others into 1-bit rows
// with libtiff's fax codec, over a TIFF made in memory around the data.
#ifndef ZORARE_FAXDECODE_H
#define ZORARE_FAXDECODE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../pdf/pdfvalue.h"
#include "bilevel.h"

namespace zorare {

// The parameters of /CCITTFaxDecode, with their defaults.
struct FaxParams {
    int64_t k = 0;                 // < 0 Group 4; 0 Group 3 one-dimensional; > 0 Group 3 mixed
    bool endOfLine = false;        // rows begin with end-of-line codes
    bool encodedByteAlign = false; // rows (or with end-of-line codes: the codes) end on byte boundaries
    int64_t columns = 1728;
    int64_t rows = 0; // 0: as many as the image has; ends the data only with /EndOfBlock false
    bool endOfBlock = true;
    bool blackIs1 = false;
    int64_t damagedRowsBeforeError = 0; // read, not acted on: damaged rows are kept, as poppler keeps them
};

// The parameters of a /DecodeParms dictionary (its direct values; an entry
// that is absent or of another type keeps its default).
FaxParams FaxParamsOf(const Value &parms);

// Whether the data begin with an end-of-line code (after any zero fill
// bits): such data have them whatever /EndOfLine says, as poppler takes it.
bool FaxBeginsWithEol(std::string_view data);

// How TIFF carries the stored data: Compression 4, 3 (with T4Options) or 2
// (byte-aligned rows without end-of-line codes) when libtiff reads them as
// they are and the image's size is theirs; else asStored is false and the
// data are decoded with DecodeFax.
struct FaxTiffForm {
    bool asStored = false;
    int32_t compression = 0;
    int32_t t4Options = 0;
};
FaxTiffForm FaxAsTiff(const FaxParams &params, std::string_view data, int32_t width, int32_t height);

// Decodes the data into width × height pixels: rows of /Columns pixels
// decoded one after another as a PDF reader's filter delivers them, then
// read as rows of width pixels. Rows the data do not hold (the data ending
// early, /Rows shorter than the height with /EndOfBlock false) are white; rowsDecoded says how
// many came from the data, and warnings what libtiff reported about them. libtiff may allocate at most cap
// bytes, and the image may not be larger. 0, or ERR_BAD_FORMAT with a
// reason (a variant libtiff's codec does not read, a size out of range, data
// that give no row at all).
int32_t DecodeFax(std::string_view data, const FaxParams &params, int32_t width, int32_t height, size_t cap,
                  BilevelImage &out, std::string &reason);

} // namespace zorare

#endif
