// Chunks of the value channels: fixed blocks of little-endian floats after the common block.
#pragma once

#include "values/KoxValueTypes.h"

#include <ZorChunkReader.h>

#include <cstddef>

namespace kox_values {

inline bool SaveFloatChunk(ZorFileSaver& saver, const char* tag, const float* values, int count) {
    unsigned char block[4 * 32];
    if (count > 32) return false;
    PutFloats(values, count, block);
    return saver.SaveChunk(tag, block, (unsigned long)(4 * count));
}

enum class ChunkRead { absent, ok, badSize };

// Reads `count` floats from chunk `tag` into `values`. A block of another size changes nothing.
inline ChunkRead LoadFloatChunk(ZorChunkReader& reader, const char* tag, float* values, int count) {
    if (count > 32) return ChunkRead::badSize;
    const unsigned char* block = nullptr;
    size_t stored = 0;
    if (!reader.TakeBlock(tag, &block, &stored)) return ChunkRead::absent;
    if (stored != (size_t)(4 * count)) return ChunkRead::badSize;
    GetFloats(block, count, values);
    return ChunkRead::ok;
}

}  // namespace kox_values
