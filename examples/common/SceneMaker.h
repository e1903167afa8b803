// What the programs that make the demo projects share: a builder that creates channels of the
// installation's plug-ins by type into a group, and a main that starts an engine on the
// installation, builds the scene and writes it with the engine's own group writer.
#pragma once

#include <EngineControl.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <platform_hooks.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_MatrixChannel.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

namespace scenemaker {

class SceneBuilder {
public:
    SceneBuilder(const char* program, EngineInterface* engine, Zor_ChannelGroup* group)
        : program_(program), engine_(engine), group_(group) {}

    template <class T>
    T* Make(const GUID& type, const char* name) {
        Zor_Channel* c = engine_->InitChannelFromType(type, nullptr, false);
        if (!c) {
            std::fprintf(stderr, "%s: no channel of the type for \"%s\" is installed\n", program_, name);
            ok_ = false;
            return nullptr;
        }
        c->SetChannelName(name);
        group_->AddChannel(c);
        return static_cast<T*>(c);
    }
    Kox_MatrixChannel* Matrix(const char* name, const D3DXMATRIX& m) {
        auto* c = Make<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID, name);
        if (c) c->SetMatrix(m);
        return c;
    }
    void Link(Zor_Channel* parent, Zor_Channel* child, int target, int position) {
        if (!parent || !child || parent->SetChild(child, target, position) < 0) ok_ = false;
    }
    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }

private:
    const char* program_;
    EngineInterface* engine_;
    Zor_ChannelGroup* group_;
    bool ok_ = true;
};

// Message boxes of the engine, with nobody to answer them: printed, answered no.
inline int BoxToStderr(void* program, HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "%s: %s: %s\n", (const char*)program, caption ? caption : "", text ? text : "");
    return IDNO;
}

// Parses --install-dir DIR and --out FILE.cgr (other arguments go to `option`, which answers
// whether it took them), builds the scene with `build` and writes the group. The exit status.
inline int Main(int argc, char** argv, const char* program, const std::function<bool(const std::string&)>& option,
                const std::function<bool(SceneBuilder&, Zor_ChannelGroup*)>& build) {
    std::string installDir, out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--install-dir" && i + 1 < argc) installDir = argv[++i];
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (!option || !option(a)) installDir.clear(), i = argc;
    }
    if (installDir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s --install-dir DIR --out FILE.cgr\n", program);
        return 2;
    }
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetMessageBoxHandler(&BoxToStderr, const_cast<char*>(program));
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey((std::string("Software\\Tessark\\") + program).c_str());
    std::string className = program;
    if (!control->InitEngine(nullptr, className.data(), nullptr)) {
        delete control;
        std::fprintf(stderr, "%s: the engine could not be started on %s\n", program, installDir.c_str());
        return 1;
    }
    int status = 0;
    {
        Zor_ChannelGroup group(control->GetEngineInterface());
        SceneBuilder builder(program, control->GetEngineInterface(), &group);
        if (!build(builder, &group) || !builder.Ok()) {
            std::fprintf(stderr, "%s: the scene could not be built\n", program);
            status = 1;
        } else if (!group.SaveChannelGroup(out.c_str())) {
            std::fprintf(stderr, "%s: could not write %s\n", program, out.c_str());
            status = 1;
        }
    }
    delete control;
    return status;
}

}  // namespace scenemaker
