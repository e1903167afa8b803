// Every draw an effect makes, as the device saw it when the draw reached the rasteriser: the
// target, the bound textures and programs, the program constants and the streamed buffers.
#pragma once

#include <d3d8.h>
#include <d3d8_test.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/test_hooks.h"

namespace drawrecord {

struct Draw {
    IDirect3DSurface8* target = nullptr;
    D3DSURFACE_DESC targetDesc = {};
    IDirect3DBaseTexture8* textures[4] = {};
    DWORD pixelShader = 0;
    float vs[28][4] = {};  // c0..c27
    float ps[2][4] = {};   // c0, c1
    UINT stride = 0;
    D3DVERTEXBUFFER_DESC vertexDesc = {};
    std::vector<uint8_t> vertices, indices;  // with readBuffers
};

struct Recorder {
    IDirect3DDevice8* device = nullptr;
    bool readBuffers = false;
    std::vector<Draw> draws;
};

inline void Record(void* user, tessark::sw::Primitive, const tessark::sw::RasterVertex*, size_t,
                   const uint32_t*, size_t) {
    auto* r = static_cast<Recorder*>(user);
    IDirect3DDevice8* device = r->device;
    Draw d;
    IDirect3DSurface8* target = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(&target)) && target) {
        d.target = target;  // compared only; the device keeps it
        target->GetDesc(&d.targetDesc);
        target->Release();
    }
    for (DWORD s = 0; s < 4; ++s) {
        IDirect3DBaseTexture8* t = nullptr;
        if (SUCCEEDED(device->GetTexture(s, &t)) && t) {
            d.textures[s] = t;
            t->Release();
        }
    }
    device->GetPixelShader(&d.pixelShader);
    device->GetVertexShaderConstant(0, d.vs, 28);
    device->GetPixelShaderConstant(0, d.ps, 2);
    IDirect3DVertexBuffer8* stream = nullptr;
    if (SUCCEEDED(device->GetStreamSource(0, &stream, &d.stride)) && stream) {
        stream->GetDesc(&d.vertexDesc);
        if (r->readBuffers) tessark::d3d8test::ReadVertexBuffer(stream, &d.vertices);
        stream->Release();
    }
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT base = 0;
    if (r->readBuffers && SUCCEEDED(device->GetIndices(&indices, &base)) && indices) {
        tessark::d3d8test::ReadIndexBuffer(indices, &d.indices);
        indices->Release();
    }
    r->draws.push_back(std::move(d));
}

// The draws `work` makes on `device`.
template <class Work>
std::vector<Draw> Recorded(IDirect3DDevice8* device, bool readBuffers, Work work) {
    Recorder recorder;
    recorder.device = device;
    recorder.readBuffers = readBuffers;
    tessark::d3d8test::SetDrawHook(device, &Record, &recorder);
    work();
    tessark::d3d8test::SetDrawHook(device, nullptr, nullptr);
    return std::move(recorder.draws);
}

// Trace lines that begin with `prefix`, each expected to read `line` in full.
inline int CountLines(const std::vector<std::string>& trace, const std::string& prefix,
                      const std::string& line) {
    int n = 0;
    for (const std::string& t : trace)
        if (t.rfind(prefix, 0) == 0) {
            ++n;
            EXPECT_EQ(t, line);
        }
    return n;
}

}  // namespace drawrecord
