// The registry: keys under the predefined roots, values of any type, names compared without
// case. Stored in a per-user text file (rewritten whole through a temporary file and a rename)
// or, for tests, only in memory.
//
// File format, one record a line:
//   tessark-registry 1
//   key "<path>"
//   sz "<name>" "<text>"
//   val "<name>" <type> <hex bytes, or - when empty>
// Texts are quoted with \\ \" \n \r \t and \xHH escapes. A file that does not parse is read as
// empty and kept aside as "<file>.corrupt" before the store is next written.
#include "internal.h"

#include <platform_hooks.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

using namespace tessark::platform::detail;

namespace {

struct Value {
    std::string name;  // as first written
    DWORD type = REG_NONE;
    std::string data;  // REG_SZ: the text without terminator
};

struct Key {
    std::string path;                    // as first written, "HKEY_CURRENT_USER\Software\..."
    std::map<std::string, Value> values;  // by lower-case name
};

struct OpenKey {
    std::string path;  // lower case
};

std::recursive_mutex g_regMutex;
std::map<std::string, Key> g_keys;  // by lower-case path
bool g_memory = false;
bool g_loaded = false;
bool g_corrupt = false;
std::string g_file;  // empty: the default path
std::set<OpenKey*> g_open;

std::string DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tessark/registry";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != 0 ? home : ".") + "/.config/tessark/registry";
}

std::string CurrentFile() { return g_file.empty() ? DefaultFile() : g_file; }

const char* RootName(HKEY key) {
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (key == HKEY_USERS) return "HKEY_USERS";
    return nullptr;
}

// ---- text form

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at `pos`; false when malformed.
bool Unquote(const std::string& line, size_t& pos, std::string* out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out->clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        switch (e) {
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'x': {
            if (pos + 2 > line.size()) return false;
            int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            *out += (char)(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: return false;
        }
    }
    return false;
}

bool SkipBlank(const std::string& line, size_t& pos) {
    if (pos >= line.size() || line[pos] != ' ') return false;
    ++pos;
    return true;
}

bool ParseStore(std::istream& in, std::map<std::string, Key>* keys) {
    std::string line;
    if (!std::getline(in, line) || line != "tessark-registry 1") return false;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        size_t pos;
        if (line.rfind("key ", 0) == 0) {
            pos = 4;
            std::string path;
            if (!Unquote(line, pos, &path) || pos != line.size() || path.empty()) return false;
            Key& k = (*keys)[Lower(path)];
            if (k.path.empty()) k.path = path;
            current = &k;
        } else if (line.rfind("sz ", 0) == 0) {
            pos = 3;
            Value v;
            v.type = REG_SZ;
            if (current == nullptr || !Unquote(line, pos, &v.name) || !SkipBlank(line, pos) ||
                !Unquote(line, pos, &v.data) || pos != line.size())
                return false;
            current->values[Lower(v.name)] = v;
        } else if (line.rfind("val ", 0) == 0) {
            pos = 4;
            Value v;
            if (current == nullptr || !Unquote(line, pos, &v.name) || !SkipBlank(line, pos)) return false;
            size_t end = line.find(' ', pos);
            if (end == std::string::npos || end == pos) return false;
            std::string type = line.substr(pos, end - pos);
            char* stop = nullptr;
            unsigned long t = std::strtoul(type.c_str(), &stop, 10);
            if (*stop != 0 || t > 0xFFFFFFFFul) return false;
            v.type = (DWORD)t;
            std::string hex = line.substr(end + 1);
            if (hex != "-") {
                if (hex.empty() || hex.size() % 2 != 0) return false;
                for (size_t i = 0; i < hex.size(); i += 2) {
                    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
                    if (hi < 0 || lo < 0) return false;
                    v.data += (char)(hi * 16 + lo);
                }
            }
            current->values[Lower(v.name)] = v;
        } else {
            return false;
        }
    }
    return true;
}

std::string FormatStore() {
    std::string out = "tessark-registry 1\n";
    for (const auto& [lower, key] : g_keys) {
        out += "key " + Quote(key.path) + "\n";
        for (const auto& [n, v] : key.values) {
            if (v.type == REG_SZ) {
                out += "sz " + Quote(v.name) + " " + Quote(v.data) + "\n";
            } else {
                out += "val " + Quote(v.name) + " " + std::to_string(v.type) + " ";
                if (v.data.empty()) out += "-";
                static const char* digits = "0123456789ABCDEF";
                for (unsigned char c : v.data) {
                    out += digits[c >> 4];
                    out += digits[c & 15];
                }
                out += "\n";
            }
        }
    }
    return out;
}

void EnsureLoadedLocked() {
    if (g_loaded || g_memory) return;
    g_loaded = true;
    g_keys.clear();
    g_corrupt = false;
    std::string file = CurrentFile();
    std::ifstream in(file, std::ios::binary);
    if (!in) return;  // no store yet
    std::map<std::string, Key> keys;
    if (ParseStore(in, &keys)) {
        g_keys = std::move(keys);
    } else {
        g_corrupt = true;
        OutputDebugStringA(("registry store is damaged and read as empty: " + file + "\n").c_str());
    }
}

bool MakeParentDirectories(const std::string& file) {
    for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        std::string dir = file.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes the whole store; false (and the old file untouched) when it cannot.
bool SaveLocked() {
    if (g_memory) return true;
    std::string file = CurrentFile();
    if (!MakeParentDirectories(file)) return false;
    if (g_corrupt) {
        // Keep what could not be read instead of overwriting it.
        std::rename(file.c_str(), (file + ".corrupt").c_str());
        g_corrupt = false;
    }
    std::string text = FormatStore();
    std::string temp = file + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += (size_t)n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || std::rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Joins a parent path and a sub-key, dropping empty components ("a\\b\\" = "a\b").
std::string JoinPath(const std::string& parent, const char* subKey) {
    std::string path = parent;
    if (subKey == nullptr) return path;
    std::string part;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == 0) {
            if (!part.empty()) path += "\\" + part;
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return path;
}

// The display path a handle stands for; false when the handle is unknown.
bool PathOf(HKEY key, std::string* path) {
    if (const char* root = RootName(key)) {
        *path = root;
        return true;
    }
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (g_open.count(open) == 0) return false;
    auto it = g_keys.find(open->path);
    *path = it != g_keys.end() ? it->second.path : open->path;
    return true;
}

bool KeyExistsLocked(const std::string& lowerPath) {
    if (lowerPath.find('\\') == std::string::npos) return true;  // a root always exists
    return g_keys.count(lowerPath) != 0;
}

LSTATUS KeyOfHandleLocked(HKEY key, Key** out) {
    *out = nullptr;
    std::string path;
    if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
    std::string lower = Lower(path);
    if (lower.find('\\') == std::string::npos) {
        Key& root = g_keys[lower];  // roots always exist and hold values too
        root.path = std::move(path);
        *out = &root;
        return ERROR_SUCCESS;
    }
    auto it = g_keys.find(lower);
    if (it == g_keys.end()) return ERROR_KEY_DELETED;
    *out = &it->second;
    return ERROR_SUCCESS;
}

HKEY NewHandleLocked(const std::string& lowerPath) {
    auto* open = new OpenKey{lowerPath};
    g_open.insert(open);
    return reinterpret_cast<HKEY>(open);
}

}  // namespace

namespace tessark::platform {

void UseRegistryFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    g_memory = false;
    g_file = path;
    g_loaded = false;
    g_keys.clear();
}

void UseMemoryRegistry() {
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    g_memory = true;
    g_loaded = true;
    g_corrupt = false;
    g_keys.clear();
}

std::string RegistryFilePath() {
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    return CurrentFile();
}

}  // namespace tessark::platform

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    std::string parent;
    if (!PathOf(key, &parent)) return ERROR_INVALID_HANDLE;
    std::string lower = Lower(JoinPath(parent, subKey));
    if (!KeyExistsLocked(lower)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandleLocked(lower);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    std::string parent;
    if (!PathOf(key, &parent)) return ERROR_INVALID_HANDLE;
    std::string lowerParent = Lower(parent);
    if (!KeyExistsLocked(lowerParent)) return ERROR_KEY_DELETED;
    std::string path = JoinPath(parent, subKey);
    std::string lower = Lower(path);
    bool created = false;
    // Every missing key along the path is created.
    for (size_t pos = path.find('\\'); pos != std::string::npos;) {
        size_t end = path.find('\\', pos + 1);
        std::string prefix = path.substr(0, end == std::string::npos ? path.size() : end);
        std::string lowerPrefix = Lower(prefix);
        if (g_keys.count(lowerPrefix) == 0) {
            g_keys[lowerPrefix].path = prefix;
            created = true;
        }
        pos = end;
    }
    if (created && !SaveLocked()) {
        g_loaded = false;  // re-read what is really stored
        return ERROR_ACCESS_DENIED;
    }
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandleLocked(lower);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (RootName(key) != nullptr) return ERROR_SUCCESS;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (g_open.erase(open) == 0) return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    Key* k = nullptr;
    if (LSTATUS status = KeyOfHandleLocked(key, &k); status != ERROR_SUCCESS) return status;
    auto it = k->values.find(Lower(valueName != nullptr ? valueName : ""));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second;
    // Texts are handed out with their terminator and counted with it.
    DWORD size = (DWORD)v.data.size() + (v.type == REG_SZ || v.type == REG_EXPAND_SZ ? 1 : 0);
    if (type != nullptr) *type = v.type;
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v.data.data(), v.data.size());
    if (size > v.data.size()) data[v.data.size()] = 0;
    *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (data == nullptr && dataSize > 0) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && dataSize != 4) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    Key* k = nullptr;
    if (LSTATUS status = KeyOfHandleLocked(key, &k); status != ERROR_SUCCESS) return status;
    Value v;
    v.name = valueName != nullptr ? valueName : "";
    v.type = type;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored up to the first terminator within the given size, so a size that leaves the
        // terminator out still reads back as a proper text.
        const char* text = reinterpret_cast<const char*>(data);
        size_t length = 0;
        while (length < dataSize && text[length] != 0) ++length;
        v.data.assign(text != nullptr ? text : "", length);
    } else if (dataSize > 0) {
        v.data.assign(reinterpret_cast<const char*>(data), dataSize);
    }
    std::string lowerName = Lower(v.name);
    auto existing = k->values.find(lowerName);
    if (existing != k->values.end()) v.name = existing->second.name;
    k->values[lowerName] = v;
    if (!SaveLocked()) {
        g_loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    Key* k = nullptr;
    if (LSTATUS status = KeyOfHandleLocked(key, &k); status != ERROR_SUCCESS) return status;
    if (k->values.erase(Lower(valueName != nullptr ? valueName : "")) == 0) return ERROR_FILE_NOT_FOUND;
    if (!SaveLocked()) {
        g_loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr || *subKey == 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(g_regMutex);
    EnsureLoadedLocked();
    std::string parent;
    if (!PathOf(key, &parent)) return ERROR_INVALID_HANDLE;
    std::string lower = Lower(JoinPath(parent, subKey));
    if (lower.find('\\') == std::string::npos) return ERROR_ACCESS_DENIED;  // never a root
    if (g_keys.count(lower) == 0) return ERROR_FILE_NOT_FOUND;
    // Like Windows, a key with sub-keys is not deleted.
    for (const auto& entry : g_keys)
        if (entry.first.rfind(lower + "\\", 0) == 0) return ERROR_ACCESS_DENIED;
    g_keys.erase(lower);
    if (!SaveLocked()) {
        g_loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}
