/*
 * Writes chunks to a temporary file or to memory and fills in each chunk's length once it is
 * known. WriteTag puts out a header with length 0 and remembers where the length lies;
 * WriteBlockSize and WriteData append and count; the next WriteTag or Close patches the length
 * through FinishChunk. Appended bytes gather in pending_, which is the whole output in memory mode
 * and the tail behind the flushed_ bytes in file mode. The first failure blocks further writes,
 * and Close renames a file over its target only when nothing failed.
 */
#include "chunk_codec.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessark::chunkio {
namespace {

constexpr size_t kFlushSize = 64 * 1024;

void PutU32(char* out, uint32_t value) {
    // Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of 0 bytes sets no errno; EIO gives the caller's ErrnoText a reason, and
            // returning keeps the loop from spinning.
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// pwrite leaves the descriptor's own offset alone, so appending goes on at the end of the file
// after a length is patched.
bool PwriteAll(int fd, const char* data, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

std::string TempName(const std::string& target) {
    // The process id separates processes and the atomic counter separates writers within one,
    // threads included: process 42 first gets the suffix ".~42.0.tmp".
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".~%ld.%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    return target + suffix;
}

}  // namespace

ChunkWriter::ChunkWriter() = default;

ChunkWriter::~ChunkWriter() { Abandon(); }

bool ChunkWriter::Fail(const std::string& why) {
    // Keeps the first reason, since later failures may only follow from it.
    if (!failed_) error_ = why;
    failed_ = true;
    return false;
}

bool ChunkWriter::OpenFile(const std::string& posixPath) {
    if (IsOpen()) Close();
    // Also drops memory that an earlier Close() kept readable.
    Abandon();
    failed_ = false;
    error_.clear();
    targetPath_ = posixPath;
    if (posixPath.empty()) return Fail("no file name");

    const std::string& target = posixPath;
    struct stat st;
    keepMode_ = false;
    // The directory entry itself is replaced; a symbolic link there is never followed, so a save
    // cannot write to a file the link points at.
    if (::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) return Fail(posixPath + " is not a regular file");
        if (IsReadOnlyFile(target)) return Fail(posixPath + " is read-only");
        // Remembered for Close(), which sets these bits on the temporary file; the rename would
        // otherwise give the target that file's own mode.
        fileMode_ = st.st_mode & 07777;
        keepMode_ = true;
    }

    // A name left over by an earlier process is stepped over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = TempName(target);
        // O_EXCL makes an existing name fail with EEXIST instead of being opened, and only that
        // error leads to another attempt.
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        std::string why = ErrnoText(("cannot create " + tempPath_).c_str());
        // This writer created no file of that name, so Abandon() must not find it and unlink it.
        tempPath_.clear();
        return Fail(why);
    }
    targetPath_ = target;
    target_ = Target::File;
    return true;
}

void ChunkWriter::OpenMemory() {
    if (IsOpen()) Close();
    Abandon();
    failed_ = false;
    error_.clear();
    target_ = Target::Memory;
    pending_.reserve(256);
}

// Common reset for both targets. It leaves failed_ and error_ alone, so LastError() still gives
// the reason after Close() has ended here.
void ChunkWriter::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    target_ = Target::None;
    memoryKept_ = false;
    pending_.clear();
    flushed_ = 0;
    inChunk_ = false;
    blockOpen_ = false;
    blockLeft_ = 0;
    chunkLength_ = 0;
}

void ChunkWriter::FinishChunk() {
    if (!inChunk_) return;
    Patch(lengthOffset_, static_cast<uint32_t>(chunkLength_));
}

bool ChunkWriter::Close() {
    if (target_ == Target::None) return false;
    if (!failed_ && blockLeft_ > 0) Fail("a block was left short");
    FinishChunk();
    if (target_ == Target::Memory) {
        target_ = Target::None;
        memoryKept_ = true;
        return !failed_;
    }
    // The steps from here to the rename are ordered so that the data are flushed, given their
    // mode, synced and closed before they appear under the target name; until then the old file
    // stays in place.
    if (!failed_) Flush();
    if (!failed_ && keepMode_ && ::fchmod(fd_, fileMode_) != 0) Fail(ErrnoText("fchmod"));
    // EINVAL and EROFS are what fsync reports where syncing is not supported, so they do not fail
    // the save.
    if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        Fail(ErrnoText("fsync"));
    if (::close(fd_) != 0 && !failed_) Fail(ErrnoText("close"));
    fd_ = -1;
    if (!failed_ && ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
        Fail(ErrnoText(("cannot replace " + targetPath_).c_str()));
    if (failed_) ::unlink(tempPath_.c_str());
    // After the rename or unlink the name is no longer this writer's, so Abandon() must not unlink
    // it again.
    tempPath_.clear();
    bool ok = !failed_;
    Abandon();
    return ok;
}

bool ChunkWriter::Flush() {
    if (target_ != Target::File || pending_.empty()) return !failed_;
    if (!WriteAll(fd_, pending_.data(), pending_.size())) return Fail(ErrnoText("write"));
    flushed_ += pending_.size();
    pending_.clear();
    return true;
}

bool ChunkWriter::Append(const void* data, size_t size) {
    if (size == 0) return true;
    const char* bytes = static_cast<const char*>(data);
    // Earlier bytes are flushed first to keep the order. With 60 KiB pending, a 10 KiB piece
    // flushes the 60 and waits in pending_, while a 100 KiB piece is written directly after the
    // flush.
    if (target_ == Target::File && pending_.size() + size > kFlushSize) {
        if (!Flush()) return false;
        if (size >= kFlushSize) {
            if (!WriteAll(fd_, bytes, size)) return Fail(ErrnoText("write"));
            flushed_ += size;
            return true;
        }
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
    return true;
}

bool ChunkWriter::Patch(uint64_t offset, uint32_t value) {
    char bytes[4];
    PutU32(bytes, value);
    if (offset >= flushed_) {
        // Offsets count from the start of the output, so the flushed part is taken off: with 65536
        // bytes flushed, offset 65540 is index 4 in pending_. In memory mode flushed_ is 0.
        uint64_t at = offset - flushed_;
        if (at + 4 > pending_.size()) return Fail("internal: patch outside the written data");
        std::memcpy(pending_.data() + at, bytes, 4);
        return true;
    }
    // The field lies (partly) on disk already.
    if (!Flush()) return false;
    if (!PwriteAll(fd_, bytes, 4, offset)) return Fail(ErrnoText("write"));
    return true;
}

bool ChunkWriter::WriteTag(const char* tag) {
    if (!IsOpen() || failed_) return false;
    if (!tag) return Fail("tag missing");
    if (blockLeft_ > 0) return Fail("a block was left short");
    FinishChunk();
    char header[kChunkHeaderSize] = {};
    MakeTag(tag, header);
    // Taken before Append, which may move bytes from pending_ to flushed_ or add to them. After 20
    // bytes of output the tag lies at 20 and its length at 24.
    lengthOffset_ = flushed_ + pending_.size() + kTagSize;
    if (!Append(header, sizeof header)) return false;
    inChunk_ = true;
    chunkLength_ = 0;
    blockOpen_ = false;
    return true;
}

bool ChunkWriter::WriteBlockSize(uint64_t size) {
    if (!IsOpen() || failed_) return false;
    if (!inChunk_) return Fail("block size without a tag");
    if (blockLeft_ > 0) return Fail("a block was left short");
    // The first test bounds size, so the sum in the second cannot wrap in 64 bits.
    if (size > UINT32_MAX || chunkLength_ + kBlockHeaderSize + size > UINT32_MAX)
        return Fail("chunk too large");
    char header[kBlockHeaderSize];
    PutU32(header, static_cast<uint32_t>(size));
    if (!Append(header, sizeof header)) return false;
    // The whole block is counted when declared: 10 bytes of data add 14. The blockLeft_ checks in
    // WriteTag and Close make sure that the data really follow.
    chunkLength_ += kBlockHeaderSize + size;
    // Set for a size of 0 as well, so a following WriteData of 0 bytes completes this block
    // instead of starting a second empty one.
    blockOpen_ = true;
    blockLeft_ = size;
    return true;
}

bool ChunkWriter::WriteData(const void* data, uint64_t size) {
    if (!IsOpen() || failed_) return false;
    if (size > 0 && !data) return Fail("data missing");
    if (inChunk_) {
        // With no block waiting, the data declare their own: 5 bytes go out as a size field of 5
        // and the data, 9 bytes in all.
        if (!blockOpen_ && !WriteBlockSize(size)) return false;
        if (size > blockLeft_) return Fail("data larger than the declared block");
    }
    if (size > SIZE_MAX) return Fail("data too large");
    if (!Append(data, static_cast<size_t>(size))) return false;
    if (inChunk_) {
        blockLeft_ -= size;
        if (blockLeft_ == 0) blockOpen_ = false;
    }
    return true;
}

char* ChunkWriter::Memory() {
    if (!InMemory()) return nullptr;
    if (target_ == Target::Memory && inChunk_ && lengthOffset_ + 4 <= pending_.size()) {
        char bytes[4];
        // Counts only the data present so far. With a block of 10 declared and 4 bytes written,
        // the length shown is 14 - 6 = 8; chunkLength_ itself stays at 14 for the final patch.
        PutU32(bytes, static_cast<uint32_t>(chunkLength_ - blockLeft_));
        std::memcpy(pending_.data() + lengthOffset_, bytes, 4);
    }
    // Valid until the next write or open, since pending_ may then reallocate or be emptied.
    return pending_.data();
}

uint64_t ChunkWriter::MemorySize() const { return InMemory() ? pending_.size() : 0; }

}  // namespace tessark::chunkio
