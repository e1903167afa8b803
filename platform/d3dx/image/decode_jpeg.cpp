/*
 * Decodes a JPEG held in memory into opaque 32-bit ARGB words through libjpeg. DecodeJpeg sets up
 * a heap-held Decoder with its error hooks, Run makes the library calls, and DecodeJpeg releases
 * the library's state whichever way Run ends. A fatal library error enters OnError, which jumps
 * back into Run and makes it return false with the message kept. Warnings do not stop decoding;
 * the first one travels out with the image.
 */
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "image.h"
#include "pixels.h"

namespace tessark::d3dx {
namespace {

struct ErrorManager {
    // Must stay the first member: the library hands back a pointer to it, and the casts in OnError
    // and OnMessage turn that into the whole ErrorManager.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];  // the first warning (data cut short, say), empty when none
};

void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    // libjpeg requires error_exit not to return, so control goes to the setjmp in Run, whose frame
    // is still live during its library calls.
    longjmp(err->jump, 1);
}
// Warnings (level -1) are kept for the caller; trace messages are not.
void OnMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && !err->warning[0]) (*info->err->format_message)(info, err->warning);
}

// All state lives here, outside the frame that calls setjmp, so nothing is lost on a jump.
struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager err;
    std::vector<uint8_t> row;
};

bool Run(Decoder& d, const uint8_t* data, size_t size, bool pixels, Image* out) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    // Checked before the casts to int and before any buffer is sized from the header's numbers.
    if (!ImageSizeFits(d.info.image_width, d.info.image_height)) {
        std::snprintf(d.err.message, sizeof d.err.message, "image size out of range");
        return false;
    }
    out->fileFormat = FileFormat::JPG;
    out->width = int(d.info.image_width);
    out->height = int(d.info.image_height);
    out->format = d.info.num_components == 1 ? fmt::L8 : fmt::X8R8G8B8;
    if (!pixels) return true;
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    // Both choices give four bytes per pixel, so one row buffer and one loop serve grey, colour
    // and CMYK input.
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 4 || int(d.info.output_width) != out->width ||
        int(d.info.output_height) != out->height) {
        std::snprintf(d.err.message, sizeof d.err.message, "unexpected JPEG output layout");
        return false;
    }
    out->levels.emplace_back();
    ImageLevel& level = out->levels.back();
    level.width = out->width;
    level.height = out->height;
    level.argb.resize(size_t(level.width) * size_t(level.height));
    d.row.resize(size_t(level.width) * 4);
    while (d.info.output_scanline < d.info.output_height) {
        // Read before the call below, which advances output_scanline.
        const size_t y = d.info.output_scanline;
        JSAMPROW rows[1] = {d.row.data()};
        if (jpeg_read_scanlines(&d.info, rows, 1) != 1) break;
        uint32_t* dst = level.argb.data() + y * size_t(level.width);
        for (int x = 0; x < level.width; ++x) {
            const uint8_t* s = &d.row[size_t(x) * 4];
            if (cmyk) {
                // Adobe files store CMYK inverted: R = C' * K' / 255.
                const uint32_t k = s[3];
                // With s[0] = 200 and k = 128 the red byte becomes 200 * 128 / 255 = 100.
                dst[x] = 0xFF000000u | (s[0] * k / 255) << 16 | (s[1] * k / 255) << 8 | (s[2] * k / 255);
            } else {
                dst[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error) {
    auto d = std::make_unique<Decoder>();
    // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if creating the
    // decompressor fails.
    std::memset(&d->info, 0, sizeof d->info);
    d->info.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = OnError;
    d->err.pub.emit_message = OnMessage;
    d->err.message[0] = 0;
    d->err.warning[0] = 0;
    const bool ok = Run(*d, data, size, pixels, out);
    jpeg_destroy_decompress(&d->info);
    if (!ok) *error = std::string("JPEG: ") + d->err.message;
    // A JPEG cut short still decodes (the library fills what is missing), but is said to be.
    if (ok && d->err.warning[0]) out->warning = std::string("JPEG: ") + d->err.warning;
    return ok;
}

}  // namespace tessark::d3dx
