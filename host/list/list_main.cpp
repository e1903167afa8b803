// tessark-list: starts the engine on an installation, prints the channel types it found and
// shuts down.  Usage: tessark-list [INSTALL_DIR]  (default: the folder above this program's bin/)
#include "ChannelList.h"
#include "EngineControl.h"
#include "EngineInterface.h"
#include "platform_hooks.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// The exit code is 0 for a printed list or for help, 1 when the folder or the engine fails, and 2
// for too many arguments.
int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: %s [INSTALL_DIR]\n", argv[0]);
        return argc > 2 ? 2 : 0;
    }
    std::string installDir;
    if (argc == 2) {
        installDir = argv[1];
    } else {
        std::error_code error;
        // The link gives the real path of the running binary even when it was started through PATH
        // or a symlink; argv[0] is only the fallback. Two parents up, /opt/t/bin/tessark-list
        // gives /opt/t.
        fs::path self = fs::read_symlink("/proc/self/exe", error);
        if (error) self = fs::absolute(argv[0]);
        installDir = self.parent_path().parent_path().string();
    }
    if (!fs::is_directory(fs::path(installDir) / "channels")) {
        std::fprintf(stderr, "tessark-list: no channels directory in %s\n", installDir.c_str());
        return 1;
    }

    // Chosen before the engine control is obtained and handed its registry key.
    tessark::platform::UseMemoryRegistry();  // a listing keeps no settings
    EngineControl* control = GetEngineControlInstance();
    if (!control) return 1;
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey("Software\\Tessark");
    if (!control->InitEngine(nullptr, (char*)"Tessark List", nullptr)) {
        delete control;
        std::fprintf(stderr, "tessark-list: the engine did not start\n");
        return 1;
    }
    ChannelList* list = control->GetEngineInterface()->GetEngineInterfaceExt()->GetChannelList();
    int shown = 0;
    // A null list skips the loop, so the total still prints, as 0.
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        ChannelListItem* item = list->GetItem(i);
        if (!item) continue;
        const GUID& g = item->type.type;
        // The GUID prints in the usual 8-4-4-4-12 grouping without braces: Data4's first two bytes
        // form the fourth group, its other six the last. Names longer than 32 characters are not
        // cut; they push the columns right.
        std::printf("%-32s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X  %s\n", item->type.name, (unsigned)g.Data1,
                    g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                    g.Data4[6], g.Data4[7], item->path.GetString() ? item->path.GetString() : "");
        ++shown;
    }
    std::printf("%d channel types in %s\n", shown, installDir.c_str());
    delete control;
    return 0;
}
