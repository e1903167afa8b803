// Small helpers for driving the rasteriser with hand-made vertices.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <d3d8types.h>

#include "raster/raster.h"

namespace rt {

using tessark::sw::PixelState;
using tessark::sw::Primitive;
using tessark::sw::RasterVertex;
using tessark::sw::Rasterizer;
using tessark::sw::SurfaceData;
using tessark::sw::TextureData;

// Copies the float's bit pattern into a DWORD, the form in which Direct3D render and stage states
// carry float values: F(1.0f) gives 0x3F800000, where a plain conversion would give 1.
inline uint32_t F(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// Owns tightly packed pixels. The fill argument is a byte, not a colour, and is repeated through
// every byte of every pixel.
struct Image {
    int width, height, bpp;
    uint32_t format;
    std::vector<uint8_t> bytes;
    Image(int w, int h, uint32_t fmt = D3DFMT_A8R8G8B8, uint8_t fill = 0)
        : width(w), height(h), bpp(tessark::sw::BytesPerPixel(fmt)), format(fmt),
          bytes(size_t(w) * size_t(h) * size_t(bpp), fill) {}
    // The surface points into bytes, so the Image must outlive it and bytes must not be resized
    // while it is in use.
    SurfaceData Surface() {
        SurfaceData s;
        s.format = format;
        s.width = width;
        s.height = height;
        s.pitch = width * bpp;
        s.bits = bytes.data();
        return s;
    }
    uint32_t At(int x, int y) { return tessark::sw::ReadTexelArgb(Surface(), x, y); }
    // Returns the stored bits with no format conversion, unlike At. The offset assumes four bytes
    // per pixel, so use it on 32-bit formats only.
    uint32_t Raw32(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + (size_t(y) * width + x) * 4, 4);
        return v;
    }
    void Set(int x, int y, uint32_t argb) { tessark::sw::WriteTexelArgb(Surface(), x, y, argb); }
    void Fill(uint32_t argb) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, argb);
    }
};

// One-level texture over an Image (or several for mip chains).
struct Texture {
    std::vector<Image> levels;
    TextureData data;
    // Works on its own copy of the images, so finish drawing into them before building the
    // texture. At least one level is needed, since levels[0] supplies the format. data points into
    // levels, so the object must stay alive while a PixelState refers to it.
    explicit Texture(std::vector<Image> lv) : levels(std::move(lv)) {
        data.format = levels[0].format;
        data.levelCount = int(levels.size());
        for (size_t i = 0; i < levels.size(); ++i) data.levels[i] = levels[i].Surface();
    }
};

struct Scene {
    Image target;
    Image depth;
    PixelState state;
    Rasterizer raster{1};

    // Passing 0 for depthFmt means no depth buffer: depth becomes a 1x1 dummy, state.depth is not
    // set and Z testing is off. state points into target and depth, which belong to this Scene.
    explicit Scene(int w, int h, uint32_t fmt = D3DFMT_A8R8G8B8, uint32_t depthFmt = 0)
        : target(w, h, fmt), depth(depthFmt ? w : 1, depthFmt ? h : 1, depthFmt ? depthFmt : D3DFMT_D16) {
        tessark::sw::SetDefaultPixelStates(state);
        state.target = target.Surface();
        if (depthFmt) state.depth = depth.Surface();
        state.viewportWidth = w;
        state.viewportHeight = h;
        // Untextured by default: colour comes from the vertices.
        state.stageState[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
        state.stageState[0][D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
        state.stageState[0][D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;
        state.renderState[D3DRS_CULLMODE] = D3DCULL_NONE;
        state.renderState[D3DRS_ZENABLE] = depthFmt ? D3DZB_TRUE : D3DZB_FALSE;
    }
    void Draw(Primitive type, const std::vector<RasterVertex>& v, size_t count = 0) {
        // With count left at 0 the whole list is drawn: six vertices make 6 / 3 = 2 triangles or 6
        // / 2 = 3 lines. Integer division drops an incomplete last primitive.
        size_t per = type == Primitive::Points ? 1 : type == Primitive::Lines ? 2 : 3;
        raster.Draw(state, type, v.data(), v.size(), nullptr, count ? count : v.size() / per);
    }
    void Clear(uint32_t flags, uint32_t color, float z = 1.0f, uint32_t stencil = 0) {
        raster.Clear(state, nullptr, 0, flags, color, z, stencil);
    }
    uint32_t At(int x, int y) { return target.At(x, y); }
    int CountNot(uint32_t argb) {
        int n = 0;
        for (int y = 0; y < target.height; ++y)
            for (int x = 0; x < target.width; ++x) n += At(x, y) != argb;
        return n;
    }
};

inline RasterVertex V(float x, float y, uint32_t argb = 0xFFFFFFFF, float z = 0.5f, float rhw = 1.0f) {
    // Value initialisation zeroes what is not set below, such as specular and the texture
    // coordinates.
    RasterVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = rhw;
    v.diffuse[0] = float((argb >> 16) & 0xFF) / 255.0f;
    v.diffuse[1] = float((argb >> 8) & 0xFF) / 255.0f;
    v.diffuse[2] = float(argb & 0xFF) / 255.0f;
    v.diffuse[3] = float(argb >> 24) / 255.0f;
    v.fog = 1.0f;
    v.pointSize = 1.0f;
    return v;
}

inline RasterVertex VT(float x, float y, float u, float v, uint32_t argb = 0xFFFFFFFF) {
    RasterVertex r = V(x, y, argb);
    // Every coordinate set gets the same values, so later texture stages sample at the same place
    // as stage 0.
    for (auto& t : r.tex) {
        t[0] = u;
        t[1] = v;
        t[2] = 0;
        t[3] = 1;
    }
    return r;
}

// Two triangles covering [x0, x1) x [y0, y1) of pixel centres when given pixel edges.
inline std::vector<RasterVertex> Quad(float x0, float y0, float x1, float y1, uint32_t argb = 0xFFFFFFFF,
                                      float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    RasterVertex a = VT(x0, y0, u0, v0, argb), b = VT(x1, y0, u1, v0, argb);
    RasterVertex c = VT(x1, y1, u1, v1, argb), d = VT(x0, y1, u0, v1, argb);
    // The triangles share the a-c diagonal. Tests that edit vertices rely on this order: 0 and 3
    // are top left, 1 top right, 2 and 4 bottom right, 5 bottom left.
    return {a, b, c, a, c, d};
}

// Returns a signed int so that Near can subtract two channels and get a negative difference
// instead of a wrapped one.
inline int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Every channel within tol.
inline ::testing::AssertionResult Near(uint32_t got, uint32_t want, int tol = 1) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(Channel(got, s) - Channel(want, s)) > tol)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " want 0x" << want;
    return ::testing::AssertionSuccess();
}

}  // namespace rt
