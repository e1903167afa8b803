// A small software device for checking the effects' program texts: the texts come from the
// plug-in's effects folder, are assembled as the effects assemble them and drawn into an
// A8R8G8B8 target whose pixels (alpha included) are read back.
#pragma once

#include <d3d8.h>
#include <d3d8_test.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/test_hooks.h"

namespace effecttests {

// Binary mode keeps the text byte for byte. A file that cannot be opened gives an empty string and
// no failure here, so a wrong name first shows when the text is assembled or its program is
// created.
inline std::string ReadEffectText(const std::string& name) {
    std::ifstream in(std::string(TESSARK_EFFECTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The assembled tokens, empty (with the assembler's message as a failure) when it fails.
inline std::vector<DWORD> AssembleText(const std::string& text, DWORD flags) {
    // Both start as null because either may stay unset; the releases at the end test each one on
    // its own.
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(text.data(), UINT(text.size()), flags, nullptr, &code, &errors);
    std::vector<DWORD> tokens;
    if (SUCCEEDED(hr) && code != nullptr) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // GetBufferSize counts bytes and a token takes four, so a 20-byte buffer gives 5 tokens.
        // They are copied because the buffer is released before the return.
        tokens.assign(p, p + code->GetBufferSize() / 4);
    } else {
        // ADD_FAILURE marks the test as failed but does not leave the function, so the buffers are
        // still released and the caller gets the empty vector.
        ADD_FAILURE() << (errors ? static_cast<const char*>(errors->GetBufferPointer())
                                 : "assembly failed");
    }
    if (code) code->Release();
    if (errors) errors->Release();
    return tokens;
}

// Shift 24 picks alpha, 16 red, 8 green and 0 blue: Channel(0x80402010, 16) is 0x40.
inline uint8_t Channel(uint32_t argb, int shift) { return uint8_t((argb >> shift) & 0xFF); }

// Each channel within `steps` of the expected value.
inline ::testing::AssertionResult NearArgb(uint32_t got, uint32_t want, int steps = 2) {
    // Alpha is compared like the colours. With the default of 2 steps, 0x80 matches 0x82 but not
    // 0x83.
    for (int s = 0; s < 32; s += 8) {
        if (std::abs(int(Channel(got, s)) - int(Channel(want, s))) > steps) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08x is not 0x%08x", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Packs clamped components, rounding to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, so
// Argb(1, 0.5f, 0, 2) is 0xFF8000FF.
inline uint32_t Argb(float a, float r, float g, float b) {
    auto q = [](float v) {
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return uint32_t(v * 255.0f + 0.5f);
    };
    return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

// Gives each test a fresh device already drawing into target_. Programs and textures made through
// the helpers are noted in the vectors below and freed in TearDown, so a test must not free them
// itself.
class EffectProgramTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 8;

    // A failed ASSERT leaves SetUp at once with the later pointers still null. Google Test then
    // skips the test body but still runs TearDown, which is why TearDown checks these pointers.
    void SetUp() override {
        tessark::d3d8test::ResetTestState();
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = kSize;
        p.BackBufferHeight = kSize;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // No window is created; the handle is only a non-null number.
        p.hDeviceWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        p.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device_),
                  D3D_OK);
        // The back buffer format has no alpha, so programs are drawn into this A8R8G8B8 texture,
        // where the alpha they write can be read back.
        ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target_),
                  D3D_OK);
        ASSERT_EQ(target_->GetSurfaceLevel(0, &targetSurface_), D3D_OK);
        // Must come before SetRenderTarget, while the back buffer is still the target. The call
        // adds a reference, which TearDown gives back.
        ASSERT_EQ(device_->GetRenderTarget(&backBuffer_), D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(targetSurface_, nullptr), D3D_OK);
        // Direct3D 8 starts with lighting on and culling by winding; turning both off lets test
        // vertices keep their own colours and be listed in either order.
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Clears the new target, not the back buffer, so a pixel no draw has touched reads as 0.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }

    void TearDown() override {
        if (device_) {
            if (backBuffer_) {
                // Makes the device let go of the target surface before the fixture releases its
                // own references to it.
                device_->SetRenderTarget(backBuffer_, nullptr);
                backBuffer_->Release();
            }
            // A bound texture is also referenced by the device, so the stages are emptied before
            // the textures are released.
            for (int s = 0; s < 4; ++s) device_->SetTexture(s, nullptr);
        }
        for (IDirect3DTexture8* t : textures_) t->Release();
        if (targetSurface_) targetSurface_->Release();
        if (target_) target_->Release();
        // No device check is needed: a handle gets into these lists only after the device has
        // created it.
        for (DWORD h : pixelPrograms_) device_->DeletePixelShader(h);
        for (DWORD h : vertexPrograms_) device_->DeleteVertexShader(h);
        if (device_) {
            // Everything made from the device must be gone by now. A count above 0 means that
            // something, perhaps in the test itself, still holds a reference.
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) d3d_->Release();
        tessark::d3d8test::ResetTestState();
    }

    // Returns 0, with a non-fatal failure, when creation fails; only non-zero handles are kept for
    // deletion.
    DWORD PixelProgram(const std::string& name) {
        std::vector<DWORD> code = AssembleText(ReadEffectText(name), D3DXASM_SKIPVALIDATION);
        DWORD handle = 0;
        EXPECT_EQ(device_->CreatePixelShader(code.data(), &handle), D3D_OK) << name;
        if (handle) pixelPrograms_.push_back(handle);
        return handle;
    }

    // The declaration ties the stream's data to the program's input registers, so it must describe
    // the vertices the test draws.
    DWORD VertexProgram(const std::string& name, const DWORD* declaration) {
        std::vector<DWORD> code = AssembleText(ReadEffectText(name), D3DXASM_DEBUG);
        DWORD handle = 0;
        EXPECT_EQ(device_->CreateVertexShader(declaration, code.data(), &handle, 0), D3D_OK)
            << name;
        if (handle) vertexPrograms_.push_back(handle);
        return handle;
    }

    // A w x h texture of the given texels, row by row, in a 32-bit format.
    IDirect3DTexture8* Texture(UINT w, UINT h, D3DFORMAT format, const std::vector<DWORD>& texels) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT rect;
        EXPECT_EQ(texture->LockRect(0, &rect, nullptr, 0), D3D_OK);
        // Rows are copied one at a time because Pitch may exceed 4 * w. The texels must number at
        // least w * h; with w = 2, row 1 starts at texels[2].
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch, &texels[y * w], 4 * w);
        texture->UnlockRect(0);
        // The list holds the texture's only reference from here; the caller just borrows the
        // pointer.
        textures_.push_back(texture);
        return texture;
    }

    // A failed ASSERT leaves only this helper, and the calling test carries on.
    void PixelConstant(DWORD reg, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        ASSERT_EQ(device_->SetPixelShaderConstant(reg, c, 1), D3D_OK);
    }
    void VertexConstant(DWORD reg, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        ASSERT_EQ(device_->SetVertexShaderConstant(reg, c, 1), D3D_OK);
    }

    // Reads the whole surface back on each call. x and y must lie in 0..7, and pixel (3, 2) is
    // entry 2 * 8 + 3 = 19. A failed read also returns 0, the cleared colour, but is reported by
    // the EXPECT.
    uint32_t TargetPixel(int x, int y) {
        tessark::platform::Frame frame;
        EXPECT_TRUE(tessark::d3d8test::ReadSurface(targetSurface_, &frame));
        if (frame.pixels.empty()) return 0;
        return frame.pixels[size_t(y) * frame.width + x];
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* target_ = nullptr;
    IDirect3DSurface8* targetSurface_ = nullptr;
    IDirect3DSurface8* backBuffer_ = nullptr;
    std::vector<IDirect3DTexture8*> textures_;
    std::vector<DWORD> pixelPrograms_, vertexPrograms_;
};

}  // namespace effecttests
