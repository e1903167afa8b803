#include "chunk_codec.h"

#include <CacheFetch.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessark::chunkio {
namespace {

constexpr size_t kFetchAhead = 512;

// A chunk's tag against a tag text as MakeTag pads it: its first four characters up to a
// terminator, then zeros. The text's word is built in a register (bytes stored one by one and
// read back as a word would stall), and never read past the terminator.
inline bool TagMatches(const char chunkTag[kTagSize], const char* tag) {
    if (!tag) return false;
    const auto* t = reinterpret_cast<const unsigned char*>(tag);
    uint32_t wanted = t[0];
    if (t[0]) {
        wanted |= static_cast<uint32_t>(t[1]) << 8;
        if (t[1]) {
            wanted |= static_cast<uint32_t>(t[2]) << 16;
            if (t[2]) wanted |= static_cast<uint32_t>(t[3]) << 24;
        }
    }
    const auto* c = reinterpret_cast<const unsigned char*>(chunkTag);
    const uint32_t have = static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                          static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[3]) << 24;
    return have == wanted;
}

uint32_t GetU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
           static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

}  // namespace

void MakeTag(const char* text, char out[kTagSize]) {
    std::memset(out, 0, kTagSize);
    if (!text) return;
    for (size_t i = 0; i < kTagSize && text[i]; ++i) out[i] = text[i];
}

uint32_t Crc32(const void* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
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
    return (st.st_mode & 0222) == 0 || ::access(posixPath.c_str(), W_OK) != 0;
}

void ChunkParser::Reset() {
    nextValid_ = false;
    pos_ = 0;
    hasCurrent_ = false;
    blockPos_ = 0;
    raw_ = 0;
    crcValid_ = false;
}

void ChunkParser::Clear() {
    bytes_.clear();
    size_ = 0;
    loaded_ = false;
    readOnly_ = false;
    Reset();
}

void ChunkParser::Assign(const void* data, size_t size) {
    // The source may lie inside the current content (a part of it taken as the new content).
    if (!data) size = 0;
    Bytes bytes(size + 1);
    if (size) std::memcpy(bytes.data(), data, size);
    bytes[size] = 0;
    Clear();
    bytes_ = std::move(bytes);
    size_ = size;
    loaded_ = true;
}

bool ChunkParser::LoadFile(const std::string& posixPath, uint64_t maxSize) {
    Clear();
    error_.clear();
    maxSize = std::min(maxSize == 0 ? kMaxFileSize : maxSize, kMaxFileSize);
    // Opened without blocking, so that a FIFO or a device is refused instead of waited on.
    int fd = ::open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = "cannot open " + posixPath + ": " + std::strerror(errno);
        return false;
    }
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
    while (got >= size) {
        ssize_t n = readSome(more, sizeof more);
        if (n < 0) return fail("cannot read " + posixPath + ": " + std::strerror(errno));
        if (n == 0) break;
        if (got + static_cast<size_t>(n) > maxSize) return fail(posixPath + " is too large");
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(got), more, more + n);
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got + 1);
    bytes[got] = 0;
    bytes_ = std::move(bytes);
    size_ = got;
    loaded_ = true;
    readOnly_ = IsReadOnlyFile(posixPath);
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
    nextValid_ = false;
}

bool ChunkParser::ParseAt(size_t offset, Chunk* out) const {
    if (offset > size_ || size_ - offset < kChunkHeaderSize) return false;
    const char* p = bytes_.data() + offset;
    // Readers walk the chunks in order, a few bytes each, with much other work between: the
    // bytes some chunks on are asked for now, so that reaching them does not wait on memory.
    if (size_ - offset > kFetchAhead) tessark::FetchLine(p + kFetchAhead);
    uint32_t length = GetU32(p + kTagSize);
    size_t payload = offset + kChunkHeaderSize;
    if (length > size_ - payload) return false;
    size_t end = payload + length;
    for (size_t at = payload; at < end;) {
        if (end - at < kBlockHeaderSize) return false;
        uint32_t block = GetU32(bytes_.data() + at);
        if (block > end - at - kBlockHeaderSize) return false;
        at += kBlockHeaderSize + block;
    }
    out->start = offset;
    out->payload = payload;
    out->end = end;
    std::memcpy(out->tag, p, kTagSize);
    return true;
}

bool ChunkParser::Matches(const Chunk& chunk, const char* tag) { return TagMatches(chunk.tag, tag); }

bool ChunkParser::ParseNext(Chunk* out) {
    // Lookups that miss leave the cursor where it was; the next one finds the chunk parsed.
    if (!nextValid_ || nextAt_ != pos_) {
        nextAt_ = pos_;
        nextOk_ = ParseAt(pos_, &next_);
        nextValid_ = true;
    }
    if (nextOk_ && out) *out = next_;
    return nextOk_;
}

void ChunkParser::MakeCurrent(const Chunk& chunk) {
    // Field by field, each read once: the chunk was just written the same way, and a copy in
    // wider pieces would wait for those writes to reach the cache.
    const size_t start = chunk.start, payload = chunk.payload, end = chunk.end;
    uint32_t tag;
    std::memcpy(&tag, chunk.tag, kTagSize);
    current_.start = start;
    current_.payload = payload;
    current_.end = end;
    std::memcpy(current_.tag, &tag, kTagSize);
    hasCurrent_ = true;
    blockPos_ = payload;
}

bool ChunkParser::Next(const char* tag) {
    if (ParseNext(nullptr) && Matches(next_, tag)) {
        MakeCurrent(next_);
        pos_ = next_.end;
        return true;
    }
    hasCurrent_ = false;
    return false;
}

bool ChunkParser::NextBlock(const char* tag, const char** data, uint32_t* size) {
    // Next(tag) written out: every chunk of a group file is taken this way.
    if (!ParseNext(nullptr) || !TagMatches(next_.tag, tag)) {
        hasCurrent_ = false;
        return false;
    }
    MakeCurrent(next_);
    const size_t payload = blockPos_, end = next_.end;
    pos_ = end;
    // The chunk was checked whole against the content as it is: a first block lies inside it.
    *size = 0;
    if (payload < end) {
        *size = GetU32(bytes_.data() + payload);
        raw_ = payload + kBlockHeaderSize;
    }
    *data = loaded_ ? bytes_.data() + raw_ : nullptr;
    return true;
}

bool ChunkParser::Header(const char* tag, bool makeCurrent) {
    Chunk chunk;
    if (!ParseAt(0, &chunk) || !Matches(chunk, tag)) return false;
    if (makeCurrent) MakeCurrent(chunk);
    if (pos_ == 0) pos_ = chunk.end;
    return true;
}

bool ChunkParser::Seek(const char* tag, bool fromStart) {
    Chunk chunk;
    for (size_t at = fromStart ? 0 : pos_; ParseAt(at, &chunk); at = chunk.end) {
        if (Matches(chunk, tag)) {
            MakeCurrent(chunk);
            pos_ = chunk.end;
            return true;
        }
    }
    hasCurrent_ = false;
    return false;
}

bool ChunkParser::SkipNext() {
    Chunk chunk;
    hasCurrent_ = false;
    if (!ParseAt(pos_, &chunk)) return false;
    pos_ = chunk.end;
    return true;
}

void ChunkParser::Rewind() {
    pos_ = 0;
    hasCurrent_ = false;
    raw_ = 0;
}

bool ChunkParser::PeekTag(char out[kTagSize]) const {
    Chunk chunk;
    if (!ParseAt(pos_, &chunk)) return false;
    std::memcpy(out, chunk.tag, kTagSize);
    return true;
}

// The block accessors check against the current chunk again on every call: SetByte may have
// changed a size field since the chunk was accepted.
bool ChunkParser::HasBlock() const {
    if (!hasCurrent_ || current_.end > size_ || blockPos_ >= current_.end) return false;
    if (current_.end - blockPos_ < kBlockHeaderSize) return false;
    return GetU32(bytes_.data() + blockPos_) <= current_.end - blockPos_ - kBlockHeaderSize;
}

uint32_t ChunkParser::BlockSize() const {
    return HasBlock() ? GetU32(bytes_.data() + blockPos_) : 0;
}

const char* ChunkParser::BlockData() const {
    return HasBlock() ? bytes_.data() + blockPos_ + kBlockHeaderSize : nullptr;
}

size_t ChunkParser::CopyBlock(void* destination) {
    if (!HasBlock()) return 0;
    uint32_t size = BlockSize();
    if (destination) std::memcpy(destination, BlockData(), size);
    blockPos_ += kBlockHeaderSize + size;
    return destination ? size : 0;
}

size_t ChunkParser::CopyBlock(void* destination, size_t capacity) {
    if (!destination || !HasBlock()) return 0;
    uint32_t size = BlockSize();
    size_t n = std::min<size_t>(size, capacity);
    std::memcpy(destination, BlockData(), n);
    if (n < capacity) std::memset(static_cast<char*>(destination) + n, 0, capacity - n);
    blockPos_ += kBlockHeaderSize + size;
    return n;
}

void ChunkParser::PlaceRawAtBlock() {
    if (HasBlock()) raw_ = blockPos_ + kBlockHeaderSize;
}

void ChunkParser::AddRaw(int64_t bytes) {
    if (bytes < 0) {
        uint64_t back = static_cast<uint64_t>(-(bytes + 1)) + 1;
        raw_ = back >= raw_ ? 0 : raw_ - static_cast<size_t>(back);
    } else {
        uint64_t ahead = static_cast<uint64_t>(bytes);
        raw_ = ahead >= size_ - raw_ ? size_ : raw_ + static_cast<size_t>(ahead);
    }
}

}  // namespace tessark::chunkio
