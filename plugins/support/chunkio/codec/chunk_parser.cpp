/*
 * Holds a chunk file's bytes in memory and walks them with one cursor record, c_. Assign and
 * LoadFile build the new content in a local vector, move it into bytes_ and then call Publish,
 * which puts its place and size into c_. Next, Seek, Header and SkipNext move from chunk to chunk,
 * while CopyBlock advances inside the current chunk. The CRC is computed on demand and cached
 * until the content changes.
 */
#include "chunk_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessark::chunkio {
namespace {

// A chunk's tag against a tag text as MakeTag pads it (no text: no match).
inline bool TagMatches(uint32_t chunkTag, const char* tag) { return tag && chunkTag == TagWord(tag); }

}  // namespace

void MakeTag(const char* text, char out[kTagSize]) {
    std::memset(out, 0, kTagSize);
    if (!text) return;
    // Stops at the terminating zero or after four characters: "AB" gives A, B, 0, 0, and "ABCDE"
    // gives ABCD with no terminator.
    for (size_t i = 0; i < kTagSize && text[i]; ++i) out[i] = text[i];
}

uint32_t Crc32(const void* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so the data go in
        // steps of at most 1 GiB with the running CRC carried over.
        uInt step = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, p, step);
        p += step;
        size -= step;
    }
    return static_cast<uint32_t>(crc);
}

bool IsReadOnlyFile(const std::string& posixPath) {
    struct stat st;
    if (::stat(posixPath.c_str(), &st) != 0) return false;
    // The mode bits are tested besides access(), because access() lets a privileged user write
    // even to a file of mode 0444.
    return (st.st_mode & 0222) == 0 || ::access(posixPath.c_str(), W_OK) != 0;
}

// Has to follow every change of bytes_'s storage, since c_.bytes is a plain pointer into it.
// SetByte changes a byte in place and needs no call.
void ChunkParser::Publish() {
    c_.bytes = loaded_ ? bytes_.data() : nullptr;
    c_.size = loaded_ ? size_ : 0;
}

void ChunkParser::Reset() {
    c_.pos = 0;
    c_.currentEnd = 0;
    c_.blockPos = 0;
    c_.raw = 0;
    crcValid_ = false;
}

void ChunkParser::Clear() {
    bytes_.clear();
    size_ = 0;
    loaded_ = false;
    readOnly_ = false;
    Reset();
    Publish();
}

void ChunkParser::Assign(const void* data, size_t size) {
    // The source may lie inside the current content (a part of it taken as the new content).
    if (!data) size = 0;
    // The allocator leaves these elements uninitialized; the memcpy and the explicit final zero
    // give them their values.
    Bytes bytes(size + 1);
    if (size) std::memcpy(bytes.data(), data, size);
    bytes[size] = 0;
    Clear();
    bytes_ = std::move(bytes);
    size_ = size;
    // Empty content counts as loaded too: Data() then points at the terminating zero instead of
    // being null.
    loaded_ = true;
    Publish();
}
bool ChunkParser::LoadFile(const std::string& posixPath, uint64_t maxSize) {
    Clear();
    error_.clear();
    // A cap of 0 means the default, and a larger cap is cut down, so 0 and 0xFFFFFFFF both give
    // 0x7FFFFFFF.
    maxSize = std::min(maxSize == 0 ? kMaxFileSize : maxSize, kMaxFileSize);
    // Opened without blocking, so that a FIFO or a device is refused instead of waited on.
    int fd = ::open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = "cannot open " + posixPath + ": " + std::strerror(errno);
        return false;
    }
    // Callers build the message, strerror text included, before the close in here can change
    // errno. The parser was already emptied at the top.
    auto fail = [&](const std::string& why) {
        error_ = why;
        ::close(fd);
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(posixPath + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxSize) return fail(posixPath + " is too large");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto readSome = [&](char* into, size_t want) {
        for (;;) {
            ssize_t n = ::read(fd, into, want);
            if (n >= 0 || errno != EINTR) return n;
        }
    };
    // The size the file has, in one buffer read once.
    const size_t size = static_cast<size_t>(st.st_size);
    Bytes bytes(size + 1);
    size_t got = 0;
    while (got < size) {
        ssize_t n = readSome(bytes.data() + got, size - got);
        if (n < 0) return fail("cannot read " + posixPath + ": " + std::strerror(errno));
        if (n == 0) break;  // it shrank meanwhile
        got += static_cast<size_t>(n);
    }
    // It grew meanwhile: the rest is taken too, within the cap.
    char more[4096];
    // Runs only if the expected size was reached. A file that grew from 100 to 150 bytes gets 50
    // more in the first pass, and the next read returns 0 and ends the loop.
    while (got >= size) {
        ssize_t n = readSome(more, sizeof more);
        if (n < 0) return fail("cannot read " + posixPath + ": " + std::strerror(errno));
        if (n == 0) break;
        if (got + static_cast<size_t>(n) > maxSize) return fail(posixPath + " is too large");
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(got), more, more + n);
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts the unfilled tail of a file that shrank and keeps one place for the terminating zero.
    bytes.resize(got + 1);
    bytes[got] = 0;
    bytes_ = std::move(bytes);
    size_ = got;
    loaded_ = true;
    readOnly_ = IsReadOnlyFile(posixPath);
    Publish();
    return true;
}

uint32_t ChunkParser::Crc() {
    if (!crcValid_) {
        crc_ = Crc32(bytes_.data(), size_);
        crcValid_ = true;
    }
    return crc_;
}

void ChunkParser::SetByte(int64_t index, char value) {
    if (index < 0 || static_cast<uint64_t>(index) >= size_) return;
    bytes_[static_cast<size_t>(index)] = value;
    crcValid_ = false;
}

bool ChunkParser::Next(const char* tag) { return NextChunk(c_, tag); }

bool ChunkParser::NextBlock(const char* tag, const char** data, uint32_t* size) {
    return TakeNextChunk(c_, tag, data, size);
}

bool ChunkParser::Header(const char* tag, bool makeCurrent) {
    ChunkSpan chunk;
    if (!ParseAt(0, &chunk) || !TagMatches(chunk.tag, tag)) return false;
    if (makeCurrent) {
        // Goes back to the chunk's first block, so a repeated call with makeCurrent lets its
        // blocks be read again even when the cursor is far beyond them.
        c_.currentEnd = chunk.end;
        c_.blockPos = chunk.payload;
    }
    if (c_.pos == 0) c_.pos = chunk.end;
    return true;
}

bool ChunkParser::Seek(const char* tag, bool fromStart) { return SeekChunk(c_, tag, fromStart); }

bool ChunkParser::SkipNext() {
    ChunkSpan chunk;
    // Cleared before the parse, so a failed step leaves no current chunk either.
    c_.currentEnd = 0;
    if (!ParseAt(c_.pos, &chunk)) return false;
    c_.pos = chunk.end;
    return true;
}

// The cached CRC stays valid here, unlike in Reset, because the bytes do not change.
void ChunkParser::Rewind() {
    c_.pos = 0;
    c_.currentEnd = 0;
    c_.raw = 0;
}

bool ChunkParser::PeekTag(char out[kTagSize]) const {
    ChunkSpan chunk;
    if (!ParseAt(c_.pos, &chunk)) return false;
    std::memcpy(out, c_.bytes + chunk.start, kTagSize);
    return true;
}

// The block accessors check against the current chunk again on every call: SetByte may have
// changed a size field since the chunk was accepted.
bool ChunkParser::HasBlock() const { return CurrentHasBlock(c_); }

uint32_t ChunkParser::BlockSize() const {
    return HasBlock() ? LoadU32(bytes_.data() + c_.blockPos) : 0;
}

const char* ChunkParser::BlockData() const {
    return HasBlock() ? bytes_.data() + c_.blockPos + kBlockHeaderSize : nullptr;
}

// The destination must have room for BlockSize() bytes. A block of 12 bytes moves the position by
// 16, its size field included, also for a null destination, where the result is 0.
size_t ChunkParser::CopyBlock(void* destination) {
    if (!HasBlock()) return 0;
    uint32_t size = BlockSize();
    if (destination) std::memcpy(destination, BlockData(), size);
    c_.blockPos += kBlockHeaderSize + size;
    return destination ? size : 0;
}

size_t ChunkParser::CopyBlock(void* destination, size_t capacity) {
    if (!destination || !HasBlock()) return 0;
    uint32_t size = BlockSize();
    size_t n = std::min<size_t>(size, capacity);
    std::memcpy(destination, BlockData(), n);
    if (n < capacity) std::memset(static_cast<char*>(destination) + n, 0, capacity - n);
    // Moves by the full block size, not by the bytes copied, so the next block is found after a
    // truncated copy: 10 bytes into a capacity of 4 copies 4 and moves 14.
    c_.blockPos += kBlockHeaderSize + size;
    return n;
}

void ChunkParser::PlaceRawAtBlock() { tessark::chunkio::PlaceRawAtBlock(c_); }

void ChunkParser::AddRaw(int64_t bytes) {
    if (bytes < 0) {
        // Negating the smallest int64_t directly would overflow, so 1 is added before the negation
        // and again afterwards as unsigned: -5 becomes 4, then 5.
        uint64_t back = static_cast<uint64_t>(-(bytes + 1)) + 1;
        c_.raw = back >= c_.raw ? 0 : c_.raw - static_cast<size_t>(back);
    } else {
        uint64_t ahead = static_cast<uint64_t>(bytes);
        // Compares with the room left, as a sum could wrap. With size 100 and the cursor at 90,
        // moving 20 ahead stops at 100.
        c_.raw = ahead >= size_ - c_.raw ? size_ : c_.raw + static_cast<size_t>(ahead);
    }
}

}  // namespace tessark::chunkio
