// The demo's render channel: each frame clears to a dark blue and draws a wire cube through the
// device channel's line service, turned a little further every frame.
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_RenderChannel.h>

#include <cmath>
#include <cstring>

namespace {

constexpr GUID kDemoRenderGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF2}};

ChannelType MakeType() {
    ChannelType t;
    std::strcpy(t.name, "Demo Render");
    t.type = kDemoRenderGuid;
    t.baseType = KOX_DX8_RENDER_GUID;  // stands in wherever a render channel is accepted
    return t;
}
ChannelType demoRenderType = MakeType();

class DemoRender final : public Kox_DX8_RenderChannel {
public:
    DemoRender() {
        SetChannelName("Demo Render");
        SetClearColor(0xFF102040);
    }
    ChannelType GetChannelType() override { return demoRenderType; }

    void RenderObjects() override {
        if (!directGraphics_) return;
        IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
        if (!device) return;
        directGraphics_->SetRenderState(D3DRS_LIGHTING, FALSE);
        directGraphics_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        directGraphics_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        directGraphics_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        directGraphics_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        directGraphics_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        directGraphics_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFD040);
        device->SetTexture(0, nullptr);

        // The cube sits 6 units in front of the eye and turns about two axes.
        D3DXMATRIX view, turnY, turnX, move;
        D3DXMatrixRotationY(&turnY, angle_);
        D3DXMatrixRotationX(&turnX, angle_ * 0.6f);
        D3DXMatrixTranslation(&move, 0.0f, 0.0f, 6.0f);
        D3DXMatrixMultiply(&view, &turnY, &turnX);
        D3DXMatrixMultiply(&view, &view, &move);
        device->SetTransform(D3DTS_VIEW, &view);
        angle_ += 0.02f;

        static const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        for (const auto& e : edges)
            directGraphics_->DrawLine(D3DXVECTOR3(c[e[0]][0], c[e[0]][1], c[e[0]][2]),
                                      D3DXVECTOR3(c[e[1]][0], c[e[1]][1], c[e[1]][2]));
    }

private:
    float angle_ = 0.5f;
};

}  // namespace

PLUGIN_EXPORT Zor_Channel* InitDLL() { return new DemoRender; }
PLUGIN_EXPORT ChannelType* GetType() { return &demoRenderType; }
