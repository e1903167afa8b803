// The file-saver channel: ZorFileSaver's private channel, over the chunk writer.
//
// - OpenSaveFile(path, flag) opens a temporary file beside the target (Windows-form path);
//   CloseSaveFile() renames it over the target. An interrupted or failed save leaves the old
//   file as it was. A read-only target is refused. The flag has no meaning here.
// - SaveTag / SaveBlockSize / SaveDataToFile answer 1, or 0 on misuse or a write error; after
//   a failure every further call answers 0 and CloseSaveFile keeps the old file.
// - AbandonSaveFile() removes the temporary file of an open save; the old file stays as it was.
// - GetSaveingFileName(): the target while it is open and after it was written; NULL when no
//   file was opened, the last one could not be written, or memory is written instead.
// - OpenMemory() writes into memory instead (an open file is finished first); GetBuffer() and
//   GetBufferSize() give what was written, also after CloseMemory(), until the next Open.
#include "Kox_FileSaverChannel.h"
#include "ZorChunkReader.h"
#include "channel_common.h"
#include "chunk_codec.h"

#include <string>

using tessark::chunkio::ChunkWriter;

namespace {

const ChannelType& SaverType() {
    static const ChannelType record = tessark::chunkio::MakeChannelType("File Saver", fileSaverTypeGuid);
    return record;
}

class FileSaverChannel final : public Kox_FileSaverChannel {
public:
    ChannelType GetChannelType() override { return SaverType(); }

    bool OpenSaveFile(const char* path, bool) override {
        FinishFile();
        name_.clear();
        hasName_ = false;
        if (!path) return false;
        if (!writer_.OpenFile(tessark::chunkio::PosixPath(path))) {
            tessark::chunkio::ReportFailure("file saver", writer_.LastError());
            return false;
        }
        name_ = path;
        hasName_ = true;
        fileOpen_ = true;
        return true;
    }
    int SaveTag(const char* tag) override { return Result(writer_.WriteTag(tag)); }
    int SaveBlockSize(unsigned long size) override { return Result(writer_.WriteBlockSize(size)); }
    int SaveDataToFile(const void* data, unsigned long size) override {
        return Result(writer_.WriteData(data, size));
    }
    void CloseSaveFile() override { FinishFile(); }
    const char* GetSaveingFileName() override { return hasName_ ? name_.c_str() : nullptr; }
    void OpenMemory() override {
        FinishFile();
        hasName_ = false;
        writer_.OpenMemory();
    }
    void CloseMemory() override {
        if (writer_.IsOpen() && writer_.InMemory() && !writer_.Close())
            tessark::chunkio::ReportFailure("file saver", writer_.LastError());
    }
    void AbandonSaveFile() override {
        if (!fileOpen_) return;
        fileOpen_ = false;
        hasName_ = false;
        reported_ = false;
        writer_.Abandon();
    }
    char* GetBuffer() override { return writer_.Memory(); }
    unsigned long GetBufferSize() override { return writer_.MemorySize(); }

private:
    int Result(bool ok) {
        if (!ok && !reported_) {
            reported_ = true;
            tessark::chunkio::ReportFailure("file saver", writer_.LastError());
        }
        return ok ? 1 : 0;
    }
    void FinishFile() {
        reported_ = false;
        if (!fileOpen_) return;
        fileOpen_ = false;
        if (!writer_.Close()) {
            tessark::chunkio::ReportFailure("file saver", writer_.LastError());
            hasName_ = false;
        }
    }

    ChunkWriter writer_;
    std::string name_;
    bool hasName_ = false;
    bool fileOpen_ = false;
    bool reported_ = false;
};

}  // namespace

PLUGIN_EXPORT Zor_Channel* InitDLL() { return new FileSaverChannel; }
PLUGIN_EXPORT ChannelType* GetType() { return const_cast<ChannelType*>(&SaverType()); }
