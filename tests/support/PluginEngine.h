// An engine of its own on a private installation that links the build's plug-ins and libraries
// (with a "channel.lst" of its own), for fixtures that make channels by type from their files.
// Header only; its users link Chancore.
#pragma once

#include <tessark_test_support.h>

#include <ChannelList.h>
#include <DebugMessage.h>
#include <EngineInterface.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tessark::test {

// The form plug-in files are named by: upper-case groups of 8-4-4-4-12, no braces.
inline std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    return text;
}

// Collects the engine's messages instead of showing them.
class RecordedMessages : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage* message) override {
        if (message && message->GetDebugMessage()) texts.push_back(message->GetDebugMessage());
    }
    bool Contains(const std::string& part) const {
        for (const std::string& text : texts)
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> texts;
};

// Made in a suite's SetUpTestSuite (it asserts), deleted in its TearDownTestSuite. `types` are
// listed by hand as well, in case the installation has no directory lister.
class PluginEngine {
public:
    explicit PluginEngine(const std::vector<GUID>& types) {
        debugOutPut = &messages;
        for (const char* part : {"channels", "lib", "3rd"})
            EXPECT_EQ(symlink((std::string(TESSARK_TEST_INSTALL_DIR) + "/" + part).c_str(),
                              installDir.File(part).c_str()),
                      0);
        const char* install = installDir.Path().c_str();
        EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
        ext->SetInstallDir(install);
        ext->InitEngine(nullptr, "Tessark Test");
        for (const GUID& type : types) {
            std::string path = std::string(install) + "\\channels\\" + GuidText(type) + ".dll";
            ext->GetChannelList()->AddItemFromFile(path.data());
        }
    }
    ~PluginEngine() {
        engine->GetEngineInterfaceExt()->Release();
        delete engine;
        debugOutPut = nullptr;
    }
    PluginEngine(const PluginEngine&) = delete;
    PluginEngine& operator=(const PluginEngine&) = delete;

    RecordedMessages messages;
    TempDir installDir;
    EngineInterface* engine = new EngineInterface;
};

}  // namespace tessark::test
