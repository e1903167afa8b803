// Every plug-in file exports InitDLL and GetType, and its type record is the one callers match
// against: name, own type, the type it stands in for, versions 1/50/1, type flag 0.
#include <ChannelType.h>
#include <Zor_Channel.h>
#include <values/KoxValueTypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// Loads each value plug-in from the install directory as a host would, and compares the type
// record it exports with a table of expected ones. Each table row becomes one test: it opens the
// shared object, looks up the two entry points, checks the record, then creates and deletes a few
// channels before unloading. A new plug-in is covered by adding a row.
struct Expected {
    const char* file;
    const char* name;
    GUID type;
    GUID baseType;
};

// The file name is the plug-in's identity on disk, without the .so ending that the test appends.
// Type and base type are equal except where a channel may be linked in place of another type.
const Expected kPlugins[] = {
    {"7C0A1E01-5A00-4C00-8000-000000000203", "Matrix", KOX_MATRIX_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000204", "Value", KOX_FLOAT_CHANNEL_GUID, KOX_FLOAT_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000206", "Value Vector", KOX_VECTOR_CHANNEL_GUID, KOX_VECTOR_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000207", "Text", KOX_TEXT_CHANNEL_GUID, KOX_TEXT_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000231", "DX8 Material", KOX_MATERIAL_CHANNEL_GUID, KOX_MATERIAL_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000232", "DX8 ShaderInfo", KOX_SHADERINFO_CHANNEL_GUID, KOX_SHADERINFO_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000241", "Texture Manager", KOX_TEXTUREMANAGER_CHANNEL_GUID, KOX_TEXTUREMANAGER_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000242", "Buffer", KOX_BUFFER_CHANNEL_GUID, KOX_BUFFER_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000261", "DX8 Light Manager", KOX_LIGHTMANAGER_CHANNEL_GUID, KOX_LIGHTMANAGER_CHANNEL_GUID},
    // Stands in for a matrix, so a camera's matrix link accepts it.
    {"7C0A1E01-5A00-4C00-8000-000000000262", "Projection Parameter", KOX_PROJECTIONPARAMETER_CHANNEL_GUID, KOX_MATRIX_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000271", "Time Step", KOX_TIMESTEP_CHANNEL_GUID, KOX_TIMESTEP_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000273", "Timers", KOX_TIMERS_CHANNEL_GUID, KOX_TIMERS_CHANNEL_GUID},
    {"7C0A1E01-5A00-4C00-8000-000000000274", "Frame Gate", KOX_FRAMEGATE_CHANNEL_GUID, KOX_FRAMEGATE_CHANNEL_GUID},
};

class TypeRecords : public ::testing::TestWithParam<Expected> {};

TEST_P(TypeRecords, PluginFileExportsItsRecordAndCreatesChannels) {
    const Expected& e = GetParam();
    const char* install = std::getenv("TESSARK_INSTALL_DIR");
    // Checked first because building a std::string from a null pointer is undefined.
    ASSERT_NE(install, nullptr);
    std::string path = std::string(install) + "/channels/" + e.file + ".so";
    // RTLD_NOW resolves every symbol at load, so an undefined one fails here with a dlerror text
    // and not at a later call. RTLD_LOCAL keeps the equally named exports of the plug-ins out of
    // each other's symbol lookup.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // dlsym matches the literal symbol name, so both functions must be exported unmangled.
    auto getType = reinterpret_cast<GetTypeFunction>(dlsym(module, "GetType"));
    auto initDll = reinterpret_cast<InitDLLFunction>(dlsym(module, "InitDLL"));
    ASSERT_NE(getType, nullptr);
    ASSERT_NE(initDll, nullptr);

    const ChannelType* t = getType();
    EXPECT_STREQ(t->name, e.name);
    EXPECT_TRUE(t->type == e.type);
    EXPECT_TRUE(t->baseType == e.baseType);
    EXPECT_EQ(t->mainVersion, 1);
    EXPECT_EQ(t->interfaceVersion, 50);
    EXPECT_EQ(t->channelVersion, 1);
    EXPECT_EQ(t->typeFlag, 0);
    EXPECT_EQ(t->reservedFlag, 0);

    // Dependency lists make throwaway instances: creating and deleting must be cheap and clean.
    for (int i = 0; i < 3; ++i) {
        Zor_Channel* channel = initDll();
        ASSERT_NE(channel, nullptr);
        delete channel;
    }
    // Unloading comes last: the record and the channels' destructors live in the module, so
    // neither may be used after this.
    dlclose(module);
}

INSTANTIATE_TEST_SUITE_P(ValuePlugins, TypeRecords, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique in the suite. Dropping the rest turns "DX8 Light Manager"
                             // into DX8LightManager, so two rows must not differ only in spaces or
                             // punctuation.
                             std::string name = info.param.name;
                             std::string out;
                             for (char c : name)
                                 if (std::isalnum((unsigned char)c)) out += c;
                             return out;
                         });

}  // namespace
