// The chunk framing's checks and its chunk cursor, in one place for both sides: the chunk
// parser (inside the chunk-reader channel) and ZorChunkReader, which takes chunks on the cursor
// of a reader of ours directly instead of through the channel's virtual operations.
//
//   chunk   = tag[4] length:u32 payload[length]
//   payload = block*                                   (blocks tile the payload exactly)
//   block   = size:u32 data[size]
//
// Integers are little-endian; a tag shorter than four characters is padded with zero bytes.
// A chunk is well formed when its header fits in the content, its length fits in what follows
// and its blocks tile the payload exactly; nothing else is ever taken.
#pragma once

#include "CacheFetch.h"

#include <cstddef>
#include <cstdint>

namespace tessark::chunkio {

constexpr size_t kTagSize = 4;
constexpr size_t kChunkHeaderSize = 8;  // tag + length
constexpr size_t kBlockHeaderSize = 4;  // size

inline uint32_t LoadU32(const char* p) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
           static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

// A tag text as its four padded bytes read as one word: its first four characters up to a
// terminator, then zeros, never read past the terminator. Built in a register (bytes stored one
// by one and read back as a word would stall); a literal folds to a constant.
inline uint32_t TagWord(const char* tag) noexcept {
    const auto* t = reinterpret_cast<const unsigned char*>(tag);
    uint32_t word = t[0];
    if (t[0]) {
        word |= static_cast<uint32_t>(t[1]) << 8;
        if (t[1]) {
            word |= static_cast<uint32_t>(t[2]) << 16;
            if (t[2]) word |= static_cast<uint32_t>(t[3]) << 24;
        }
    }
    return word;
}

struct ChunkSpan {
    size_t start = 0, payload = 0, end = 0;
    uint32_t tag = 0;  // the four tag bytes as LoadU32 reads them
};

// How far ahead of the chunk being parsed its bytes are asked for: readers walk the chunks in
// order, a few bytes each, with much other work between, and reaching them then does not wait.
constexpr size_t kFetchAhead = 512;

// Whether blocks tile the payload [payload, end) of a content exactly, each inside it.
inline bool BlocksTile(const char* bytes, size_t payload, size_t end) noexcept {
    for (size_t at = payload; at < end;) {
        if (end - at < kBlockHeaderSize) return false;
        const uint32_t block = LoadU32(bytes + at);
        if (block > end - at - kBlockHeaderSize) return false;
        at += kBlockHeaderSize + block;
    }
    return true;
}

// The chunk at `offset` of `size` bytes, when it is well formed.
inline bool ParseChunkAt(const char* bytes, size_t size, size_t offset, ChunkSpan* out) noexcept {
    if (offset > size || size - offset < kChunkHeaderSize) return false;
    const char* p = bytes + offset;
    if (size - offset > kFetchAhead) tessark::FetchLine(p + kFetchAhead);
    const uint32_t length = LoadU32(p + kTagSize);
    const size_t payload = offset + kChunkHeaderSize;
    if (length > size - payload) return false;
    const size_t end = payload + length;
    if (!BlocksTile(bytes, payload, end)) return false;
    out->start = offset;
    out->payload = payload;
    out->end = end;
    out->tag = LoadU32(p);
    return true;
}

// The chunk cursor of a content (the search rule is the chunk parser's): the next unread chunk,
// the current chunk with its next block, and a raw cursor beside them. `bytes` is NULL when
// nothing is loaded; it then holds no bytes.
struct ChunkCursor {
    const char* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;         // next unread chunk
    size_t currentEnd = 0;  // where the current chunk ends; 0: no chunk is current
    size_t blockPos = 0;    // the current chunk's next block
    size_t raw = 0;
};

// Makes `chunk` current and moves past it: its first block under the raw cursor.
inline void EnterChunk(ChunkCursor& c, const ChunkSpan& chunk) noexcept {
    c.currentEnd = chunk.end;
    c.blockPos = chunk.payload;
    c.pos = chunk.end;
}

// Whether the current chunk has a next block, checked against the content again: a byte of the
// content may have changed since the chunk was taken.
inline bool CurrentHasBlock(const ChunkCursor& c) noexcept {
    const size_t end = c.currentEnd, at = c.blockPos;
    if (end > c.size || at >= end || end - at < kBlockHeaderSize) return false;
    return LoadU32(c.bytes + at) <= end - at - kBlockHeaderSize;
}

// The current chunk's next block: its size, with the raw cursor put on its first byte; 0, the
// raw cursor left where it is, when there is none.
inline uint32_t PlaceRawAtBlock(ChunkCursor& c) noexcept {
    if (!CurrentHasBlock(c)) return 0;
    c.raw = c.blockPos + kBlockHeaderSize;
    return LoadU32(c.bytes + c.blockPos);
}

// Taking a chunk is written out at every read: the tag text, a literal there, folds to a word.
#if defined(__GNUC__)
#define TESSARK_CHUNK_INLINE inline __attribute__((always_inline))
#else
#define TESSARK_CHUNK_INLINE inline
#endif

// Whether the next unread chunk's header is whole and has that tag (no tag text: never); on a
// miss no chunk is current. The tag first: a miss needs the header only.
TESSARK_CHUNK_INLINE bool NextTagIs(ChunkCursor& c, const char* tag) noexcept {
    const size_t at = c.pos;
    if (!tag || at > c.size || c.size - at < kChunkHeaderSize || LoadU32(c.bytes + at) != TagWord(tag)) {
        c.currentEnd = 0;
        return false;
    }
    return true;
}

// The next unread chunk when it has that tag: it becomes current, the cursor moves past it and
// the raw cursor onto its first block; `data` is then the raw cursor and `size` the first
// block's size (0 for a chunk without blocks). On a miss (no tag text: always) nothing moves and
// no chunk is current. The checks are ParseChunkAt's, with the usual chunk of one block first.
TESSARK_CHUNK_INLINE bool TakeNextChunk(ChunkCursor& c, const char* tag, const char** data, uint32_t* size) noexcept {
    if (!NextTagIs(c, tag)) return false;
    const size_t at = c.pos;
    const char* p = c.bytes + at;
    if (c.size - at > kFetchAhead) tessark::FetchLine(p + kFetchAhead);
    const uint32_t length = LoadU32(p + kTagSize);
    const size_t payload = at + kChunkHeaderSize;
    const size_t end = payload + length;
    uint32_t first = 0;
    if (length > c.size - payload ||
        (length != 0 && (length < kBlockHeaderSize ||
                         ((first = LoadU32(c.bytes + payload)) != length - kBlockHeaderSize &&
                          !BlocksTile(c.bytes, payload, end))))) {
        c.currentEnd = 0;
        return false;
    }
    c.currentEnd = end;
    c.blockPos = payload;
    c.pos = end;
    if (length != 0) c.raw = payload + kBlockHeaderSize;
    *size = first;
    *data = c.bytes + c.raw;
    return true;
}

enum class FixedTake { taken, missed, otherForm };

// The next unread chunk when it has that tag and the form a value of `Width` bytes is saved in
// (one block of exactly that size), checked in one step: taken as TakeNextChunk takes it, `data`
// on the value. `missed` is TakeNextChunk's miss on the tag; a chunk with the tag in another form
// (or cut) is left as it is, for TakeNextChunk to judge.
template <size_t Width>
TESSARK_CHUNK_INLINE FixedTake TakeFixedChunk(ChunkCursor& c, const char* tag, const char** data) noexcept {
    constexpr size_t whole = kChunkHeaderSize + kBlockHeaderSize + Width;
    if (!NextTagIs(c, tag)) return FixedTake::missed;
    const size_t at = c.pos;
    const char* p = c.bytes + at;
    if (c.size - at < whole || LoadU32(p + kTagSize) != kBlockHeaderSize + Width ||
        LoadU32(p + kChunkHeaderSize) != Width)
        return FixedTake::otherForm;
    if (c.size - at > kFetchAhead) tessark::FetchLine(p + kFetchAhead);
    const size_t payload = at + kChunkHeaderSize;
    c.currentEnd = c.pos = at + whole;
    c.blockPos = payload;
    c.raw = payload + kBlockHeaderSize;
    *data = p + kChunkHeaderSize + kBlockHeaderSize;
    return FixedTake::taken;
}

// The next unread chunk when it has that tag: it becomes current and the cursor moves past it;
// the raw cursor stays. On a miss nothing moves and no chunk is current.
TESSARK_CHUNK_INLINE bool NextChunk(ChunkCursor& c, const char* tag) noexcept {
    const size_t raw = c.raw;
    const char* data;
    uint32_t size;
    if (!TakeNextChunk(c, tag, &data, &size)) return false;
    c.raw = raw;
    return true;
}

// The first chunk with that tag from the cursor on (or from the start), stepping over the
// chunks before it, never into their data: it becomes current and the cursor moves past it; the
// raw cursor stays. Scanning stops at the first chunk that is not well formed. On a miss the
// cursor stays and no chunk is current.
inline bool SeekChunk(ChunkCursor& c, const char* tag, bool fromStart) noexcept {
    if (tag) {
        const uint32_t word = TagWord(tag);
        ChunkSpan chunk;
        for (size_t at = fromStart ? 0 : c.pos; ParseChunkAt(c.bytes, c.size, at, &chunk); at = chunk.end) {
            if (chunk.tag == word) {
                EnterChunk(c, chunk);
                return true;
            }
        }
    }
    c.currentEnd = 0;
    return false;
}

}  // namespace tessark::chunkio
