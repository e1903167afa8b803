/*
 * Decodes the input twice, first to learn its size and then in full, and puts every decoded level
 * through the resampler and a DXT5 round trip. Input that does not decode just ends the run. Pixel
 * values are not compared: a fault shows as a crash, or as the trap when a level's pixel count is
 * wrong.
 */
#include "image_fuzz_body.h"

#include <algorithm>
#include <vector>

#include "image/image.h"
#include "image/pixels.h"
#include "image/resample.h"

using namespace tessark::d3dx;

void FuzzImageInput(const uint8_t* data, size_t size) {
    Image info;
    if (!DecodeImage(data, size, false, &info, nullptr)) return;
    // Large claimed sizes are legal; decoding them only costs time here.
    if (int64_t(info.width) * info.height > (1 << 20)) return;
    Image image;
    if (!DecodeImage(data, size, true, &image, nullptr)) return;
    for (const ImageLevel& level : image.levels) {
        if (level.argb.size() != size_t(level.width) * size_t(level.height)) __builtin_trap();
        std::vector<uint32_t> small(9);
        Resample(level.argb.data(), level.width, level.height, small.data(), 3, 3, Scale::Box);
        // Re-encode the first rows in a block format and read them back.
        const int w = std::min(level.width, 8), h = std::min(level.height, 8);
        std::vector<uint32_t> part(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(level.argb.begin() + long(size_t(y) * size_t(level.width)), w,
                        part.begin() + long(size_t(y) * size_t(w)));
        // Blocks are whole 4 x 4 units: a 5 x 3 corner takes two, 32 bytes.
        std::vector<uint8_t> blocks(FormatSize(fmt::DXT5, w, h));
        WritePixels(fmt::DXT5, blocks.data(), int(FormatPitch(fmt::DXT5, w)), w, h, part.data());
        ReadPixels(fmt::DXT5, blocks.data(), int(FormatPitch(fmt::DXT5, w)), 0, 0, w, h, part.data());
    }
}
