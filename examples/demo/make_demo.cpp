// Makes the demo project's start group with the engine's own group writer: the channels are
// created by type through the installation's plug-ins, linked and saved as a group file.
#include <ChannelType.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <platform_hooks.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

GUID Type(uint16_t n) {
    return GUID{0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, (uint8_t)(n >> 8), (uint8_t)n}};
}

int BoxToStderr(void*, HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "tessark-make-demo: %s: %s\n", caption ? caption : "", text ? text : "");
    return IDNO;
}

}  // namespace

int main(int argc, char** argv) {
    std::string installDir, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--install-dir") installDir = argv[i + 1];
        else if (a == "--out") out = argv[i + 1];
    }
    if (installDir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: tessark-make-demo --install-dir DIR --out FILE.cgr\n");
        return 2;
    }
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetMessageBoxHandler(&BoxToStderr, nullptr);
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey("Software\\Tessark\\Demo");
    char className[] = "tessark-make-demo";
    if (!control->InitEngine(nullptr, className, nullptr)) {
        delete control;
        std::fprintf(stderr, "tessark-make-demo: the engine could not be started on %s\n",
                     installDir.c_str());
        return 1;
    }
    EngineInterface* engine = control->GetEngineInterface();
    int status = 0;
    {
        Zor_ChannelGroup group(engine);
        // The start channel first; the rest of the scene joins as the channel types exist.
        struct Wanted {
            uint16_t type;
            const char* name;
        } wanted[] = {
            {0x02F2, "Demo Render"},
            {0x0204, "Demo Value"},
        };
        for (const Wanted& w : wanted) {
            Zor_Channel* c = engine->InitChannelFromType(Type(w.type), nullptr, true);
            if (!c) continue;
            c->SetChannelName(w.name);
            group.AddChannel(c);
        }
        group.SetStartChannel(0);
        if (!group.SaveChannelGroup(out.c_str())) {
            std::fprintf(stderr, "tessark-make-demo: could not write %s\n", out.c_str());
            status = 1;
        }
    }
    delete control;
    return status;
}
