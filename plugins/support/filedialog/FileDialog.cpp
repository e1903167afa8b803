// The file-dialog channel: this platform has no dialog to show, so every request ends as a
// cancel (an empty path) and the host names its project on the command line instead.
#include "Kox_FileDialogChannel.h"

#include <cstring>

namespace {
ChannelType fileDialogType = MakeChannelType("File Dialog", fileDialogTypeGuid, fileDialogTypeGuid);

class FileDialog final : public Kox_FileDialogChannel {
public:
    FileDialog() { SetChannelName("File Dialog"); }
    ChannelType GetChannelType() override { return fileDialogType; }
    void GetOpenFileName(const char*, const char*, char* buffer) override {
        if (buffer) buffer[0] = 0;
    }
};
}  // namespace

PLUGIN_EXPORT Zor_Channel* InitDLL() { return new FileDialog; }
PLUGIN_EXPORT ChannelType* GetType() { return &fileDialogType; }
