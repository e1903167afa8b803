// Image files decoded into ARGB (0xAARRGGBB) levels. The file type is found from the content,
// never from a name. Decoders never read outside the given buffer and refuse images larger than
// kMaxImageSide on a side or kMaxImagePixels in all.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessark::d3dx {

// D3DXIMAGE_FILEFORMAT values.
enum class FileFormat : uint32_t { BMP = 0, JPG = 1, TGA = 2, PNG = 3, DDS = 4, PPM = 5, DIB = 6 };

constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 8192LL * 8192LL;

struct ImageLevel {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // width * height, row after row
    std::vector<uint8_t> blocks;  // DDS with DXT: the file's blocks of this level, tightly packed
};

struct Image {
    FileFormat fileFormat = FileFormat::BMP;
    uint32_t format = 0;  // D3DFORMAT that describes the file's pixels best
    int width = 0, height = 0;
    int depth = 1;      // slices of a volume file (only its first slice is decoded)
    int mipLevels = 1;  // levels stored in the file
    uint32_t resourceType = 3;  // D3DRESOURCETYPE: texture 3, volume texture 4, cube texture 5
    std::vector<ImageLevel> levels;  // filled when pixels are asked for
    std::string warning;  // what was wrong with data that still decoded, empty when nothing
};

// Header only (pixels == false) or the whole image. False with a reason in `error` when the data
// is not an image this layer reads, is cut short or is inconsistent. The reason, and a warning
// about data that still decoded, also go to the debug output (OutputDebugStringA), prefixed
// with "D3DX: ", so that callers that take no reason still tell the user.
PLATFORM_API bool DecodeImage(const void* data, size_t size, bool pixels, Image* out,
                              std::string* error);

inline bool ImageSizeFits(long long width, long long height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}
inline bool CheckImageSize(long long width, long long height, std::string* error) {
    if (ImageSizeFits(width, height)) return true;
    *error = "image size out of range";
    return false;
}

// Decoders for one file type each; `DecodeImage` picks among them by content.
bool DecodePng(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error);
bool DecodeJpeg(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error);
bool DecodeDds(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error);
bool DecodePpm(const uint8_t* data, size_t size, bool pixels, Image* out, std::string* error);
// BMP, DIB (a bitmap without its file header) and TGA.
bool DecodeStb(const uint8_t* data, size_t size, FileFormat format, bool pixels, Image* out,
               std::string* error);
bool LooksLikeDib(const uint8_t* data, size_t size);

}  // namespace tessark::d3dx
