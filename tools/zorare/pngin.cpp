// PNG through libpng's simplified reader.

#include "pngin.h"

#include <png.h>

#include <cstring>

bool LooksLikePng(const uint8_t *data, size_t size) {
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

bool PngReadRgb(const std::string &path, std::vector<uint8_t> &rgb, int32_t &width, int32_t &height,
                std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = std::string("cannot read as PNG: ") + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    if (image.width > 0x7FFFFFFF / 3 || image.height > 0x7FFFFFFF / 3 ||
        size_t(image.width) * image.height > (size_t(1) << 31)) {
        png_image_free(&image);
        error = "PNG image too large";
        return false;
    }
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string("cannot decode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    return true;
}
