// EXIF data (a TIFF structure, as a JPEG's APP1 after "Exif\0\0" or a PNG's
// eXIf chunk holds it): the orientation and resolution of its first
// directory, every offset checked against the data.
#ifndef ZORARE_TOOL_EXIF_H
#define ZORARE_TOOL_EXIF_H

#include <cstddef>
#include <cstdint>

struct ExifFields {
    int32_t orientation = 0; // 1 to 8; 0 when absent or out of range
    double xResolution = 0;  // 0 when absent
    double yResolution = 0;
    int32_t resolutionUnit = 2; // TIFF's: 1 none, 2 inch, 3 centimetre
};

// Reads the fields from the TIFF structure in data; false when it is none.
bool ReadExif(const uint8_t *data, size_t size, ExifFields &out);

#endif
