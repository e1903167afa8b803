#include "ProjectLoader.h"

#include "ChannelList.h"
#include "ElfImage.h"
#include "EngineInterface.h"
#include "ZorChunkReader.h"
#include "Zor_String.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// A carried library is installed under this name only: no directory part, no way out.
bool IsBareFileName(const char* name) {
    if (!name || !name[0]) return false;
    if (std::strpbrk(name, "\\/:")) return false;
    return std::strstr(name, "..") == nullptr;
}

// The carried bytes of a "TCAF"/"TDLF" chunk: exactly `size` bytes or nothing.
bool ReadCarried(ZorChunkReader& reader, const char* tag, int32_t size, std::vector<char>& bytes) {
    bytes.clear();
    if (!reader.GetInfoIfTag(tag)) return false;
    size_t stored = 0;
    const unsigned char* block = reader.CurrentBlock(&stored);
    if (!block || size <= 0 || stored != (size_t)size) return false;
    bytes.assign((const char*)block, (const char*)block + stored);
    return true;
}
}  // namespace

ProjectLoader::ProjectLoader(EngineInterface* engine) : engine(engine), startGroupPath{} {}
ProjectLoader::~ProjectLoader() = default;

const char* ProjectLoader::GetStartGroupPath() { return startGroupPath; }

void ProjectLoader::Report(const char* text, const char* text2) {
    if (!verbose || !engine) return;
    if (text2)
        engine->showMessageBox(text, text2);
    else
        engine->showMessageBox(text);
}

void ProjectLoader::ReportGuid(const char* text, const GUID& guid) {
    if (!verbose || !engine) return;
    engine->showMessageBox(text);
    engine->showMessageBox(guid);
}

bool ProjectLoader::AskAndInstall(ZorFileSaver& saver, const std::string& path, const char* name,
                                  const std::vector<char>& bytes) {
    if (!engine) return false;
    // A library loaded in this process is never overwritten.
    ChannelList* list = engine->GetEngineInterfaceExt() ? engine->GetEngineInterfaceExt()->GetChannelList() : nullptr;
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        ChannelListItem* item = list->GetItem(i);
        if (item && item->module && item->path.GetString() && _stricmp(item->path.GetString(), path.c_str()) == 0) {
            Report("The component is in use and can't be replaced: ", path.c_str());
            return false;
        }
    }
    if (GetModuleHandleA(path.c_str())) {
        Report("The component is in use and can't be replaced: ", path.c_str());
        return false;
    }
    std::string question = std::string("This project needs the component \"") + name +
                           "\", which is missing or out of date here. May it be installed?";
    if (MessageBoxA(engine->GetWindowHandle(), question.c_str(), "Tessark", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (!saver.OpenSaveFile(path.c_str(), false)) return false;
    if (saver.SaveDataToFile(bytes.data(), (unsigned long)bytes.size()) && saver.CloseSaveFile()) return true;
    saver.AbandonSaveFile();  // the old file stays
    engine->showErrorMessage("ProjectLoader: the component could not be installed: ", path.c_str());
    return false;
}

int ProjectLoader::Load(const char* path) {
    if (!engine || !engine->GetEngineInterfaceExt()) return 1;
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    ZorChunkReader reader(engine);
    char value[260] = {};
    verbose = ext->GetRegData("WriteErrorLog", value, sizeof value) && _stricmp(value, "Yes") == 0;
    std::memset(value, 0, sizeof value);
    bool crcCheck = !(ext->GetRegData("TskCrCCheck", value, sizeof value) && _stricmp(value, "No") == 0);

    if (!path || !path[0]) {
        Report("There was no filename given");
        return 1;
    }
    if (std::strlen(path) > 399) {
        engine->showErrorMessage("ProjectLoader: the project path is longer than 399 characters:", path);
        return 1;
    }
    std::string folder;
    std::string given(path);
    size_t separator = given.find_last_of("\\/");
    if (separator != std::string::npos) folder = given.substr(0, separator + 1);
    if (!reader.LoadFile(path)) {
        Report("The loader was unable to load the given file: ", path);
        return 1;
    }
    if (reader.CheckHeader("ZEXF", false)) ext->TranslateFile(&reader);
    if (!reader.CheckHeader("TSPT", true)) {
        Report("There is no TSK header found.");
        return 1;
    }

    char startName[400] = {};
    if (reader.GetInfoIfTag("TSGR")) {
        size_t size = 0;
        const unsigned char* block = reader.CurrentBlock(&size);
        if (block && size < sizeof startName) std::memcpy(startName, block, size);
        startName[sizeof startName - 1] = 0;
    }
    std::string start = folder + startName;
    std::memset(startGroupPath, 0, sizeof startGroupPath);
    if (start.size() > 399)
        engine->showErrorMessage("ProjectLoader: the start group path is longer than 399 characters:", start.c_str());
    else
        std::memcpy(startGroupPath, start.data(), start.size());

    int32_t needed = 0;
    reader.ReadInt32("THPV", &needed);
    if (needed > ext->GetInterfaceID()) {
        Report("The version of Chancore is not correct.");
        return 2;
    }
    uint8_t unused;
    if (reader.ReadByte("TFKR", &unused)) ext->SetIfKeepRunningApplication(true);

    int32_t count = 0;
    if (!reader.ReadInt32("TDDC", &count)) return 0;
    ChannelList* list = ext->GetChannelList();
    ZorChunkReader checker(engine);
    ZorFileSaver saver(engine);
    std::string installDir = engine->GetInstallDir();
    for (int n = 0; n < count; ++n) {
        if (reader.ReadByte("TFDB", &unused)) continue;
        // GUID, three versions and CRC: one block each, or all in one block.
        unsigned char entry[16 + 12 + 4] = {};
        size_t stored = 0;
        if (!reader.GetInfoIfTag("TNDB")) break;  // the stated count is not in the file
        reader.ReadNextBlock(entry, sizeof entry, &stored);
        if (stored == 16) {
            reader.ReadNextBlock(entry + 16, 12);
            reader.ReadNextBlock(entry + 28, 4);
        }
        GUID type = records::ReadGuid(entry);
        int versions[3] = {records::GetI32(entry + 16), records::GetI32(entry + 20), records::GetI32(entry + 24)};
        uint32_t crc = records::GetU32(entry + 28);
        bool install = false;
        ChannelListItem* item = list ? list->GetItem(type) : nullptr;
        if (!item) {
            ReportGuid("Channel not found :", type);
            install = true;
        } else if (!item->onDisk) {
            ReportGuid("Channel not found on disk", type);
            install = true;
        }
        ChannelType local = list ? list->GetChannelType(type) : ChannelType();
        if (local.mainVersion < versions[0] || local.interfaceVersion < versions[1] ||
            local.channelVersion < versions[2]) {
            ReportGuid("Local channel version error", type);
            install = true;
        }
        if (crcCheck && item && item->path.GetString() && local.mainVersion == versions[0] &&
            local.interfaceVersion == versions[1] && local.channelVersion == versions[2]) {
            if (checker.LoadFile(item->path.GetString()) && (uint32_t)checker.GetCRC() != crc) {
                ReportGuid("Crc error in local version", type);
                install = true;
            }
        }
        Zor_String name;
        int32_t size = 0;
        std::vector<char> bytes;
        bool carried = false;
        if (reader.ReadText("TCAN", name, 259)) {
            reader.ReadInt32("TCAS", &size);
            carried = ReadCarried(reader, "TCAF", size, bytes);
        }
        if (!install) continue;
        if (!carried || !IsBareFileName(name.GetString())) return 2;
        // The carried bytes must be the library the entry describes.
        checker.SetBuffer(bytes.data(), (int)bytes.size(), true);
        if ((uint32_t)checker.GetCRC() != crc) {
            ReportGuid("Crc error in carried version", type);
            return 2;
        }
        // Bytes that are no plug-in for this machine never replace a working one.
        std::string why;
        if (!tessark::elf::IsLibraryFor(bytes.data(), bytes.size(), {"InitDLL", "GetType"}, &why)) {
            engine->showErrorMessage(("ProjectLoader: the carried component " + std::string(name.GetString()) +
                                      " is no channel plug-in for this machine (" + why + ")").c_str());
            return 2;
        }
        std::string target = (installDir + "\\channels\\" + name.GetString()).substr(0, 399);
        if (!AskAndInstall(saver, target, name.GetString(), bytes)) return 2;
        if (list) list->SetVersionInfo(type, versions);
    }

    if (!reader.ReadInt32("TDGC", &count)) return 0;
    for (int n = 0; n < count; ++n) {
        if (reader.ReadByte("TDFF", &unused)) continue;
        Zor_String file;
        bool named = reader.ReadText("TDDF", file, 259);
        int32_t crcValue = 0;
        bool hasCrc = reader.ReadInt32("TCRC", &crcValue);
        if (!named && !hasCrc && !reader.GetInfoIfTag("TDLN")) break;
        bool install = false;
        std::string check = installDir.substr(0, 259) + "\\3rd\\" + (file.GetString() ? file.GetString() : "");
        if (!checker.LoadFile(check.c_str())) {
            Report("Can't locate thirth party dll : ", check.c_str());
            install = true;
        } else if (checker.GetCRC() != crcValue) {
            Report("Crc error in local dll : ", check.c_str());
            install = true;
        }
        Zor_String name;
        int32_t size = 0;
        std::vector<char> bytes;
        bool carried = false;
        if (reader.ReadText("TDLN", name, 259)) {
            reader.ReadInt32("TDLS", &size);
            carried = ReadCarried(reader, "TDLF", size, bytes);
        }
        if (!install) continue;
        if (!carried || !IsBareFileName(name.GetString())) return 2;
        checker.SetBuffer(bytes.data(), (int)bytes.size(), true);
        if (checker.GetCRC() != crcValue) return 2;
        std::string target = (installDir + "\\3rd\\" + name.GetString()).substr(0, 399);
        if (!AskAndInstall(saver, target, name.GetString(), bytes)) return 2;
    }
    return 0;
}
