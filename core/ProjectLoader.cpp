#include "ProjectLoader.h"

#include "ChannelList.h"
#include "EngineInterface.h"
#include "ChannelType.h"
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

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPathMax = 399;
// More entries than this cannot come from a real project; a larger count is a damaged file.
constexpr int32_t kMaxEntries = 65536;

// Copies the next block of the current chunk into `destination` (cut at capacity, the rest
// zeroed). The block is taken whole through a buffer of its own size, which the reader has
// already checked against its content, so no copy runs past a destination.
bool ReadNextBlock(ZorChunkReader& reader, void* destination, size_t capacity) {
    unsigned long size = reader.GetSizeDataBlock(false);
    int total = reader.GetBufferSize();
    if (total < 0 || size > (unsigned long)total) return false;
    std::vector<unsigned char> block(size + 1);
    reader.CopyTagDataToPointer(block.data());
    size_t n = size < capacity ? size : capacity;
    std::memcpy(destination, block.data(), n);
    if (n < capacity) std::memset((unsigned char*)destination + n, 0, capacity - n);
    return true;
}

// The current chunk's block as text: at most `maximum` characters, always terminated.
void ReadCurrentText(ZorChunkReader& reader, char* destination, size_t maximum) {
    size_t size = 0;
    const unsigned char* data = reader.CurrentBlock(&size);
    size_t n = data ? (size < maximum ? size : maximum) : 0;
    if (n) std::memcpy(destination, data, n);
    destination[n] = 0;
}

// A carried file is installed under its own name only: no directory part, drive or parent step.
bool IsBareFileName(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '\\') || std::strchr(name, '/') || std::strchr(name, ':')) return false;
    if (std::strstr(name, "..")) return false;
    return true;
}

std::string Cut(std::string text, size_t maximum) {
    if (text.size() > maximum) text.resize(maximum);
    return text;
}

// The bytes a project carries for one library.
struct Carried {
    char name[260] = {};
    bool named = false;
    int32_t size = 0;
    std::vector<char> bytes;
    bool sizeMatches = true;
};

// Reads name, size and data chunks (tags in the order the file stores them).
void ReadCarried(ZorChunkReader& reader, const char* nameTag, const char* sizeTag,
                 const char* dataTag, size_t extra, Carried* out) {
    if (!reader.GetInfoIfTag(nameTag)) return;
    ReadCurrentText(reader, out->name, sizeof out->name - 1);
    out->named = true;
    int32_t size = 0;
    if (reader.ReadInt32(sizeTag, &size) && size > 0) out->size = size;
    if (!reader.GetInfoIfTag(dataTag)) return;
    size_t blockSize = 0;
    const unsigned char* data = reader.CurrentBlock(&blockSize);
    if (out->size <= 0) return;
    if (!data || blockSize != (size_t)out->size) {
        out->sizeMatches = false;
        return;
    }
    out->bytes.assign(out->size + extra, 0);
    std::memcpy(out->bytes.data(), data, blockSize);
}

}  // namespace

ProjectLoader::ProjectLoader(EngineInterface* engine) : engine(engine), startGroupPath{} {}
ProjectLoader::~ProjectLoader() = default;

const char* ProjectLoader::GetStartGroupPath() { return startGroupPath; }

<<<<<<< Updated upstream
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
    bool written = saver.SaveDataToFile(bytes.data(), (unsigned long)bytes.size()) != 0;
    saver.CloseSaveFile();
    return written;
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
    std::string folder;
    std::string given(path, strnlen(path, 399));
    size_t separator = given.find_last_of("\\/");
    if (separator != std::string::npos) folder = given.substr(0, separator + 1);
    if (!reader.LoadFile(path)) {
        Report("The loader was unable to load the given file: ", path);
        return 1;
    }
    if (reader.CheckHeader("ZEXF", false)) ext->TranslateFile(&reader);
    if (!reader.CheckHeader("TSPT", true)) {
        Report("There is no TSK header found.");
=======
int ProjectLoader::Load(const char* path) {
    if (!engine) return 1;
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    ZorChunkReader reader(engine);

    char value[260] = {};
    bool verbose = ext && ext->GetRegData("WriteErrorLog", value, sizeof value) &&
                   _stricmp(value, "Yes") == 0;
    std::memset(value, 0, sizeof value);
    bool crcCheck = !(ext && ext->GetRegData("TskCrCCheck", value, sizeof value) &&
                      _stricmp(value, "No") == 0);

    auto report = [&](const char* text) {
        if (verbose) engine->showMessageBox(text);
    };
    auto report2 = [&](const char* text, const char* text2) {
        if (verbose) engine->showMessageBox(text, text2);
    };
    auto reportGuid = [&](const char* text, const GUID& guid) {
        if (!verbose) return;
        engine->showMessageBox(text);
        engine->showMessageBox(guid);
    };

    if (!path || !*path) {
        report("There was no filename given");
        return 1;
    }

    std::string folder;
    {
        std::string p = Cut(path, kPathMax);
        size_t slash = p.find_last_of("\\/");
        if (slash != std::string::npos) folder = p.substr(0, slash + 1);
    }

    if (!reader.LoadFile(path)) {
        report2("The loader was unable to load the given file: ", path);
        return 1;
    }
    if (reader.CheckHeader("ZEXF", false) && ext) ext->TranslateFile(&reader);
    if (!reader.CheckHeader("TSPT", false)) {
        report("There is no TSK header found.");
>>>>>>> Stashed changes
        return 1;
    }

    char startName[400] = {};
    if (reader.GetInfoIfTag("TSGR")) {
        size_t size = 0;
<<<<<<< Updated upstream
        const unsigned char* block = reader.CurrentBlock(&size);
        if (block && size < sizeof startName) std::memcpy(startName, block, size);
        startName[sizeof startName - 1] = 0;
    }
    std::string start = (folder + startName).substr(0, 399);
    std::memset(startGroupPath, 0, sizeof startGroupPath);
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
        unsigned char entry[16 + 12 + 4];
        size_t stored = 0;
        if (!reader.ReadBlock("TNDB", entry, sizeof entry, &stored)) {
            if (!reader.ReadByte("TNDB", &unused)) break;  // the stated count is not in the file
            continue;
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
=======
        reader.CurrentBlock(&size);
        if (size < sizeof startName) ReadCurrentText(reader, startName, sizeof startName - 1);
    }
    std::string start = Cut(folder + startName, kPathMax);
    std::memcpy(startGroupPath, start.c_str(), start.size() + 1);

    int32_t needed = 0;
    reader.ReadInt32("THPV", &needed);
    int own = ext ? ext->GetInterfaceID() : EngineInterfaceExt::engineVersion;
    if (needed > own) {
        report("The version of Chancore is not correct.");
        return 2;
    }
    if (reader.GetInfoIfTag("TFKR") && ext) ext->SetIfKeepRunningApplication(true);

    int32_t count = 0;
    if (!reader.ReadInt32("TDDC", &count)) return 0;
    if (count > kMaxEntries) count = kMaxEntries;

    ChannelList* list = ext ? ext->GetChannelList() : nullptr;
    ZorChunkReader checker(engine);
    const std::string installDir = engine->GetInstallDir() ? engine->GetInstallDir() : "";

    auto askInstall = [&](const char* name) {
        std::string text = std::string("This project needs the component \"") + name +
                           "\", which is missing or out of date here. Install it now?";
        return MessageBoxA(engine->GetWindowHandle(), text.c_str(), "Tessark Install",
                           MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    // Writes the bytes through the saver's temporary file and rename.
    auto install = [&](const std::string& target, const Carried& carried) {
        ZorFileSaver saver(engine);
        if (!saver.OpenSaveFile(target.c_str(), false)) {
            report2("Couldn't write the file: ", target.c_str());
            return false;
        }
        bool ok = saver.SaveDataToFile(carried.bytes.data(), (unsigned long)carried.size) != 0;
        saver.CloseSaveFile();
        if (!ok) report2("Couldn't write the file: ", target.c_str());
        return ok;
    };
    auto crcOf = [&](const Carried& carried) {
        checker.SetBuffer(const_cast<char*>(carried.bytes.data()), carried.size, true);
        return checker.GetCRC();
    };
    // Checks shared by both kinds of carried library before anything is written.
    auto checkCarried = [&](const Carried& carried, bool checkCrc, int32_t crc) {
        if (carried.size <= 0) return false;
        if (!carried.named || !IsBareFileName(carried.name)) {
            report2("The carried file name is not a plain file name: ", carried.name);
            return false;
        }
        if (!carried.sizeMatches || carried.bytes.empty()) {
            report2("The carried file is damaged (size): ", carried.name);
            return false;
        }
        if (checkCrc && crcOf(carried) != crc) {
            report2("The carried file is damaged (crc): ", carried.name);
            return false;
        }
        return true;
    };

    for (int32_t e = 0; e < count; ++e) {
        if (reader.GetInfoIfTag("TFDB")) continue;
        if (!reader.GetInfoIfTag("TNDB")) break;  // the remaining entries are absent as well
        // Every entry starts from nothing: no value of the previous one carries over.
        unsigned char guidBytes[16] = {}, versionBytes[12] = {}, crcBytes[4] = {};
        ReadNextBlock(reader, guidBytes, sizeof guidBytes);
        ReadNextBlock(reader, versionBytes, sizeof versionBytes);
        ReadNextBlock(reader, crcBytes, sizeof crcBytes);
        GUID type = records::ReadGuid(guidBytes);
        int versions[3];
        for (int i = 0; i < 3; ++i) versions[i] = records::GetI32(versionBytes + 4 * i);
        int32_t crc = records::GetI32(crcBytes);
        bool needed = false;

        ChannelListItem* item = list ? list->GetItem(type) : nullptr;
        if (!item) {
            reportGuid("Channel not found :", type);
            needed = true;
        } else if (!item->onDisk) {
            reportGuid("Channel not found on disk", type);
            needed = true;
>>>>>>> Stashed changes
        }
        ChannelType local = list ? list->GetChannelType(type) : ChannelType();
        if (local.mainVersion < versions[0] || local.interfaceVersion < versions[1] ||
            local.channelVersion < versions[2]) {
<<<<<<< Updated upstream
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
=======
            reportGuid("Local channel version error", type);
            needed = true;
        }
        if (crcCheck && item && local.mainVersion == versions[0] &&
            local.interfaceVersion == versions[1] && local.channelVersion == versions[2] &&
            item->path.GetString() && *item->path.GetString() &&
            checker.LoadFile(item->path.GetString()) && checker.GetCRC() != crc) {
            reportGuid("Crc error in local version", type);
            needed = true;
        }

        Carried carried;
        ReadCarried(reader, "TCAN", "TCAS", "TCAF", 10, &carried);
        if (!needed) continue;
        if (!checkCarried(carried, true, crc)) return 2;
        // A library this process has loaded is never overwritten under it.
        if ((item && item->module) || GetModuleHandleA(carried.name)) {
            report2("The component is in use and cannot be replaced: ", carried.name);
            return 2;
        }
        if (!askInstall(carried.name)) return 2;
        std::string target = Cut(installDir + "\\channels\\" + carried.name, kPathMax);
        if (!install(target, carried)) return 2;
        if (list) list->SetVersionInfo(type, versions);
    }

    int32_t libraries = 0;
    if (!reader.ReadInt32("TDGC", &libraries)) return 0;
    if (libraries > kMaxEntries) libraries = kMaxEntries;
    for (int32_t e = 0; e < libraries; ++e) {
        if (reader.GetInfoIfTag("TDFF")) continue;
        char name[260] = {};
        bool named = false;
        if (reader.GetInfoIfTag("TDDF")) {
            ReadCurrentText(reader, name, sizeof name - 1);
            named = true;
        }
        int32_t crc = 0;
        bool hasCrc = reader.ReadInt32("TCRC", &crc);
        if (!named && !hasCrc && reader.GetIfEndOfFile()) break;  // nothing more stored
        bool needed = false;
        std::string check = Cut(installDir, 259) + "\\3rd\\" + name;
        if (!checker.LoadFile(check.c_str())) {
            report2("Can't locate thirth party dll : ", check.c_str());
            needed = true;
        } else if (checker.GetCRC() != crc) {
            report2("Crc error in local dll : ", check.c_str());
            needed = true;
        }
        Carried carried;
        ReadCarried(reader, "TDLN", "TDLS", "TDLF", 0, &carried);
        if (!needed) continue;
        if (!checkCarried(carried, hasCrc, crc)) return 2;
        if (GetModuleHandleA(carried.name)) {
            report2("The library is in use and cannot be replaced: ", carried.name);
            return 2;
        }
        if (!askInstall(carried.name)) return 2;
        std::string target = Cut(installDir + "\\3rd\\" + carried.name, kPathMax);
        if (!install(target, carried)) return 2;
>>>>>>> Stashed changes
    }
    return 0;
}
