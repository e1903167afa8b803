// Cost of ordering a scene's objects by distance per frame, by object count. Compare the
// per-object times across counts (the order is kept by insertion) rather than absolute numbers.
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

ChannelType Record(const char* name, const GUID& type, const GUID& baseType) {
    ChannelType t;
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.type = type;
    t.baseType = baseType;
    return t;
}

// An object at a fixed place that draws nothing.
class PlacedObject : public Kox_DX8_ObjectChannel {
public:
    explicit PlacedObject(float x, float y, float z) {
        typeCache = new ChannelType(Record("DX8 3D Object", KOX_DX8_OBJECT_GUID, KOX_DX8_OBJECT_GUID));
        D3DXMatrixTranslation(&place_, x, y, z);
    }
    D3DXMATRIX GetObjectMatrix() override { return place_; }
    void DrawSurfaces() override { benchmark::ClobberMemory(); }
    void DrawTransparentSurfaces() override { benchmark::ClobberMemory(); }

private:
    D3DXMATRIX place_;
};

// A depth sort over a device channel that has no device: only the ordering and the passes run.
class SortOnly : public Kox_DX8_DepthSortRender {
public:
    explicit SortOnly(Kox_DX8_DirectGraphicsChannel* device) { directGraphics_ = device; }
};

void BM_DepthSortOrder(benchmark::State& state) {
    const int n = (int)state.range(0);
    Kox_DX8_DirectGraphicsChannel device;
    SortOnly render(&device);
    std::vector<std::unique_ptr<PlacedObject>> objects;
    std::srand(7);
    for (int i = 0; i < n; ++i) {
        objects.push_back(std::make_unique<PlacedObject>((float)(std::rand() % 200 - 100),
                                                         (float)(std::rand() % 200 - 100),
                                                         (float)(std::rand() % 200)));
        render.SetChild(objects.back().get(), -1, 1);
    }
    for (auto _ : state) render.DoRenderWithSort();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DepthSortOrder)->Arg(16)->Arg(256)->Arg(1024);

}  // namespace
