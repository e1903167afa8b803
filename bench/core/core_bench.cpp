// Cost of the channel graph's hot operations: child fetch, the per-frame guard, list appends.
// Compare the per-item times with each other rather than with absolute numbers.
#include "ChannelType.h"
#include "EngineInterface.h"
#include "Zor_Channel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {
const GUID kType = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0, 0, 0, 0, 0, 0x09, 0x01}};

// Reports one fixed GUID as both type and base type, and re-exports CheckRenderCount so that a
// benchmark can call it from outside the class.
class BenchChannel : public Zor_Channel {
public:
    ChannelType GetChannelType() override {
        ChannelType t;
        t.type = t.baseType = kType;
        return t;
    }
    using Zor_Channel::CheckRenderCount;
};

void BM_GetChildOfVariableRun(benchmark::State& state) {
    const int n = (int)state.range(0);
    BenchChannel parent;
    ChildCreation d;
    d.acceptedType.type = wildcardTypeGuid;
    parent.SetChildCreateType(d, 0);
    std::vector<std::unique_ptr<BenchChannel>> children;
    // The vector owns the children and the parent is given raw pointers, so the vector has to
    // outlive the timed loop.
    for (int i = 0; i < n; ++i) {
        children.push_back(std::make_unique<BenchChannel>());
        parent.SetChild(children.back().get(), -1, 0);
    }
    for (auto _ : state)
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(parent.GetChild(i));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GetChildOfVariableRun)->Arg(8)->Arg(512);

void BM_CheckRenderCount(benchmark::State& state) {
    EngineInterface engine;
    // The global points at a local object, so it is cleared again below before the engine goes out
    // of scope.
    globalEngine = &engine;
    BenchChannel c;
    int frame = 0;
    for (auto _ : state) {
        // The masked count runs 1, 2, up to 1023, then 0, so it differs from the pass before. The
        // first call below meets a new count, the second meets the same one again.
        engine.SetTreeCalculateCount(++frame & 1023);
        benchmark::DoNotOptimize(c.CheckRenderCount());
        benchmark::DoNotOptimize(c.CheckRenderCount());
    }
    globalEngine = nullptr;
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CheckRenderCount);

void BM_ListAppend(benchmark::State& state) {
    const int n = (int)state.range(0);
    for (auto _ : state) {
        // A new list on every pass, so growth from empty and the destruction are timed along with
        // the appends.
        Zor_List list;
        for (int i = 0; i < n; ++i) list.AddItem(&list);
        benchmark::DoNotOptimize(list.GetItem(n - 1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListAppend)->Arg(64)->Arg(65536);
}  // namespace
