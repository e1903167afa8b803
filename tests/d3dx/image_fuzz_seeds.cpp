// Writes one small file of every kind the decoders read into the directory given.
#include <cstdio>
#include <string>

#include "image_fixtures.h"

using namespace tessark::d3dx::fixtures;

int main(int argc, char** argv) {
    // Exit code 2 means no directory was given, 1 that a file could not be opened.
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    std::vector<uint8_t> rgba(4 * 4 * 4, 0x7F), grey(8 * 8, 0x40);
    Bytes dds = DdsHeader(8, 4, 3, 0x4, 0x35545844 /* DXT5 */, 0, 0, 0, 0, 0);
    // 8 x 4 is two blocks of 16 bytes; the 4 x 2 and 2 x 1 levels still take one block each.
    dds.resize(dds.size() + 16 * 2 + 16 + 16, 0x33);
    Bytes masked = DdsHeader(2, 2, 1, 0x41, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
    // Four pixels of 16 bits.
    masked.resize(masked.size() + 8, 0x55);
    const std::string ppm = "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    Bytes uyvy = DdsHeader(2, 2, 1, 0x4, 0x59565955 /* UYVY */, 0, 0, 0, 0, 0);
    // Two neighbouring pixels share 4 bytes, so each row of two takes 4.
    uyvy.resize(uyvy.size() + 8, 0x80);
    Bytes v16u16 = DdsHeader(2, 2, 2, 0x4, 64, 0, 0, 0, 0, 0);
    // Four bytes a pixel: 16 for the 2 x 2 level, 4 for the 1 x 1.
    v16u16.resize(v16u16.size() + 16 + 4, 0x11);
    const struct {
        const char* name;
        Bytes data;
    } files[] = {
        {"rgba.png", MakePng(4, 4, PNG_FORMAT_RGBA, rgba)},
        {"grey.jpg", MakeJpeg(8, 8, 1, grey)},
        {"bits24.bmp", MakeBmp(24, true)},
        {"pal8.dib", MakeBmp(8, false)},
        {"rgb.tga", tga},
        {"rgb.ppm", Bytes(ppm.begin(), ppm.end())},
        {"dxt5.dds", dds},
        {"r5g6b5.dds", masked},
        {"rle8.bmp", MakeRleBmp(8)},
        {"rle4.bmp", MakeRleBmp(4)},
        {"rle.tga", MakeRleTga()},
        {"uyvy.dds", uyvy},
        {"v16u16.dds", v16u16},
    };
    for (const auto& f : files) {
        // Binary mode, or Windows would turn each 0x0A byte into two. The directory must exist
        // already, as fopen does not make it.
        FILE* out = std::fopen((dir + "/" + f.name).c_str(), "wb");
        if (!out) return 1;
        std::fwrite(f.data.data(), 1, f.data.size(), out);
        std::fclose(out);
    }
    return 0;
}
