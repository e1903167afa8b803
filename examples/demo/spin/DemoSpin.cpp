// The demo's turntable: a matrix channel that turns a little further every frame. It stands in
// wherever a matrix is accepted, so an object takes it as its placement.
#include <values/Kox_MatrixChannel.h>


namespace {

constexpr GUID kDemoSpinGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF3}};

class DemoSpin final : public Kox_MatrixChannel {
public:
    DemoSpin() { SetChannelName("Demo Spin"); }

    D3DXMATRIX GetMatrix() override {
        // One step per frame, however many objects ask within it.
        if (CheckRenderCount()) {
            ++frame_;
            D3DXMATRIX m;
            D3DXMatrixRotationYawPitchRoll(&m, frame_ * 0.021f, frame_ * 0.013f, 0.35f);
            *outputMatrix = m;
        }
        return *outputMatrix;
    }

private:
    int frame_ = 0;
};

}  // namespace

KOX_PLUGIN(DemoSpin, "Demo Spin", kDemoSpinGuid, KOX_MATRIX_CHANNEL_GUID);
