/*
 * Decodes a PNG in memory through libpng's simplified API: the header is read first and describes
 * the image, then the pixels are converted straight into the level's ARGB words if they are
 * wanted.
 */
#include <png.h>

#include <cstring>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {

bool DecodePng(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        *error = std::string("PNG: ") + image.message;
        return false;
    }
    if (!CheckImageSize(image.width, image.height, error)) {
        // Only png_image_finish_read releases libpng's state by itself, so a return before it has
        // to do so here.
        png_image_free(&image);
        return false;
    }
    out->fileFormat = FileFormat::PNG;
    out->width = int(image.width);
    out->height = int(image.height);
    // Taken from the file's own format now, because image.format is overwritten below with the
    // layout wanted for output.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    if (image.format & PNG_FORMAT_FLAG_COLORMAP)
        out->format = alpha ? fmt::A8R8G8B8 : fmt::P8;
    else if (colour)
        out->format = alpha ? fmt::A8R8G8B8 : fmt::R8G8B8;
    else
        out->format = alpha ? fmt::A8L8 : fmt::L8;
    if (!pixels) {
        png_image_free(&image);
        return true;
    }
    // BGRA bytes are ARGB words in little-endian memory.
    image.format = PNG_FORMAT_BGRA;
    ImageLevel level;
    level.width = out->width;
    level.height = out->height;
    level.argb.resize(size_t(level.width) * size_t(level.height));
    // A row stride of 0 means rows packed without gaps, which matches a vector of width * height
    // words.
    if (!png_image_finish_read(&image, nullptr, level.argb.data(), 0, nullptr)) {
        *error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out->levels.push_back(std::move(level));
    return true;
}

}  // namespace tessark::d3dx
