#include "ChannelList.h"

#include "EngineInterface.h"
#include "Kox_DirectoryChannel.h"
#include "ZorChunkReader.h"
#include "Zor_Channel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Deeper directory trees than this are not scanned (a loop of links or a hostile tree).
constexpr int maxScanLevels = 32;

ChannelType ZeroedType() {
    ChannelType t;
    t.mainVersion = t.interfaceVersion = t.channelVersion = 0;
    return t;
}
}  // namespace

ChannelListItem::ChannelListItem()
    : index(0), type(), onDisk(false), typeChecked(false), reserved(0), module(nullptr) {}

ChannelList::ChannelList(EngineInterface* engine) : channelDir{}, engine(engine) {}

ChannelList::~ChannelList() {
    SortChannelList();
    SaveChannelList();
    Release();
}

bool ChannelList::CreateChannelList() {
    Release();
    LoadChannelList();
    SortChannelList();
    std::string dir = std::string(engine ? engine->GetInstallDir() : "").substr(0, 259) + "\\channels";
    SetChannelDir((char*)dir.c_str());
    AddDirectory(channelDir, -1);
    SortChannelList();
    return true;
}

bool ChannelList::SaveChannelList() {
    if (!engine || !GetOnDisk(fileSaverTypeGuid)) return false;
    ZorFileSaver saver(engine);
    if (!saver.HasSaverChannel()) return false;
    std::string path = std::string(engine->GetInstallDir()) + "\\channel.lst";
    if (!saver.OpenSaveFile(path.c_str(), false)) return false;
    int written = 0;
    for (int i = 0; i < items.GetItemCount(); ++i)
        if (items.GetItem(i)) ++written;
    bool ok = saver.SaveInt32("CLCC", written);
    for (int i = 0; i < items.GetItemCount(); ++i) {
        ChannelListItem* item = (ChannelListItem*)items.GetItem(i);
        if (!item) continue;
        ok = saver.SaveInt32("CHIX", item->index) && ok;
        unsigned char type[records::channelTypeSize];
        records::WriteChannelType(item->type, type);
        ok = saver.SaveChunk("CHTY", type, sizeof type) && ok;
        if (item->path.GetString()) {
            ok = saver.SaveText("CHFN", item->path.GetString()) && ok;
        } else {
            char placeholder[20] = "Save Error";
            ok = saver.SaveChunk("CHFN", placeholder, sizeof placeholder) && ok;
        }
    }
    char dir[260] = {};
    std::strncpy(dir, engine->GetInstallDir(), sizeof dir - 1);
    ok = saver.SaveChunk("CHDI", dir, sizeof dir) && ok;
    if (!ok) saver.AbandonSaveFile();  // the list of the last start stays
    if (ok && saver.CloseSaveFile()) return true;
    engine->showErrorMessage("ChannelList::SaveChannelList: couldn't write ", path.c_str());
    return false;
}

bool ChannelList::LoadChannelList() {
    if (!engine || !engine->GetEngineInterfaceExt()) return false;
    std::string installDir = engine->GetInstallDir();
    std::string path = installDir + "\\channel.lst";
    DllInterface* object =
        engine->GetEngineInterfaceExt()->GetDLLInstance((installDir + "\\channels\\chunkreader.dll").c_str());
    if (!object) return false;
    ZorChunkReader reader(engine, static_cast<Zor_Channel*>(object));
    if (!reader.HasReaderChannel()) return false;
    // A fresh installation has no list yet and the scan makes one: nothing worth a message.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    if (!reader.LoadFile(path.c_str())) return false;

    int32_t count = 0;
    reader.ReadInt32("CLCC", &count);
    if (count <= 0) return true;
    if (count > maxStoredIndex + 1) count = maxStoredIndex + 1;
    for (int n = 0; n < count; ++n) {
        ChannelListItem* item = new ChannelListItem;
        item->type = ZeroedType();
        int32_t index = -1;
        bool hasIndex = reader.ReadInt32("CHIX", &index);
        unsigned char type[records::channelTypeSize];
        bool hasType = reader.ReadBlock("CHTY", type, sizeof type);
        if (hasType) records::ReadChannelType(type, item->type);
        char file[260];
        bool hasPath = reader.ReadText("CHFN", file, 259);
        if (!hasIndex && !hasType && !hasPath) {
            delete item;
            break;
        }
        if (hasPath) {
            item->path.SetString(file);
            char current[1024] = {};
            DWORD got = GetCurrentDirectoryA(sizeof current, current);
            SetCurrentDirectoryA(installDir.c_str());
            DWORD attributes = GetFileAttributesA(file);
            item->onDisk = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
            if (got > 0 && got < sizeof current) SetCurrentDirectoryA(current);
        }
        item->reserved = 0;
        if (index < 0 || index > maxStoredIndex) {
            delete item;
            continue;
        }
        item->index = index;
        delete (ChannelListItem*)items.GetItem(index);
        items.SetItem(item, index);
        if (items.GetItem(index) != item) delete item;
    }
    char dir[261] = {};
    if (reader.ReadText("CHDI", dir, 260) && _stricmp(dir, installDir.c_str()) != 0) {
        Release();
        return false;
    }
    return true;
}

void ChannelList::SortChannelList() {}

void ChannelList::Release() {
    for (int i = 0; i < items.GetItemCount(); ++i) delete (ChannelListItem*)items.GetItem(i);
    items.ReleaseItems();
}

void ChannelList::AddDirectory(char* directory, int depth) { AddDirectoryLevel(directory, depth, 0); }

void ChannelList::AddDirectoryLevel(const char* directory, int depth, int level) {
    if (!engine || !engine->GetEngineInterfaceExt() || !directory || level >= maxScanLevels) return;
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    DllInterface* object =
        ext->GetDLLInstance((std::string(engine->GetInstallDir()) + "\\channels\\Directory.dll").c_str());
    if (!object) return;
    Zor_Channel* channel = static_cast<Zor_Channel*>(object);
    if (!channel->IsOfType(directoryChannelTypeGuid)) {
        delete channel;
        return;
    }
    Kox_DirectoryChannel* lister = static_cast<Kox_DirectoryChannel*>(channel);
    std::string dir = directory;
    lister->SetFileType("DLL");
    lister->ScanDirectory((dir + "\\*.*").c_str());
    int files = lister->GetFileCount();
    for (int i = 0; i < files; ++i) {
        const char* name = lister->GetFileName(i);
        if (!name) continue;
        std::string full = dir + "\\" + name;
        ChannelListItem* known = nullptr;
        for (int k = 0; k < items.GetItemCount() && !known; ++k) {
            ChannelListItem* item = (ChannelListItem*)items.GetItem(k);
            if (item && item->onDisk && item->path.GetString() && _stricmp(item->path.GetString(), full.c_str()) == 0)
                known = item;
        }
        if (known && known->typeChecked) continue;
        ChannelType type = ext->GetDLLType(full.c_str());
        if (known) {
            // An entry read from "channel.lst" is taken only for the type the file really holds; a
            // damaged one gives the file up, so that the file is listed under its own type.
            if (!IsZeroGuid(type.type) && type.type == known->type.type) {
                known->typeChecked = true;
                continue;
            }
            known->onDisk = false;
            known->path.SetString(nullptr);
        }
        if (IsZeroGuid(type.type)) {
            engine->showErrorMessage("Error loading file", full.c_str());
            continue;
        }
        // A listed type whose file is gone (renamed, reinstalled under another name, a damaged
        // entry) is taken over by the file found here; one still on disk keeps its entry.
        ChannelListItem* stale = nullptr;
        bool onDisk = false;
        for (int k = 0; k < items.GetItemCount() && !onDisk; ++k) {
            ChannelListItem* item = (ChannelListItem*)items.GetItem(k);
            if (!item || item->type.type != type.type) continue;
            if (item->onDisk && !item->typeChecked) {
                // Read from the list and not seen by this scan: only a file holding the type keeps it.
                ChannelType listed = ext->GetDLLType(item->path.GetString());
                item->typeChecked = listed.type == type.type;
                if (!item->typeChecked) {
                    item->onDisk = false;
                    item->path.SetString(nullptr);
                }
            }
            onDisk = item->onDisk;
            if (!stale) stale = item;
        }
        if (onDisk) continue;
        ChannelListItem* item = stale ? stale : new ChannelListItem;
        item->path.SetString(full.c_str());
        item->onDisk = true;
        item->type = type;
        item->typeChecked = true;
        item->module = nullptr;
        if (!stale && !AddItem(item)) delete item;
    }
    int directories = lister->GetDirectoryCount();
    std::vector<std::string> subdirectories;
    for (int j = 0; j < directories; ++j) {
        const char* name = lister->GetDirectoryName(j);
        if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        subdirectories.push_back(dir + "\\" + name);
    }
    delete lister;
    for (const std::string& sub : subdirectories) AddDirectoryLevel(sub.c_str(), depth, level + 1);
}

bool ChannelList::AddItem(ChannelListItem* item) {
    if (!item) return false;
    for (int i = 0; i < items.GetItemCount(); ++i) {
        ChannelListItem* other = (ChannelListItem*)items.GetItem(i);
        if (other && other->type.type == item->type.type) return false;
    }
    int index = items.AddItemOrNULL(item);
    if (index < 0) return false;
    item->index = index;
    return true;
}

ChannelListItem* ChannelList::AddItemFromFile(char* path) {
    if (!engine || !engine->GetEngineInterfaceExt() || !path) return nullptr;
    ChannelType type = engine->GetEngineInterfaceExt()->GetDLLType(path);
    if (IsZeroGuid(type.type)) {
        engine->showErrorMessage(
            "ChannelList::AddItemFromFile: Could not get the channeltype from the downloaded channel");
        return nullptr;
    }
    ChannelListItem* item = GetItem(type.type);
    bool isNew = item == nullptr;
    if (isNew) item = new ChannelListItem;
    item->path.SetString(path);
    item->type = type;
    item->onDisk = true;
    item->typeChecked = true;
    item->reserved = 0;
    if (isNew && !AddItem(item)) {
        delete item;
        return nullptr;
    }
    return item;
}

ChannelListItem* ChannelList::GetItem(GUID type) {
    // Every channel made asks here, and the first entry of the type answers, whatever was
    // changed in the entries since. Their last eight bytes are compared first: the types of one
    // maker share the first eight.
    uint64_t head, tail;
    std::memcpy(&head, &type, sizeof head);
    std::memcpy(&tail, reinterpret_cast<const char*>(&type) + sizeof head, sizeof tail);
    const int count = items.GetItemCount();
    void* const* entries = items.GetItemAddress(0);
    for (int i = 0; i < count; ++i) {
        auto* item = static_cast<ChannelListItem*>(entries[i]);
        if (!item) continue;
        uint64_t itemHead, itemTail;
        std::memcpy(&itemTail, reinterpret_cast<const char*>(&item->type.type) + sizeof itemHead, sizeof itemTail);
        if (itemTail != tail) continue;
        std::memcpy(&itemHead, &item->type.type, sizeof itemHead);
        if (itemHead == head) return item;
    }
    return nullptr;
}

ChannelListItem* ChannelList::GetItem(int index) { return (ChannelListItem*)items.GetItem(index); }
int ChannelList::GetItemCount() { return items.GetItemCount(); }

bool ChannelList::GetOnDisk(GUID type) {
    ChannelListItem* item = GetItem(type);
    return item && item->onDisk;
}

ChannelType ChannelList::GetChannelType(GUID type) {
    ChannelListItem* item = GetItem(type);
    return item ? item->type : ChannelType();
}

unsigned long ChannelList::Char2Hex(char digit, int power) {
    int value = 0;
    if (digit >= '1' && digit <= '9') value = digit - '0';
    else if (digit >= 'A' && digit <= 'F') value = digit - 'A' + 10;
    return (unsigned long)(value * (long long)std::pow(16.0, power));
}

void ChannelList::SetChannelDir(char* directory) {
    if (!directory) return;
    std::strncpy(channelDir, directory, sizeof channelDir - 1);
    channelDir[sizeof channelDir - 1] = 0;
}

void ChannelList::CheckChannelUpdate(Zor_Channel* channel) {
    if (!channel || !engine || !engine->GetEngineInterfaceExt()) return;
    ChannelType type = channel->GetChannelType();
    if (IsZeroGuid(type.type)) return;
    for (int i = 0; i < items.GetItemCount(); ++i) {
        ChannelListItem* item = (ChannelListItem*)items.GetItem(i);
        if (!item || item->type.type != type.type || item->type.baseType != type.baseType) continue;
        if (item->type.mainVersion != type.mainVersion || item->type.interfaceVersion != type.interfaceVersion ||
            item->type.channelVersion != type.channelVersion)
            item->type = engine->GetEngineInterfaceExt()->GetDLLType(channel->dllInstance);
    }
}

void ChannelList::SetVersionInfo(GUID type, int versions[3]) {
    ChannelListItem* item = GetItem(type);
    if (!item || !versions) return;
    item->type.mainVersion = versions[0];
    item->type.interfaceVersion = versions[1];
    item->type.channelVersion = versions[2];
}
