// Cost of the chunk framing for a group-sized file: writing it into memory and reading it back
// the way the group reader does (a Seek per slot, then the slot's chunks in order). Compare the
// bytes-per-second of the two, and across sizes: reading must stay linear in the file size.
#include "chunk_codec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace tessark::chunkio;

namespace {

void WriteGroup(ChunkWriter& w, int channels) {
    int32_t v = 0;
    char name[16] = "channel";
    char record[696] = {};
    w.WriteTag("ZORG");
    w.WriteTag("CHCO");
    w.WriteBlockSize(4);
    w.WriteData(&channels, 4);
    for (int i = 0; i < channels; ++i) {
        const char* tags[] = {"CHIX", "CHIC", "CHNA", "CHIT", "CHLC", "CHLI", "CHUL", "CHRP", "CHUP"};
        for (const char* tag : tags) {
            w.WriteTag(tag);
            w.WriteBlockSize(4);
            w.WriteData(&v, 4);
        }
        w.WriteTag("CHES");
        w.WriteData(record, sizeof record);
        w.WriteTag("OBMA");
        w.WriteData(name, sizeof name);
    }
}

void BM_WriteGroup(benchmark::State& state) {
    ChunkWriter w;
    for (auto _ : state) {
        w.OpenMemory();
        WriteGroup(w, static_cast<int>(state.range(0)));
        w.Close();
        benchmark::DoNotOptimize(w.Memory());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.MemorySize()));
}

// A group of that many channels as the parser's content.
void ParseGroup(ChunkParser& p, int channels) {
    ChunkWriter w;
    w.OpenMemory();
    WriteGroup(w, channels);
    w.Close();
    p.Assign(w.Memory(), w.MemorySize());
}

void BM_ReadGroup(benchmark::State& state) {
    ChunkParser p;
    ParseGroup(p, static_cast<int>(state.range(0)));
    const char* tags[] = {"CHIC", "CHNA", "CHIT", "CHLC", "CHLI", "CHUL", "CHRP", "CHUP", "CHES", "OBMA"};
    char block[696];
    for (auto _ : state) {
        p.Rewind();
        p.Next("ZORG");
        p.Next("CHCO");
        while (p.Seek("CHIX", false)) {
            for (const char* tag : tags)
                if (p.Next(tag)) p.CopyBlock(block, sizeof block);
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.Size()));
}

// The same file read the way channels take their chunks: each tag asked of the next chunk, its
// first block answered in place (optional chunks that are absent asked for too).
void BM_TakeGroup(benchmark::State& state) {
    ChunkParser p;
    ParseGroup(p, static_cast<int>(state.range(0)));
    const char* tags[] = {"CHIC", "CHNA", "CHIT", "CHTM", "CHLC", "CHLI", "CHUL", "CHRP", "CHUP", "CHNC", "CHES", "OBMA"};
    for (auto _ : state) {
        p.Rewind();
        const char* data = nullptr;
        uint32_t size = 0, sum = 0;
        p.NextBlock("ZORG", &data, &size);
        p.NextBlock("CHCO", &data, &size);
        while (p.NextBlock("CHIX", &data, &size)) {
            for (const char* tag : tags)
                if (p.NextBlock(tag, &data, &size) && size > 0) sum += static_cast<unsigned char>(data[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.Size()));
}

}  // namespace

BENCHMARK(BM_WriteGroup)->Arg(100)->Arg(10000);
BENCHMARK(BM_ReadGroup)->Arg(100)->Arg(10000);
BENCHMARK(BM_TakeGroup)->Arg(100)->Arg(10000);
