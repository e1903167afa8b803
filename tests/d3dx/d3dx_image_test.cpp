// Decoders, pixel layouts and scaling, on small files made here.
#include <gtest/gtest.h>
#include <platform_hooks.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/pixels.h"
#include "image/resample.h"
#include "image_fixtures.h"

using namespace tessark::d3dx;
using namespace tessark::d3dx::fixtures;

namespace {

// Runs small images, built in memory, through DecodeImage and compares the reported format and the
// ARGB pixels with values worked out by hand. This helper asks for the pixels and reports a failed
// decode without stopping the test, while tests of refusals call DecodeImage themselves to look at
// its result and message. Later tests leave files behind and check the pixel layouts by writing
// and reading back, then the scaling and colour key functions. Throughout, a pixel is a 32-bit
// number with alpha in the top byte, then red, green and blue.
Image Decode(const Bytes& file) {
    Image image;
    std::string error;
    EXPECT_TRUE(DecodeImage(file.data(), file.size(), true, &image, &error)) << error;
    return image;
}

TEST(D3dxImage, PngColourTypes) {
    const Bytes rgba = MakePng(2, 1, PNG_FORMAT_RGBA, {255, 0, 0, 128, 0, 0, 255, 255});
    Image image = Decode(rgba);
    EXPECT_EQ(image.fileFormat, FileFormat::PNG);
    EXPECT_EQ(image.format, fmt::A8R8G8B8);
    ASSERT_EQ(image.levels.size(), 1u);
    // The file stores R, G, B, A in turn, so 255, 0, 0, 128 becomes 0x80FF0000.
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0x80FF0000u, 0xFF0000FFu}));

    image = Decode(MakePng(1, 2, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.format, fmt::R8G8B8);
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0xFF010203u, 0xFF040506u}));

    image = Decode(MakePng(2, 1, PNG_FORMAT_GRAY, {7, 200}));
    EXPECT_EQ(image.format, fmt::L8);
    // Grey is copied to all three colours with full alpha: 200 is 0xC8.
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0xFF070707u, 0xFFC8C8C8u}));

    // Header only: no pixels.
    Image info;
    // The third argument leaves out the pixels, so the size is known while levels stays empty. A
    // null error pointer is accepted.
    ASSERT_TRUE(DecodeImage(rgba.data(), rgba.size(), false, &info, nullptr));
    EXPECT_EQ(info.width, 2);
    EXPECT_TRUE(info.levels.empty());
}

TEST(D3dxImage, JpegColourAndGrey) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) {
        rgb.push_back(200);
        rgb.push_back(40);
        rgb.push_back(90);
    }
    Image image = Decode(MakeJpeg(16, 8, 3, rgb));
    EXPECT_EQ(image.fileFormat, FileFormat::JPG);
    EXPECT_EQ(image.format, fmt::X8R8G8B8);
    ASSERT_EQ(image.levels[0].argb.size(), 128u);
    for (uint32_t c : image.levels[0].argb) {
        EXPECT_EQ(c >> 24, 0xFFu);
        // JPEG is lossy, so even a flat colour may come back a few steps off; alpha is not stored
        // and must be exactly 255.
        EXPECT_NEAR(int((c >> 16) & 0xFF), 200, 3);
        EXPECT_NEAR(int((c >> 8) & 0xFF), 40, 3);
        EXPECT_NEAR(int(c & 0xFF), 90, 3);
    }
    image = Decode(MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 77)));
    EXPECT_EQ(image.format, fmt::L8);
    EXPECT_NEAR(int(image.levels[0].argb[10] & 0xFF), 77, 2);
}

TEST(D3dxImage, BitmapsWithAndWithoutFileHeader) {
    // Top row first in the result, whatever the file's row order.
    const std::vector<uint32_t> expected = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    Image image = Decode(MakeBmp(24, true));
    EXPECT_EQ(image.fileFormat, FileFormat::BMP);
    EXPECT_EQ(image.format, fmt::R8G8B8);
    EXPECT_EQ(image.levels[0].argb, expected);

    // Without the file header the same bitmap is reported as DIB, with the same pixels.
    image = Decode(MakeBmp(24, false));
    EXPECT_EQ(image.fileFormat, FileFormat::DIB);
    EXPECT_EQ(image.levels[0].argb, expected);

    // 32-bit without an alpha mask: the fourth bytes are alpha when any of them is set, and the
    // format says so; all zero, the bitmap is opaque.
    Bytes bits32 = MakeBmp(32, true);
    image = Decode(bits32);
    EXPECT_EQ(image.format, fmt::A8R8G8B8);
    std::vector<uint32_t> withAlpha = expected;
    for (uint32_t& p : withAlpha) p = (p & 0xFFFFFFu) | 0x07000000u;
    EXPECT_EQ(image.levels[0].argb, withAlpha);
    // Pixel data starts after the 14-byte file header and the 40-byte info header; the fourth byte
    // of each pixel is at 54 + 3, 54 + 7 and so on.
    for (size_t i = 54 + 3; i < bits32.size(); i += 4) bits32[i] = 0;
    image = Decode(bits32);
    EXPECT_EQ(image.format, fmt::X8R8G8B8);
    EXPECT_EQ(image.levels[0].argb, expected);

    image = Decode(MakeBmp(8, false));
    EXPECT_EQ(image.format, fmt::P8);
    // The format names the palette, but the pixels are already looked up in it.
    EXPECT_EQ(image.levels[0].argb,
              (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu}));
}

TEST(D3dxImage, RunLengthBitmaps) {
    const uint32_t blue = 0xFF0000FFu, green = 0xFF00FF00u, red = 0xFFFF0000u;
    Image image = Decode(MakeRleBmp(8));
    EXPECT_EQ(image.format, fmt::P8);
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{red, green, blue, red, blue, blue, green, red}));
    image = Decode(MakeRleBmp(4));
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{red, blue, red, blue, blue, blue, green, red}));
    image = Decode(MakeRleTga());
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{red, green, blue, blue}));
}

// Files cut anywhere are refused; none comes back with its missing pixels made up.
TEST(D3dxImage, BitmapsAndTargasCutShortAreRefused) {
    // An 18-byte header for an uncompressed true-colour image of 2 x 1 pixels at 32 bits, read
    // from the top left. Eight pixel bytes follow, so the cuts below run from 0 to 25 bytes.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};
    for (uint8_t b : {0, 0, 255, 64, 255, 0, 0, 255}) tga.push_back(b);
    const struct {
        const char* name;
        Bytes file;
        size_t from;  // shorter than this is no file of the kind at all
    } cases[] = {
        {"24-bit bitmap", MakeBmp(24, true), 0},  {"8-bit bitmap", MakeBmp(8, true), 0},
        {"32-bit bitmap", MakeBmp(32, true), 0},  {"bitmap without file header", MakeBmp(24, false), 40},
        {"8-bit run-length bitmap", MakeRleBmp(8), 0}, {"4-bit run-length bitmap", MakeRleBmp(4), 0},
        {"TGA", tga, 0},                          {"run-length TGA", MakeRleTga(), 0},
    };
    for (const auto& c : cases) {
        // The whole file must decode first; otherwise the refusals below could come from a bad
        // file and not from the cut.
        Image whole;
        std::string error;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), true, &whole, &error)) << c.name << ": " << error;
        // Tries every shorter length, so cuts inside headers, palettes, run-length codes and
        // pixels are all met.
        for (size_t n = c.from; n < c.file.size(); ++n) {
            Image image;
            // Cleared each time, so a message left from the previous cut cannot pass for this
            // one's.
            error.clear();
            EXPECT_FALSE(DecodeImage(c.file.data(), n, true, &image, &error)) << c.name << " cut to " << n;
            EXPECT_FALSE(error.empty()) << c.name << " cut to " << n;
        }
    }
}

TEST(D3dxImage, TgaAndPpm) {
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};  // top-left origin
    const uint8_t px[] = {0, 0, 255, 64, 255, 0, 0, 255};                  // B, G, R, A
    tga.insert(tga.end(), px, px + 8);
    Image image = Decode(tga);
    EXPECT_EQ(image.fileFormat, FileFormat::TGA);
    EXPECT_EQ(image.format, fmt::A8R8G8B8);
    // Stored as B, G, R, A: 0, 0, 255, 64 is red with alpha 0x40.
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0x40FF0000u, 0xFF0000FFu}));

    const std::string ppm = "P6\n2 1\n255\n";
    Bytes file(ppm.begin(), ppm.end());
    for (uint8_t v : {10, 20, 30, 40, 50, 60}) file.push_back(v);
    image = Decode(file);
    EXPECT_EQ(image.fileFormat, FileFormat::PPM);
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0xFF0A141Eu, 0xFF28323Cu}));

    // One white-space character ends the header, and the byte after it is already the sample.
    const std::string pgm = "P5 1 1 255 ";
    file.assign(pgm.begin(), pgm.end());
    file.push_back(99);
    image = Decode(file);
    EXPECT_EQ(image.format, fmt::L8);
    EXPECT_EQ(image.levels[0].argb[0], 0xFF636363u);

    // Text form with a comment, and two-byte samples scaled to 8 bits.
    const std::string text = "P3\n# two pixels\n2 1 15\n15 0 0  0 15 3\n";
    image = Decode(Bytes(text.begin(), text.end()));
    // Samples are scaled from the file's maximum of 15 to 255: 3 * 255 / 15 = 51, or 0x33.
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF33u}));
    const std::string wide = "P5 2 1 1000\n";
    file.assign(wide.begin(), wide.end());
    for (uint8_t v : {0x03, 0xE8, 0x01, 0xF4}) file.push_back(v);  // 1000, 500
    image = Decode(file);
    // A maximum above 255 means two bytes a sample, high byte first. 500 of 1000 is 127.5, which
    // rounds up to 128, or 0x80.
    EXPECT_EQ(image.levels[0].argb, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF808080u}));
    const std::string shortData = "P6 2 2 255\n\x01\x02";
    Image none;
    // 2 x 2 pixels of three bytes need 12 bytes; only 2 are there.
    EXPECT_FALSE(DecodeImage(shortData.data(), shortData.size(), true, &none, nullptr));
}

TEST(D3dxImage, DdsBlocksMasksAndMips) {
    // DXT1 8 x 4 with two more levels; red, then green, blue, white blocks.
    Bytes dds = DdsHeader(8, 4, 3, 0x4, fmt::DXT1, 0, 0, 0, 0, 0);
    // A DXT1 block is 8 bytes and covers 4 x 4 pixels. The 8 x 4 level takes two blocks, and the 4
    // x 2 and 2 x 1 levels take one each, as a small level still fills a block.
    PutSolidDxt1(dds, 0xF800);
    PutSolidDxt1(dds, 0x07E0);
    PutSolidDxt1(dds, 0x001F);
    PutSolidDxt1(dds, 0xFFFF);
    Image image = Decode(dds);
    EXPECT_EQ(image.fileFormat, FileFormat::DDS);
    EXPECT_EQ(image.format, fmt::DXT1);
    EXPECT_EQ(image.mipLevels, 3);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].argb[0], 0xFFFF0000u);
    // Pixel 7 of the first row lies in the second block, which is green.
    EXPECT_EQ(image.levels[0].argb[7], 0xFF00FF00u);
    EXPECT_EQ(image.levels[1].width, 4);
    EXPECT_EQ(image.levels[1].height, 2);
    EXPECT_EQ(image.levels[1].argb[0], 0xFF0000FFu);
    EXPECT_EQ(image.levels[2].argb[0], 0xFFFFFFFFu);
    // The compressed bytes are kept beside the decoded pixels: two blocks of 8 bytes.
    EXPECT_EQ(image.levels[0].blocks.size(), 16u);

    // A file that lacks part of the levels it declares is refused, wherever it was cut.
    for (size_t cut : {dds.size() - 1, dds.size() - 8, size_t(128 + 15)}) {
        Image none;
        std::string error;
        EXPECT_FALSE(DecodeImage(dds.data(), cut, true, &none, &error)) << cut;
        // Searching backward from position 0 can match only there, so this tests how the message
        // begins.
        EXPECT_EQ(error.rfind("DDS: pixel data cut short", 0), 0u) << error;
    }

    // Uncompressed, described by masks: A8B8G8R8 order is read through its masks.
    Bytes abgr = DdsHeader(1, 1, 1, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    // Red is the lowest byte here: 0x80332211 reads as alpha 0x80, red 0x11, green 0x22 and blue
    // 0x33.
    Put32(abgr, 0x80332211u);
    image = Decode(abgr);
    EXPECT_EQ(image.format, fmt::A8R8G8B8);
    EXPECT_EQ(image.levels[0].argb[0], 0x80112233u);
    Bytes l8 = DdsHeader(1, 1, 1, 0x20000, 0, 8, 0xFF, 0, 0, 0);
    l8.push_back(9);
    image = Decode(l8);
    EXPECT_EQ(image.format, fmt::L8);
    EXPECT_EQ(image.levels[0].argb[0], 0xFF090909u);
}

TEST(D3dxImage, DdsLayoutsTheDeviceLacksAreConvertedOrNamed) {
    constexpr uint32_t kBumpDuDv = 0x80000, kBumpLuminance = 0x40000, kPalette8 = 0x20, kFourCC = 0x4;
    // Takes the header by value, so the data is appended to a copy.
    auto file = [](Bytes header, const Bytes& data) {
        header.insert(header.end(), data.begin(), data.end());
        return header;
    };
    // 256 entries of 4 bytes come before the pixels. Entry 1 starts at byte 4, and its 10, 20, 30,
    // 40 reads as 0x280A141E.
    Bytes palette(1024, 0);
    palette[4] = 10, palette[5] = 20, palette[6] = 30, palette[7] = 40;  // entry 1: red, green, blue, alpha
    palette.push_back(1);  // the pixel
    const struct {
        const char* name;
        Bytes dds;
        uint32_t format;  // reported; 0 when refused
        // Left empty where the row checks the format alone. In the A2B10G10R10 row the bytes form
        // 0xE00003FF: red 1023 becomes 0xFF, green is 0, blue 512 of 1023 becomes 0x80, and the
        // two alpha bits are full.
        std::vector<uint32_t> argb;
        const char* refusal;
    } cases[] = {
        {"V8U8 by code", file(DdsHeader(1, 1, 1, kFourCC, fmt::V8U8, 0, 0, 0, 0, 0), {0x10, 0xF0}), fmt::V8U8,
         {}, nullptr},
        {"V8U8 by masks", file(DdsHeader(1, 1, 1, kBumpDuDv, 0, 16, 0xFF, 0xFF00, 0, 0), {0x10, 0xF0}), fmt::V8U8,
         {}, nullptr},
        {"V16U16", file(DdsHeader(1, 1, 1, kFourCC, 64, 0, 0, 0, 0, 0), {0x00, 0x10, 0x00, 0xF0}), fmt::V8U8, {},
         nullptr},
        {"A2B10G10R10", file(DdsHeader(1, 1, 1, kFourCC, 31, 0, 0, 0, 0, 0), {0xFF, 0x03, 0x00, 0xE0}),
         fmt::A8R8G8B8, {0xFFFF0080u}, nullptr},
        {"G16R16", file(DdsHeader(1, 1, 1, kFourCC, 34, 0, 0, 0, 0, 0), {0x00, 0xAB, 0x00, 0xCD}), fmt::X8R8G8B8,
         {0xFFABCD00u}, nullptr},
        {"UYVY", file(DdsHeader(2, 1, 1, kFourCC, FourCC('U', 'Y', 'V', 'Y'), 0, 0, 0, 0, 0), {128, 235, 128, 16}),
         fmt::X8R8G8B8, {0xFFFFFFFFu, 0xFF000000u}, nullptr},
        {"YUY2", file(DdsHeader(2, 1, 1, kFourCC, FourCC('Y', 'U', 'Y', '2'), 0, 0, 0, 0, 0), {16, 128, 235, 128}),
         fmt::X8R8G8B8, {0xFF000000u, 0xFFFFFFFFu}, nullptr},
        {"P8", file(DdsHeader(1, 1, 1, kPalette8, 0, 8, 0, 0, 0, 0), palette), fmt::A8R8G8B8, {0x280A141Eu},
         nullptr},
        {"X8L8V8U8 by code", file(DdsHeader(1, 1, 1, kFourCC, 62, 0, 0, 0, 0, 0), {0, 0, 0, 0}), 0, {},
         "DDS: the pixel format X8L8V8U8 is not supported by the device"},
        {"X8L8V8U8 by masks", file(DdsHeader(1, 1, 1, kBumpLuminance, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0), {0, 0, 0, 0}),
         0, {}, "DDS: the pixel format X8L8V8U8 is not supported by the device"},
        {"L6V5U5", file(DdsHeader(1, 1, 1, kBumpLuminance, 0, 16, 0x1F, 0x3E0, 0xFC00, 0), {0, 0}), 0, {},
         "DDS: the pixel format L6V5U5 is not supported by the device"},
        {"unknown code", file(DdsHeader(1, 1, 1, kFourCC, FourCC('A', 'B', 'C', 'D'), 0, 0, 0, 0, 0), {0, 0, 0, 0}),
         0, {}, "DDS: the pixel format 'ABCD' is not supported by the device"},
    };
    for (const auto& c : cases) {
        Image image;
        std::string error;
        const bool decoded = DecodeImage(c.dds.data(), c.dds.size(), true, &image, &error);
        EXPECT_EQ(decoded, c.format != 0) << c.name << ": " << error;
        // A refused file has no levels to look at, so its message is compared in full and the
        // pixel checks are skipped.
        if (!decoded) {
            EXPECT_EQ(error, c.refusal ? c.refusal : "") << c.name;
            continue;
        }
        EXPECT_EQ(image.format, c.format) << c.name;
        if (!c.argb.empty()) {
            EXPECT_EQ(image.levels[0].argb, c.argb) << c.name;
        }
    }
    // Signed U and V come out alike from V8U8 and, cut to 8 bits, from V16U16.
    const Bytes v8 = file(DdsHeader(1, 1, 1, kFourCC, fmt::V8U8, 0, 0, 0, 0, 0), {0x10, 0xF0});
    const Bytes v16 = file(DdsHeader(1, 1, 1, kFourCC, 64, 0, 0, 0, 0, 0), {0x00, 0x10, 0x00, 0xF0});
    const Image fromV8 = Decode(v8), fromV16 = Decode(v16);
    ASSERT_FALSE(fromV8.levels.empty());
    ASSERT_FALSE(fromV16.levels.empty());
    // The high bytes of the 16-bit values are the same 0x10 and 0xF0. The mask keeps red and
    // green, where U and V end up, and leaves blue and alpha out.
    EXPECT_EQ(fromV8.levels[0].argb[0] & 0xFFFF00u, fromV16.levels[0].argb[0] & 0xFFFF00u);

    // A cube map holds six faces of every level.
    Bytes cube = DdsHeader(4, 4, 1, kFourCC, fmt::DXT1, 0, 0, 0, 0, 0);
    // Bytes 112 and 113 hold the low half of the header's second capability word, which becomes
    // 0xFE00: the cube map bit and one bit for each face.
    cube[112] = 0x00, cube[113] = 0xFE;  // cube map with all six faces
    for (int face = 0; face < 6; ++face) PutSolidDxt1(cube, 0xF800);
    Image image;
    std::string error;
    EXPECT_TRUE(DecodeImage(cube.data(), cube.size(), true, &image, &error)) << error;
    EXPECT_EQ(image.resourceType, 5u);
    // Eight bytes less is one DXT1 block, so the sixth face is missing entirely.
    EXPECT_FALSE(DecodeImage(cube.data(), cube.size() - 8, true, &image, &error));
}

TEST(D3dxImage, ReasonsAndWarningsReachTheDebugOutput) {
    struct Lines {
        std::vector<std::string> seen;
        // Static, so it can be passed as a plain function pointer; the object comes back through
        // the user argument.
        static void Take(void* user, const char* text) { static_cast<Lines*>(user)->seen.push_back(text); }
    } lines;
    tessark::platform::SetDebugOutputHandler(&Lines::Take, &lines);
    std::vector<uint8_t> grey(32 * 32);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
    const Bytes jpeg = MakeJpeg(32, 32, 1, grey), bmp = MakeBmp(24, true);
    Image image;
    // A JPEG cut short decodes, with a warning; a bitmap cut short is refused.
    EXPECT_TRUE(DecodeImage(jpeg.data(), jpeg.size() * 2 / 3, true, &image, nullptr));
    EXPECT_FALSE(image.warning.empty());
    EXPECT_FALSE(DecodeImage(bmp.data(), bmp.size() - 1, true, &image, nullptr));
    // Removed before lines goes out of scope, since the handler holds its address.
    tessark::platform::SetDebugOutputHandler(nullptr, nullptr);
    // One line for each of the two calls. Both pass a null error pointer, so the debug output is
    // where the reason can be read.
    ASSERT_EQ(lines.seen.size(), 2u);
    EXPECT_EQ(lines.seen[0].rfind("D3DX: JPEG: ", 0), 0u) << lines.seen[0];
    EXPECT_EQ(lines.seen[1], "D3DX: BMP: pixel data cut short\n");
}

TEST(D3dxImage, RejectsWhatIsNotAnImage) {
    const Bytes png = MakePng(4, 4, PNG_FORMAT_RGBA, std::vector<uint8_t>(64, 1));
    std::vector<uint32_t> jpegPixels;
    // Cut to its first 40 bytes this JPEG is refused, unlike one cut at two thirds, which decodes
    // with a warning.
    const Bytes jpeg = MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1));
    const Bytes dds = DdsHeader(4, 4, 1, 0x4, FourCC('A', 'B', 'C', 'D'), 0, 0, 0, 0, 0);
    // Only a header: the width alone has to be reason enough to refuse it.
    const Bytes huge = DdsHeader(100000, 4, 1, 0x4, fmt::DXT1, 0, 0, 0, 0, 0);
    const std::string text = "hello, this is not a picture at all";
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes(text.begin(), text.end())},
        {"PNG cut short", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"JPEG cut short", Bytes(jpeg.begin(), jpeg.begin() + 40)},
        {"bitmap header only", Bytes({'B', 'M', 0, 0, 0, 0})},
        {"unknown DDS format", dds},
        {"DDS too large", huge},
    };
    for (const auto& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(DecodeImage(c.data.data(), c.data.size(), true, &image, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // A refusal leaves no levels behind, not even partly filled ones.
        EXPECT_TRUE(image.levels.empty()) << c.name;
    }
}

TEST(D3dxPixels, FormatsRoundTrip) {
    // Opaque red, half-transparent green, fully transparent blue and a grey, so that lost alpha
    // and rounding both show.
    const std::vector<uint32_t> in = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF808080u};
    struct Case {
        uint32_t format;
        // What reading gives after the format has dropped precision. In R5G6B5 the grey 0x80
        // becomes 16 of 31 and 32 of 63, which widen to 0x84 and 0x82. L8 weighs the colours, so
        // red is 0x36, green 0xB6 and blue 0x12.
        std::vector<uint32_t> expected;
        // Shows the byte order in memory, which a round trip alone would not: a swap made in both
        // directions would cancel out. Signed formats store the value less 128, so 0xFF is 0x7F
        // and 0 is 0x80.
        std::vector<uint8_t> firstBytes;  // how the first pixel is stored
    };
    const Case cases[] = {
        {fmt::A8R8G8B8, in, {0x00, 0x00, 0xFF, 0xFF}},
        {fmt::X8R8G8B8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u}, {0x00, 0x00, 0xFF, 0xFF}},
        {fmt::R8G8B8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u}, {0x00, 0x00, 0xFF}},
        {fmt::R5G6B5, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848284u}, {0x00, 0xF8}},
        {fmt::A1R5G5B5, {0xFFFF0000u, 0xFF00FF00u, 0x000000FFu, 0xFF848484u}, {0x00, 0xFC}},
        {fmt::X1R5G5B5, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848484u}, {0x00, 0xFC}},
        {fmt::A4R4G4B4, {0xFFFF0000u, 0x8800FF00u, 0x000000FFu, 0xFF888888u}, {0x00, 0xFF}},
        {fmt::A8, {0xFF000000u, 0x80000000u, 0x00000000u, 0xFF000000u}, {0xFF}},
        {fmt::L8, {0xFF363636u, 0xFFB6B6B6u, 0xFF121212u, 0xFF808080u}, {0x36}},
        {fmt::A8L8, {0xFF363636u, 0x80B6B6B6u, 0x00121212u, 0xFF808080u}, {0x36, 0xFF}},
        {fmt::V8U8, {0xFFFF00FFu, 0xFF00FFFFu, 0xFF0000FFu, 0xFF8080FFu}, {0x7F, 0x80}},
        {fmt::Q8W8V8U8, in, {0x7F, 0x80, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        const int bpp = FormatBytes(c.format);
        std::vector<uint8_t> bits(size_t(bpp) * 4);
        // The pitch is two pixels, so the four inputs are laid out as a 2 x 2 image.
        WritePixels(c.format, bits.data(), bpp * 2, 2, 2, in.data());
        EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + bpp), c.firstBytes) << c.format;
        std::vector<uint32_t> out(4);
        ReadPixels(c.format, bits.data(), bpp * 2, 0, 0, 2, 2, out.data());
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

TEST(D3dxPixels, DxtEncodeAndDecode) {
    // 6 x 5 image: blocks cover 8 x 8; a red/blue left half, a transparent pixel, an alpha ramp.
    const int w = 6, h = 5;
    std::vector<uint32_t> in(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[size_t(y * w + x)] = (x < 4 ? 0xFFFF0000u : 0xFF0000FFu);
    // Puts one transparent pixel into a block of red, so DXT1 has to use its mode with a
    // transparent entry.
    in[1] = 0x00000000u;
    for (uint32_t format : {fmt::DXT1, fmt::DXT3, fmt::DXT5}) {
        std::vector<uint8_t> bits(FormatSize(format, w, h));
        // For block formats the pitch is the size of one row of blocks, not of one row of pixels.
        WritePixels(format, bits.data(), int(FormatPitch(format, w)), w, h, in.data());
        std::vector<uint32_t> out(in.size());
        ReadPixels(format, bits.data(), int(FormatPitch(format, w)), 0, 0, w, h, out.data());
        EXPECT_EQ(out[0], 0xFFFF0000u) << format;
        // Only alpha is checked: the colour under a fully transparent pixel need not survive.
        EXPECT_EQ(out[1] >> 24, 0u) << format;
        EXPECT_EQ(out[5], 0xFF0000FFu) << format;
        // Pixel (3, 4) is in the second row of blocks, so a wrong pitch would show here.
        EXPECT_EQ(out[size_t(4 * w + 3)], 0xFFFF0000u) << format;
        // A rectangle that starts inside a block.
        uint32_t one = 0;
        // Pixel (5, 4) is the second column of the bottom right block.
        ReadPixels(format, bits.data(), int(FormatPitch(format, w)), 5, 4, 1, 1, &one);
        EXPECT_EQ(one, 0xFF0000FFu) << format;
    }
    // Alpha ramp in DXT5 within the 8-step palette's error.
    std::vector<uint32_t> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[size_t(i)] = uint32_t(i * 17) << 24 | 0x00FFFFFFu;
    std::vector<uint8_t> block(16);
    WritePixels(fmt::DXT5, block.data(), 16, 4, 4, ramp.data());
    std::vector<uint32_t> back(16);
    ReadPixels(fmt::DXT5, block.data(), 16, 0, 0, 4, 4, back.data());
    // Eight alpha levels from 0 to 255 are about 36.4 apart, so the nearest is at most about 18.2
    // away.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(int(back[size_t(i)] >> 24), i * 17, 19) << i;
    EXPECT_EQ(back[0] >> 24, 0u);
    // The two ends of the ramp must be exact, so that fully clear and fully opaque stay so.
    EXPECT_EQ(back[15] >> 24, 255u);
}

TEST(D3dxResample, BoxPointAndNone) {
    const std::vector<uint32_t> src = {0xFF000000u, 0xFF040404u, 0xFF080808u,
                                       0x00000000u, 0xFF0C0C0Cu, 0xFF101010u};  // 3 x 2
    std::vector<uint32_t> out(2);
    // 3 -> 2 columns and 2 -> 1 row: each output covers 1.5 source columns.
    Resample(src.data(), 3, 2, out.data(), 2, 1, Scale::Box);
    // left: (a(0,0) + a(0,1) + 0.5 (a(1,0) + a(1,1))) / 3 per channel
    EXPECT_EQ(out[0] >> 24, uint32_t((255 + 0 + 0.5 * (255 + 255)) / 3 + 0.5));
    EXPECT_EQ(out[0] & 0xFF, uint32_t((0 + 0 + 0.5 * (4 + 12)) / 3 + 0.5));
    // (8 + 8 + 16) / 3 + 0.5 is 11.17, cut to 11. Colour is averaged without regard to alpha.
    EXPECT_EQ(out[1] & 0xFF, uint32_t((0.5 * (4 + 12) + 8 + 16) / 3 + 0.5));

    std::vector<uint32_t> big(9);
    const uint32_t one = 0x11223344u;
    Resample(&one, 1, 1, big.data(), 3, 3, Scale::Box);
    for (uint32_t c : big) EXPECT_EQ(c, one);

    std::vector<uint32_t> four = {1, 2, 3, 4};
    std::vector<uint32_t> two(2);
    Resample(four.data(), 4, 1, two.data(), 2, 1, Scale::Point);
    // Each output takes the source at its centre: 0.5 * 2 = 1 and 1.5 * 2 = 3, which are the
    // values 2 and 4.
    EXPECT_EQ(two, (std::vector<uint32_t>{2, 4}));

    // Filled with 7 beforehand, so the zeros expected in the third column must have been written
    // by Resample and were not simply left there.
    std::vector<uint32_t> padded(6, 7);
    Resample(four.data(), 2, 2, padded.data(), 3, 2, Scale::None);
    EXPECT_EQ(padded, (std::vector<uint32_t>{1, 2, 0, 3, 4, 0}));

    EXPECT_EQ(ScaleForFilter(1), Scale::None);
    EXPECT_EQ(ScaleForFilter(2), Scale::Point);
    // The filter is in the low bits; flags above it do not change the choice.
    EXPECT_EQ(ScaleForFilter(3 | 0x80000), Scale::Box);
    EXPECT_EQ(ScaleForFilter(0xFFFFFFFFu), Scale::Box);
    EXPECT_TRUE(IsValidFilter(5 | 0x70000));
    EXPECT_FALSE(IsValidFilter(0));
    EXPECT_FALSE(IsValidFilter(9));
}

TEST(D3dxResample, ColorKeyMatchesAlphaToo) {
    std::vector<uint32_t> px = {0xFFFF00FFu, 0x80FF00FFu, 0xFF00FF00u};
    ApplyColorKey(px.data(), px.size(), 0xFFFF00FFu);
    // The key is compared with all 32 bits, so the same colour with alpha 0x80 stays. A match
    // becomes 0, colour and alpha alike.
    EXPECT_EQ(px, (std::vector<uint32_t>{0u, 0x80FF00FFu, 0xFF00FF00u}));
    ApplyColorKey(px.data(), px.size(), 0);
    EXPECT_EQ(px[2], 0xFF00FF00u);
}

}  // namespace
