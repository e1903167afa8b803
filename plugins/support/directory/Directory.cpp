// The directory lister the channel list scans the installation with.
#include "Kox_DirectoryChannel.h"

#include <PluginKit.h>

#include <platform_hooks.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares only the tail: "Kox.SO" against ".so" starts at index 3 and matches. The unsigned char
// casts keep tolower defined for bytes above 127.
bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower((unsigned char)name[name.size() - suffix.size() + i]) !=
            std::tolower((unsigned char)suffix[i]))
            return false;
    return true;
}

// The list stores bare pointers, so the strings must be deleted before ReleaseItems lets go of
// them.
void ClearNames(Zor_List& list) {
    for (int i = 0; i < list.GetItemCount(); ++i) delete (Zor_String*)list.GetItem(i);
    list.ReleaseItems();
}

void AddName(Zor_List& list, const char* name) {
    Zor_String* s = new Zor_String;
    s->SetString(name);
    // A negative result means the list did not take the string, so it is still ours to delete.
    if (list.AddItem(s) < 0) delete s;
}


class DirectoryLister final : public Kox_DirectoryChannel {
public:
    DirectoryLister() : fileType{} { SetChannelName("Directory"); }
    ~DirectoryLister() override {
        ClearNames(files);
        ClearNames(directories);
    }
    int GetFileCount() override { return files.GetItemCount(); }
    int GetDirectoryCount() override { return directories.GetItemCount(); }
    bool ScanDirectory(const char* pattern) override;
    void SetFileType(const char* type) override;
    const char* GetFileName(int index) override;
    const char* GetDirectoryName(int index) override;

private:
    Zor_List files;        // Zor_String*
    Zor_List directories;  // Zor_String*
    // Extension to list, without its dot; empty lists every regular file. It is read during a
    // scan, so a change shows only after the next ScanDirectory.
    char fileType[32];
};
}  // namespace

void DirectoryLister::SetFileType(const char* type) {
    std::memset(fileType, 0, sizeof fileType);
    // Copies at most 31 characters; the cleared last byte keeps the text terminated.
    if (type) std::strncpy(fileType, type, sizeof fileType - 1);
}

bool DirectoryLister::ScanDirectory(const char* pattern) {
    // Cleared before any check, so a failed scan leaves empty lists rather than the previous
    // directory's names.
    ClearNames(files);
    ClearNames(directories);
    if (!pattern) return false;
    // The pattern names the directory followed by a wildcard part ("dir\*.*").
    std::string path = pattern;
    // Only the part before the last separator is used: "plug\sub\*.*" scans "plug\sub", and a bare
    // "*.*" scans the current directory. The wildcard itself filters nothing.
    size_t separator = path.find_last_of("\\/");
    std::string directory = separator == std::string::npos ? std::string(".") : path.substr(0, separator);
    // A pattern such as "\*.*" leaves nothing before its separator and means the root.
    if (directory.empty()) directory = "\\";
    std::string posix = tessark::platform::ToPosixPath(directory.c_str());

    // Plug-in libraries are shared objects on this platform.
    std::string suffix;
    // "DLL" in either case becomes ".so", while "txt" becomes ".txt".
    if (fileType[0]) suffix = _stricmp(fileType, "DLL") == 0 ? std::string(".so") : "." + std::string(fileType);

    DIR* dir = opendir(posix.c_str());
    if (!dir) return false;
    // Sorted, so a scan lists the same tree in the same order everywhere.
    std::vector<std::string> fileNames, directoryNames;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        std::string full = posix + "/" + name;
        struct stat linkInfo;
        // lstat looks at the link itself, which stat would hide. An entry that vanished since
        // readdir is skipped.
        if (lstat(full.c_str(), &linkInfo) != 0) continue;
        if (S_ISLNK(linkInfo.st_mode)) {
            struct stat target;
            // A link to a directory is never followed; a link to a file is listed as that file.
            if (stat(full.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
            linkInfo = target;
        }
        if (S_ISDIR(linkInfo.st_mode)) {
            // The type filter does not apply to directories, and readdir's own "." and ".." are
            // listed among them.
            directoryNames.push_back(name);
        } else if (S_ISREG(linkInfo.st_mode)) {
            if (suffix.empty() || EndsWithNoCase(name, suffix)) fileNames.push_back(name);
        }
    }
    closedir(dir);
    std::sort(fileNames.begin(), fileNames.end());
    std::sort(directoryNames.begin(), directoryNames.end());
    for (const std::string& n : fileNames) AddName(files, n.c_str());
    for (const std::string& n : directoryNames) AddName(directories, n.c_str());
    return true;
}

// The text belongs to the stored string, so the pointer is good only until the next scan or the
// lister's end.
const char* DirectoryLister::GetFileName(int index) {
    Zor_String* s = (Zor_String*)files.GetItem(index);
    return s ? s->GetString() : nullptr;
}

const char* DirectoryLister::GetDirectoryName(int index) {
    Zor_String* s = (Zor_String*)directories.GetItem(index);
    return s ? s->GetString() : nullptr;
}

KOX_PLUGIN(DirectoryLister, "Directory", directoryChannelTypeGuid, directoryChannelTypeGuid);
