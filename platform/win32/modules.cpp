// Modules: shared objects through dlopen, built-in stand-ins, and the resources they carry.
#include "internal.h"

#include <platform_hooks.h>

#include "ElfImage.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace tessark::platform::detail;
using tessark::platform::ToPosixPath;

namespace {

// A resource name or type: a text (compared without case) or a 16-bit id.
struct ResourceKey {
    bool isId = false;
    WORD id = 0;
    std::string text;  // lower case

    static ResourceKey From(const char* value) {
        ResourceKey key;
        if (IS_INTRESOURCE(value)) {
            key.isId = true;
            key.id = (WORD)(ULONG_PTR)value;
        } else if (value[0] == '#') {
            // "#123" names the id 123.
            char* end = nullptr;
            unsigned long n = std::strtoul(value + 1, &end, 10);
            if (end != value + 1 && *end == 0 && n <= 0xFFFF) {
                key.isId = true;
                key.id = (WORD)n;
                return key;
            }
            key.text = Lower(value);
        } else {
            key.text = Lower(value);
        }
        return key;
    }
    bool operator==(const ResourceKey& o) const {
        return isId == o.isId && (isId ? id == o.id : text == o.text);
    }
};

struct Resource {
    ResourceKey type, name;
    const void* data = nullptr;
    DWORD size = 0;
};

struct Module {
    std::string name;  // file name as found
    std::string path;  // full POSIX path
    void* dl = nullptr;
    int refs = 0;
    bool builtin = false;
    bool program = false;
    bool linked = false;  // loaded by the dynamic linker as a dependency, not by LoadLibraryA
    std::vector<std::pair<std::string, FARPROC>> symbols;  // built-in modules
    std::vector<std::unique_ptr<Resource>> resources;
};

// Recursive: a module's constructors, run inside dlopen, may load modules or register resources.
// Reached through a function so that registrations from other static constructors find it built.
std::recursive_mutex& ModuleMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
std::vector<std::unique_ptr<Module>> g_modules;  // constant-initialised
Module* g_program = nullptr;  // the executable (GetModuleHandleA(NULL))

Module* ProgramLocked() {
    if (g_program == nullptr) {
        auto m = std::make_unique<Module>();
        m->program = true;
        m->refs = 1;
        m->dl = dlopen(nullptr, RTLD_NOW);
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n > 0) {
            buffer[n] = 0;
            m->path = buffer;
            const char* slash = std::strrchr(buffer, '/');
            m->name = slash != nullptr ? slash + 1 : buffer;
        }
        g_program = m.get();
        g_modules.push_back(std::move(m));
    }
    return g_program;
}

Module* FindLocked(HMODULE module) {
    if (module == nullptr) return ProgramLocked();
    for (auto& m : g_modules)
        if (reinterpret_cast<HMODULE>(m.get()) == module) return m.get();
    return nullptr;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names a file is looked for under: as given, then with ".dll" as ".so" (or ".so" added
// when the name has no extension, which Windows would complete with ".dll").
std::vector<std::string> CandidateNames(const std::string& name) {
    std::vector<std::string> names{name};
    std::string base = BaseName(name);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && EqualsNoCase(base.substr(dot), ".dll")) {
        names.push_back(name.substr(0, name.size() - 4) + ".so");
    } else if (dot == std::string::npos) {
        names.push_back(name + ".so");
    } else if (dot == base.size() - 1) {
        names[0] = name.substr(0, name.size() - 1);  // a trailing point means "no extension"
    }
    return names;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The absolute path without "." / ".." parts or links, so that one file has one name.
std::string CanonicalPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string out = real;
    std::free(real);
    return out;
}

// The link-map name of the object that holds `address`, "" when none.
std::string ObjectNameOf(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

std::string LinkMapName(void* dl) {
    struct link_map* map = nullptr;
    if (dl == nullptr || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    return map->l_name != nullptr ? map->l_name : "";
}

// dlsym on a handle also searches the module's dependencies; Windows looks in the module only.
void* OwnSymbol(Module* m, const char* name) {
    dlerror();
    void* symbol = dlsym(m->dl, name);
    if (symbol == nullptr) return nullptr;
    if (m->program) return symbol;
    std::string owner = ObjectNameOf(symbol);
    std::string self = LinkMapName(m->dl);
    if (!owner.empty() && !self.empty() && owner != self) return nullptr;
    return symbol;
}

void AddResourceLocked(Module* m, const char* type, const char* name, const void* data, DWORD size) {
    if (type == nullptr || name == nullptr) return;
    auto r = std::make_unique<Resource>();
    r->type = ResourceKey::From(type);
    r->name = ResourceKey::From(name);
    r->data = data;
    r->size = data != nullptr ? size : 0;
    for (auto& existing : m->resources) {
        if (existing->type == r->type && existing->name == r->name) {
            existing->data = r->data;
            existing->size = r->size;
            return;
        }
    }
    m->resources.push_back(std::move(r));
}

void RegisterCarriedResourcesLocked(Module* m) {
    void* symbol = OwnSymbol(m, TESSARK_MODULE_RESOURCES_SYMBOL);
    if (symbol == nullptr) return;
    const auto* table = static_cast<const tessark::platform::ModuleResourceTable*>(symbol);
    if (table->entries == nullptr || table->count <= 0) return;
    for (int i = 0; i < table->count; ++i) {
        const auto& e = table->entries[i];
        AddResourceLocked(m, e.type, e.name, e.data, e.size);
    }
}

Module* FindLoadedByNameLocked(const std::string& name) {
    for (const std::string& candidate : CandidateNames(name)) {
        for (auto& m : g_modules) {
            if (m->program || m->builtin || (m->refs <= 0 && !m->linked)) continue;
            if (EqualsNoCase(m->name, candidate)) return m.get();
        }
    }
    return nullptr;
}

Module* FindBuiltinLocked(const std::string& name) {
    for (auto& m : g_modules) {
        if (!m->builtin) continue;
        if (EqualsNoCase(m->name, name) || EqualsNoCase(m->name, name + ".dll")) return m.get();
    }
    return nullptr;
}

// The dynamic linker maps a file's segments as the file's headers describe them and faults on
// any page the file lacks, so a cut or damaged file is refused before it gets there.
bool LoadableFile(const std::string& path, std::string* why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) *why = std::strerror(errno);
    ok = ok && tessark::elf::IsLoadable(
                   [fd](uint64_t offset, void* out, size_t length) {
                       size_t done = 0;
                       while (done < length) {
                           ssize_t n = pread(fd, static_cast<char*>(out) + done, length - done, off_t(offset + done));
                           if (n < 0 && errno == EINTR) continue;
                           if (n <= 0) return false;
                           done += size_t(n);
                       }
                       return true;
                   },
                   uint64_t(st.st_size), why);
    close(fd);
    return ok;
}

// Loads one existing file; on failure the reason goes to the debug output, and `badImage` says
// whether the file itself is no loadable module.
Module* OpenFileLocked(const std::string& path, std::string* error, bool* badImage = nullptr) {
    if (badImage) *badImage = false;
    // An object already mapped is handed out again without reading its file.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (dl == nullptr) {
        std::string why;
        if (!LoadableFile(path, &why)) {
            *error = path + ": not a loadable module (" + why + ")";
            if (badImage) *badImage = true;
            return nullptr;
        }
        dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (dl == nullptr) {
        const char* text = dlerror();
        *error = text != nullptr ? text : ("cannot load " + path);
        return nullptr;
    }
    for (auto& m : g_modules) {
        if (m->dl == dl && !m->program) {
            ++m->refs;  // the same object again: one more reference, one more dlclose later
            return m.get();
        }
    }
    auto m = std::make_unique<Module>();
    m->dl = dl;
    m->refs = 1;
    m->path = CanonicalPath(path);
    m->name = BaseName(path);
    Module* raw = m.get();
    g_modules.push_back(std::move(m));
    RegisterCarriedResourcesLocked(raw);
    return raw;
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return dirs;
    std::string path(size, '\0');
    DWORD got = GetEnvironmentVariableA("PATH", path.data(), size);
    path.resize(got < size ? got : 0);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        // Quotes around an entry are allowed; empty entries never mean the current directory.
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
        if (!entry.empty()) {
            std::string dir = ToPosixPath(entry.c_str());
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            dirs.push_back(dir);
        }
        start = end + 1;
    }
    return dirs;
}

// A handle stays valid while LoadLibraryA holds it, or for as long as the process holds the
// object (the program, and libraries the dynamic linker loaded as dependencies).
bool Usable(const Module* m) { return m != nullptr && (m->refs > 0 || m->program || m->linked); }

// Loaded objects of the process as the dynamic linker lists them: canonical path of each.
std::vector<std::string> LoadedObjects() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) -> int {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    for (std::string& p : paths) p = CanonicalPath(p);
    return paths;
}

// A record for an object the dynamic linker loaded without LoadLibraryA (a plug-in's base
// library), so that it can be named, queried and found from its addresses like Windows does.
Module* LinkedRecordLocked(const std::string& canonicalPath) {
    for (auto& m : g_modules)
        if (!m->builtin && !m->program && m->path == canonicalPath && Usable(m.get())) return m.get();
    void* dl = dlopen(canonicalPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) return nullptr;
    for (auto& m : g_modules) {
        if (m->dl == dl && !m->program) {
            m->linked = true;  // keeps the reference just taken, so the record never dangles
            return m.get();
        }
    }
    auto m = std::make_unique<Module>();
    m->dl = dl;  // this reference is kept: the object stays for the process anyway
    m->linked = true;
    m->path = canonicalPath;
    m->name = BaseName(canonicalPath);
    Module* raw = m.get();
    g_modules.push_back(std::move(m));
    RegisterCarriedResourcesLocked(raw);
    return raw;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = ToPosixPath(fileName);
    bool hasDirectory = name.find('/') != std::string::npos;
    std::vector<std::string> errors;
    bool badImage = false;  // a file was found but is no module: reported as a bad image
    {
        std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
        if (!hasDirectory) {
            if (Module* b = FindBuiltinLocked(name)) {
                ++b->refs;
                return reinterpret_cast<HMODULE>(b);
            }
            // A module already loaded under this name is used again, as Windows does.
            if (Module* loaded = FindLoadedByNameLocked(name)) {
                std::string error;
                if (Module* again = OpenFileLocked(loaded->path, &error))
                    return reinterpret_cast<HMODULE>(again);
                errors.push_back(error);
            }
        }
        std::vector<std::string> files;
        if (hasDirectory) {
            files = CandidateNames(name);
        } else {
            for (const std::string& dir : SearchDirectories())
                for (const std::string& candidate : CandidateNames(name)) files.push_back(dir + "/" + candidate);
        }
        for (const std::string& file : files) {
            // Only files that exist are handed to the loader, so it never searches on its own.
            std::string path = file[0] == '/' || file.rfind("./", 0) == 0 || file.rfind("../", 0) == 0
                                   ? file
                                   : "./" + file;
            if (!IsRegularFile(path)) continue;
            std::string error;
            bool bad = false;
            if (Module* m = OpenFileLocked(path, &error, &bad)) return reinterpret_cast<HMODULE>(m);
            badImage = badImage || bad;
            errors.push_back(error);
        }
    }
    if (errors.empty()) errors.push_back(std::string("module not found: ") + fileName);
    for (const std::string& error : errors) OutputDebugStringA((error + "\n").c_str());
    SetLastError(badImage ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    void* toClose = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
        Module* m = module != nullptr ? FindLocked(module) : nullptr;
        if (m == nullptr || m->program || m->refs <= 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        --m->refs;
        if (m->builtin) return TRUE;  // stays registered
        toClose = m->dl;
        if (m->refs == 0 && !m->linked) {
            for (auto it = g_modules.begin(); it != g_modules.end(); ++it) {
                if (it->get() == m) {
                    g_modules.erase(it);
                    break;
                }
            }
        }
    }
    dlclose(toClose);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Module* m = module != nullptr ? FindLocked(module) : nullptr;
    if (!Usable(m)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (procName == nullptr || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not served
        return nullptr;
    }
    if (m->builtin) {
        for (auto& s : m->symbols)
            if (s.first == procName) return s.second;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = OwnSymbol(m, procName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    if (moduleName == nullptr) return reinterpret_cast<HMODULE>(ProgramLocked());
    std::string name = ToPosixPath(moduleName);
    bool hasDirectory = name.find('/') != std::string::npos;
    for (const std::string& candidate : CandidateNames(name)) {
        for (auto& m : g_modules) {
            if (!Usable(m.get()) || m->program) continue;
            if (hasDirectory ? m->path == CanonicalPath(candidate) : EqualsNoCase(m->name, candidate))
                return reinterpret_cast<HMODULE>(m.get());
        }
    }
    if (!hasDirectory)
        if (Module* b = FindBuiltinLocked(name); b != nullptr && b->refs > 0) return reinterpret_cast<HMODULE>(b);
    // Libraries the dynamic linker loaded on its own count as loaded too.
    std::vector<std::string> loaded = LoadedObjects();
    for (const std::string& candidate : CandidateNames(name)) {
        std::string wanted = hasDirectory ? CanonicalPath(candidate) : candidate;
        for (const std::string& object : loaded) {
            bool match = hasDirectory ? object == wanted : EqualsNoCase(BaseName(object), wanted);
            if (match)
                if (Module* m = LinkedRecordLocked(object)) return reinterpret_cast<HMODULE>(m);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string path;
    if (!module) {
        // The program itself, as for a NULL module on Windows.
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path.assign(exe, (size_t)n);
    } else {
        std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
        Module* m = FindLocked(module);
        if (!Usable(m)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = m->path.empty() ? m->name : m->path;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        // Cut and terminated; the full size tells the caller it was cut.
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return (DWORD)path.size();
}

namespace tessark::platform {

void RegisterBuiltinModule(const char* name, const BuiltinSymbol* symbols, int count) {
    if (name == nullptr || *name == 0) return;
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Module* m = FindBuiltinLocked(name);
    if (m == nullptr || !EqualsNoCase(m->name, name)) {
        auto fresh = std::make_unique<Module>();
        fresh->builtin = true;
        fresh->name = name;
        fresh->path = name;
        m = fresh.get();
        g_modules.push_back(std::move(fresh));
    }
    m->symbols.clear();
    for (int i = 0; symbols != nullptr && i < count; ++i)
        if (symbols[i].name != nullptr) m->symbols.emplace_back(symbols[i].name, symbols[i].address);
}

HMODULE ModuleFromAddress(const void* address) {
    std::string owner = ObjectNameOf(address);
    if (owner.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    for (auto& m : g_modules) {
        if (m->builtin || m->program || !Usable(m.get())) continue;
        if (LinkMapName(m->dl) == owner) return reinterpret_cast<HMODULE>(m.get());
    }
    Module* program = ProgramLocked();
    std::string canonical = CanonicalPath(owner);
    if (program->path == canonical) return reinterpret_cast<HMODULE>(program);
    // The platform library is part of the process, not a module of its own.
    if (canonical == CanonicalPath(ObjectNameOf(reinterpret_cast<const void*>(&ModuleMutex)))) return nullptr;
    Module* linked = LinkedRecordLocked(canonical);
    return reinterpret_cast<HMODULE>(linked);
}

void RegisterResource(HMODULE module, const char* type, const char* name, const void* data, DWORD size) {
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Module* m = FindLocked(module);
    if (m == nullptr) return;
    AddResourceLocked(m, type, name, data, size);
}

}  // namespace tessark::platform

// ---------------------------------------------------------------- resources

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ResourceKey wantName = ResourceKey::From(name);
    ResourceKey wantType = ResourceKey::From(type);
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Module* m = FindLocked(module);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    bool typeSeen = false;
    for (auto& r : m->resources) {
        if (!(r->type == wantType)) continue;
        typeSeen = true;
        if (r->name == wantName) return reinterpret_cast<HRSRC>(r.get());
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

namespace {
Resource* FindResourceRecordLocked(HMODULE module, HRSRC resource) {
    Module* m = FindLocked(module);
    if (m == nullptr || resource == nullptr) return nullptr;
    for (auto& r : m->resources)
        if (reinterpret_cast<HRSRC>(r.get()) == resource) return r.get();
    return nullptr;
}
}  // namespace

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Resource* r = FindResourceRecordLocked(module, resource);
    if (r == nullptr || r->data == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<void*>(r->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::recursive_mutex> lock(ModuleMutex());
    Resource* r = FindResourceRecordLocked(module, resource);
    if (r == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return r->size;
}
