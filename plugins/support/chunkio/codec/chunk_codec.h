// Chunk file framing shared by the chunk-reader and file-saver channels.
//
// Layout. A chunk file is a plain sequence of chunks, with no file header or trailer:
//
//   chunk   = tag[4] length:u32 payload[length]
//   payload = block*                                   (blocks tile the payload exactly)
//   block   = size:u32 data[size]
//
// Integers are little-endian. A tag shorter than four characters is padded with zero bytes. A
// tag alone has length 0; a tag with an empty block has length 4. Bytes written with no tag
// open (raw writes) go to the file unchanged, so a file made of raw writes only is byte for
// byte what was written.
//
// A chunk is well formed when its header fits in the buffer, its length fits in what follows
// and its blocks tile the payload exactly. The parser only ever accepts well-formed chunks, and
// scanning stops at the first chunk that is not: nothing behind damaged data is trusted.
//
// Search rule. The parser keeps a chunk cursor (the next unread chunk) and a current chunk
// (whose blocks are being copied, one after the other):
// - Next(tag) looks at the next unread chunk only. On a match that chunk becomes current and
//   the cursor moves past it; on a miss nothing is consumed and no chunk is current. Readers
//   therefore test tags in the order they were written, an absent optional chunk answers false
//   without moving, and a chunk a reader did not write is never taken from data further on
//   (another channel's chunks, say).
// - Seek(tag) scans forward chunk by chunk from the cursor (or from the start) and stops at the
//   first chunk with that tag, which becomes current; the cursor moves past it. It steps over
//   chunks a reader left unread, never into their data. On a miss the cursor stays.
// - Header(tag) answers whether the data open with a chunk of that tag. When it does and the
//   cursor is still at the start, the cursor moves past that first chunk; with makeCurrent the
//   chunk also becomes current.
// - SkipNext() steps over the next unread chunk whatever its tag.
//
// A raw cursor lies beside the chunk cursor: it starts at the first byte, PlaceRawAtBlock()
// puts it on the current block's data, AddRaw() moves it within [0, size]. It never moves the
// chunk cursor.
#pragma once

#include "ChunkFraming.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessark::chunkio {

// The four tag bytes of a text: up to four characters, padded with zero bytes.
void MakeTag(const char* text, char out[kTagSize]);

// CRC-32 (the zlib polynomial): "123456789" gives 0xCBF43926.
uint32_t Crc32(const void* data, size_t size);

// Read-only in the Windows sense: the file is not writable by us or has no write bit at all.
bool IsReadOnlyFile(const std::string& posixPath);

class ChunkWriter {
public:
    ChunkWriter();
    ~ChunkWriter();  // an unfinished file is abandoned: the old target stays untouched
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Writes go to a temporary file beside the target, renamed over it by Close(); a symbolic
    // link at the target is replaced, never written through. An open target is finished first.
    // Refused for an empty path, a directory, a read-only target or a directory we cannot create
    // files in.
    bool OpenFile(const std::string& posixPath);
    // Writes go to memory (Memory()/MemorySize() show them). An open target is finished first.
    void OpenMemory();
    // Finishes the target: a file is renamed over its target, memory stays readable. False when
    // anything failed or a block was left short; a failed file is removed, the old one kept.
    bool Close();
    // Drops the target: a temporary file is removed, memory is emptied.
    void Abandon();

    // Each returns false, and marks the target failed, on misuse or a write error; after a
    // failure every operation returns false and Close() keeps the old file.
    bool WriteTag(const char* tag);
    // Declares the next block of the open chunk; its data follow with WriteData.
    bool WriteBlockSize(uint64_t size);
    // With no chunk open: raw bytes. In a chunk: data of the declared block (which may be
    // filled in several pieces but never beyond its size), or, when no block is waiting, a
    // block of exactly these bytes.
    bool WriteData(const void* data, uint64_t size);

    bool IsOpen() const { return target_ != Target::None; }
    bool InMemory() const { return target_ == Target::Memory || memoryKept_; }
    bool Failed() const { return failed_; }
    const std::string& LastError() const { return error_; }
    const std::string& TargetPath() const { return targetPath_; }

    // The bytes written in memory mode, with the open chunk's length brought up to date.
    // NULL outside memory mode.
    char* Memory();
    uint64_t MemorySize() const;

private:
    enum class Target { None, File, Memory };
    bool Fail(const std::string& why);
    bool Append(const void* data, size_t size);
    bool Flush();
    bool Patch(uint64_t offset, uint32_t value);
    void FinishChunk();

    Target target_ = Target::None;
    bool memoryKept_ = false;  // memory stays readable after Close()
    bool failed_ = false;
    std::string error_;
    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    unsigned fileMode_ = 0;
    bool keepMode_ = false;
    std::vector<char> pending_;  // memory target, or the file's unflushed tail
    uint64_t flushed_ = 0;       // bytes of a file already on disk
    bool inChunk_ = false;
    uint64_t lengthOffset_ = 0;  // where the open chunk's length goes
    uint64_t chunkLength_ = 0;
    bool blockOpen_ = false;
    uint64_t blockLeft_ = 0;
};

// Leaves the bytes it makes room for as they are: a buffer filled from a file right after is
// not written twice.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <class U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

class ChunkParser {
public:
    // Default and hard cap of LoadFile sizes (sizes are reported as int).
    static constexpr uint64_t kMaxFileSize = 0x7fffffff;

    ChunkParser() = default;
    // The cursor points into this parser's own bytes.
    ChunkParser(const ChunkParser&) = delete;
    ChunkParser& operator=(const ChunkParser&) = delete;

    // Replaces the content with a copy of the bytes, which may lie inside the current content
    // (NULL: empty content).
    void Assign(const void* data, size_t size);
    // Replaces the content with the file's bytes; on failure the parser is left empty.
    bool LoadFile(const std::string& posixPath, uint64_t maxSize = kMaxFileSize);
    void Clear();

    bool Loaded() const { return loaded_; }
    // The content, followed by one zero byte that is not part of it; NULL when nothing loaded.
    const char* Data() const { return loaded_ ? bytes_.data() : nullptr; }
    size_t Size() const { return size_; }
    bool ReadOnly() const { return readOnly_; }
    const std::string& LastError() const { return error_; }
    uint32_t Crc();
    // Changes one byte of the content; ignored outside it.
    void SetByte(int64_t index, char value);

    // Chunk cursor (see the search rule above).
    bool Next(const char* tag);
    bool Header(const char* tag, bool makeCurrent);
    bool Seek(const char* tag, bool fromStart);
    bool SkipNext();
    // Next(tag), then the raw cursor on the new current chunk's first block: on a match `data`
    // is RawPointer() and `size` that block's size (0 for a chunk without blocks).
    bool NextBlock(const char* tag, const char** data, uint32_t* size);
    void Rewind();  // both cursors to the start, no current chunk
    bool AtEnd() const { return c_.pos >= size_; }
    // The next unread chunk's tag, when that chunk is well formed.
    bool PeekTag(char out[kTagSize]) const;
    size_t CursorOffset() const { return c_.pos; }

    // Current chunk: its next block.
    bool HasCurrent() const { return c_.currentEnd != 0; }
    bool HasBlock() const;
    uint32_t BlockSize() const;          // 0 without a block
    const char* BlockData() const;       // NULL without a block
    // Copies the next block whole and moves to the one after; a NULL destination steps over
    // the block. Nothing without a block. Returns the bytes copied.
    size_t CopyBlock(void* destination);
    // Copies at most capacity bytes (zero-filling the rest of the destination) and moves on.
    size_t CopyBlock(void* destination, size_t capacity);

    // Raw cursor.
    size_t RawOffset() const { return c_.raw; }
    const char* RawPointer() const { return loaded_ ? bytes_.data() + c_.raw : nullptr; }
    void PlaceRawAtBlock();
    void AddRaw(int64_t bytes);

    // Both cursors as one record that moves with every operation above and stays where it is
    // for the parser's life: its owner may take chunks on it with TakeNextChunk.
    ChunkCursor* Cursor() { return &c_; }

private:
    bool ParseAt(size_t offset, ChunkSpan* out) const {
        return ParseChunkAt(bytes_.data(), size_, offset, out);
    }
    void Reset();
    void Publish();  // the content's place and size into the cursor

    using Bytes = std::vector<char, UninitializedAllocator<char>>;
    Bytes bytes_;  // size_ bytes and a terminating zero
    size_t size_ = 0;
    bool loaded_ = false;
    bool readOnly_ = false;
    bool crcValid_ = false;
    uint32_t crc_ = 0;
    std::string error_;
    ChunkCursor c_;
};

}  // namespace tessark::chunkio
