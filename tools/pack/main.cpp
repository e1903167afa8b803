// tessark-pack: writes a project file (".tsk") from its options through the engine's file saver:
// start group, lowest engine version, keep-running flag, and the plug-ins and libraries the
// project carries, with versions and CRCs read from the files themselves.
#include <ChannelType.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <platform_hooks.h>
#include <unistd.h>
#include <windows.h>

#include "console_line.h"
#include "host_paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: tessark-pack --out FILE.tsk --start-group NAME.cgr [--engine-version N]\n"
    "                    [--keep-running] [--plugin FILE]... [--plugin-ref FILE]...\n"
    "                    [--library FILE]... [--library-ref FILE]... [--install-dir DIR]\n"
    "  --out FILE.tsk     the project file to write (whole or not at all)\n"
    "  --start-group F    the start group's file, relative to the project file's folder\n"
    "  --engine-version N the lowest engine version that may run the project\n"
    "  --keep-running     set the project's keep-running flag\n"
    "  --plugin FILE      carry a plug-in library (its type, versions and CRC are read from it)\n"
    "  --plugin-ref FILE  name a plug-in the project needs without carrying it\n"
    "  --library FILE     carry a library for the installation's 3rd directory\n"
    "  --library-ref FILE name such a library without carrying it\n"
    "  --install-dir DIR  installation whose channels/ holds the chunk reader and file saver\n";

// An engine version of -1 means none was given, and none is then written. The lists keep the order
// of the command line, which becomes the order in the project.
struct Options {
    std::string out, startGroup, installDir;
    long engineVersion = -1;
    bool keepRunning = false;
    std::vector<std::string> plugins, pluginRefs, libraries, libraryRefs;
};

// Both separators count, so "libs\a.dll" and "libs/a.dll" both give "a.dll". A path that ends in a
// separator gives an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the exit status for a run that failed, so a caller can print and return in one
// statement. Usage returns 2 instead, for a wrong command line.
int Fail(const std::string& text) {
    std::fprintf(stderr, "tessark-pack: %s\n", text.c_str());
    return 1;
}

// Stands in for message boxes so that none waits for a user: the text goes to stderr and the
// answer is No. Null strings are replaced because printf must not get them for %s.
int BoxToStderr(void*, HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "tessark-pack: %s: %s\n", caption ? caption : "", text ? text : "");
    return IDNO;
}

// Why a file could not be read or written, as the engine's reader and saver tell it.
void DebugToStderr(void*, const char* text) { tessark::host::PrintDebugLine("tessark-pack", text); }

int Usage(const std::string& text) {
    std::fprintf(stderr, "tessark-pack: %s\n%s", text.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--keep-running") {
            o.keepRunning = true;
            continue;
        }
        // At most one of the two pointers is set. When both are null, the only argument accepted
        // is --engine-version, which the last branch below parses.
        std::string* text = a == "--out"           ? &o.out
                            : a == "--start-group" ? &o.startGroup
                            : a == "--install-dir" ? &o.installDir
                                                   : nullptr;
        std::vector<std::string>* list = a == "--plugin"        ? &o.plugins
                                         : a == "--plugin-ref"  ? &o.pluginRefs
                                         : a == "--library"     ? &o.libraries
                                         : a == "--library-ref" ? &o.libraryRefs
                                                                : nullptr;
        if (!text && !list && a != "--engine-version") return Usage("unknown argument " + a);
        if (i + 1 >= argc) return Usage(a + " needs a value");
        // The next argument is taken as the value even if it begins with dashes. A repeated single
        // option keeps its last value, while a list option adds one more.
        std::string v = argv[++i];
        if (text) {
            *text = v;
        } else if (list) {
            list->push_back(v);
        } else {
            char* end = nullptr;
            errno = 0;
            o.engineVersion = std::strtol(v.c_str(), &end, 10);
            // Each test catches another bad input: an empty value, trailing text as in "12x", a
            // number too large for long, a negative one, and one that fits long but not the 32-bit
            // field it is written to.
            if (v.empty() || *end || errno || o.engineVersion < 0 || o.engineVersion > INT32_MAX)
                return Usage("--engine-version needs a number from 0 to 2147483647, not \"" + v + "\"");
        }
    }
    if (o.out.empty() || o.startGroup.empty())
        return Usage(o.out.empty() ? "--out is missing" : "--start-group is missing");
    // The loader puts the project file's folder in front of the start group's name.
    const std::string& g = o.startGroup;
    // Reading the first character relies on the check for an empty name above. A colon in second
    // place means a drive letter, as in "C:\a.cgr".
    if (g[0] == '/' || g[0] == '\\' || (g.size() > 1 && g[1] == ':'))
        return Usage("--start-group names the group file relative to the project file's folder, not \"" + g +
                     "\"");
    if (g.size() > 398) return Usage("--start-group is longer than 398 characters");
    if (o.installDir.empty()) o.installDir = tessark::host::DefaultInstallDir();
    std::error_code noChannels;
    // With the error code passed in, a path that cannot be examined gives false instead of
    // throwing.
    if (!std::filesystem::is_directory(std::filesystem::path(o.installDir) / "channels", noChannels))
        return Fail(o.installDir + " is no installation: it has no channels directory");

    tessark::platform::UseMemoryRegistry();  // a build tool keeps no settings
    // Both handlers are set before the engine is created, so messages from its creation and start
    // already reach stderr.
    tessark::platform::SetMessageBoxHandler(&BoxToStderr, nullptr);
    tessark::platform::SetDebugOutputHandler(&DebugToStderr, nullptr);
    EngineControl* control = GetEngineControlInstance();
    if (!control) return Fail("the engine could not be created");
    control->SetInstallDir(o.installDir.c_str());
    control->SetTessarkRegKey("Software\\Tessark\\Pack");
    char className[] = "tessark-pack";
    // From here on the control object has to be deleted on every way out, as each return below
    // does.
    if (!control->InitEngine(nullptr, className, nullptr)) {
        delete control;
        return Fail("the engine could not be started on " + o.installDir);
    }
    EngineInterface* engine = control->GetEngineInterface();
    EngineInterfaceExt* ext = engine->GetEngineInterfaceExt();
    // Checked before any input is read, so that a missing plug-in is reported as such and not as
    // an unreadable file.
    if (!ZorChunkReader(engine).HasReaderChannel() || !ZorFileSaver(engine).HasSaverChannel()) {
        delete control;
        return Fail(o.installDir + " has no chunk reader or file saver plug-in in its channels directory");
    }

    // The bytes are loaded for references too, but only carried entries have them written. The
    // type is filled in for plug-ins and keeps its default for libraries.
    struct Entry {
        std::string path;
        bool carried;
        std::vector<char> bytes;
        int32_t crc = 0;
        ChannelType type;
    };
    std::string error;
    // Fills in the entry and returns true, or sets the shared error text and returns false. The
    // entry may then be half filled, so nothing is written once a load has failed.
    auto load = [&](const std::string& path, bool carried, bool plugin, Entry* e) {
        e->path = path;
        e->carried = carried;
        // Read through the engine's own reader: the CRC is the one the loader compares, and a
        // FIFO or device is refused instead of waited on.
        ZorChunkReader reader(engine);
        if (!reader.LoadFile(path.c_str())) {
            error = "cannot read " + path;
            return false;
        }
        reader.ResetPosition();
        // The bytes are copied because the reader is local and ends with this call, while the
        // entry is needed until the project is written.
        e->bytes.assign(reader.GetBuffer(), reader.GetBuffer() + reader.GetBufferSize());
        e->crc = reader.GetCRC();
        if (plugin) {
            // A bare name would be looked for along the library search path, not here.
            std::error_code noPath;
            const std::string full = std::filesystem::absolute(path, noPath).string();
            // If no absolute path can be formed, the path is tried as it was given.
            e->type = ext->GetDLLType(noPath ? path.c_str() : full.c_str());
            if (e->type.type == GUID{}) {
                error = path + " is no channel plug-in (no type)";
                return false;
            }
        }
        return true;
    };
    std::vector<Entry> plugins, libraries;
    bool ok = true;
    // Once ok is false, the right side is not evaluated: no further file is read and the first
    // error text stays. Carried plug-ins come before references, however they were mixed on the
    // command line. The pointer to the new element is used only during the call, since a later
    // emplace_back may move the elements.
    for (auto& p : o.plugins) ok = ok && load(p, true, true, &plugins.emplace_back());
    for (auto& p : o.pluginRefs) ok = ok && load(p, false, true, &plugins.emplace_back());
    for (auto& p : o.libraries) ok = ok && load(p, true, false, &libraries.emplace_back());
    for (auto& p : o.libraryRefs) ok = ok && load(p, false, false, &libraries.emplace_back());

    int status = 0;
    if (!ok) {
        status = Fail(error);
    } else {
        // The saver works on the engine, so it lives in this block and is destroyed before the
        // control object is deleted.
        ZorFileSaver saver(engine);
        // Writes a size followed by that many bytes, without a tag of its own. For an empty block
        // only the size is written.
        auto block = [&](const void* data, unsigned long size) {
            return saver.SaveBlockSize(size) && (size == 0 || saver.SaveDataToFile(data, size));
        };
        // From here w means that everything so far was written. Each later step is tried only
        // while it holds, so the first failure skips the rest.
        bool w = saver.OpenSaveFile(o.out.c_str(), false);
        if (w) {
            unsigned char header[4];
            records::PutU32(header, 1);  // project format 1
            w = saver.SaveChunk("TSPT", header, 4) && saver.SaveText("TSGR", o.startGroup.c_str());
            // The cast loses nothing, because the command line check kept the number within 32
            // bits.
            if (w && o.engineVersion >= 0) w = saver.SaveInt32("THPV", (int32_t)o.engineVersion);
            if (w && o.keepRunning) w = saver.SaveTag("TFKR");
            // The plug-in count is always written: a loader stops at a missing one and would
            // never reach the libraries.
            if (w) {
                // The count covers references as well: one carried plug-in and two references give
                // 3, followed by three TNDB entries.
                w = saver.SaveInt32("TDDC", (int32_t)plugins.size());
                for (const Entry& e : plugins) {
                    unsigned char guid[16], versions[12], crc[4];
                    records::WriteGuid(e.type.type, guid);
                    records::PutU32(versions, (uint32_t)e.type.mainVersion);
                    records::PutU32(versions + 4, (uint32_t)e.type.interfaceVersion);
                    records::PutU32(versions + 8, (uint32_t)e.type.channelVersion);
                    records::PutU32(crc, (uint32_t)e.crc);
                    // One tag introduces three sized blocks in fixed order: the type, the three
                    // versions (3 x 4 = 12 bytes) and the CRC.
                    w = w && saver.SaveTag("TNDB") && block(guid, 16) && block(versions, 12) &&
                        block(crc, 4);
                    // A carried plug-in adds its name, size and contents to its entry; a reference
                    // ends after the CRC. Only the base name is stored, so folders of the building
                    // machine stay out of the project.
                    if (w && e.carried)
                        w = saver.SaveText("TCAN", BaseName(e.path).c_str()) &&
                            saver.SaveInt32("TCAS", (int32_t)e.bytes.size()) &&
                            saver.SaveChunk("TCAF", e.bytes.data(), (unsigned long)e.bytes.size());
                }
            }
            // Unlike the plug-in count, this one is left out when there are no libraries.
            if (w && !libraries.empty()) {
                w = saver.SaveInt32("TDGC", (int32_t)libraries.size());
                // Each library starts with its name and CRC, and a carried one goes on with name,
                // size and data. One carried and one reference give TDGC 2, then TDDF, TCRC, TDLN,
                // TDLS, TDLF, then TDDF and TCRC.
                for (const Entry& e : libraries) {
                    w = w && saver.SaveText("TDDF", BaseName(e.path).c_str()) &&
                        saver.SaveInt32("TCRC", e.crc);
                    if (w && e.carried)
                        w = saver.SaveText("TDLN", BaseName(e.path).c_str()) &&
                            saver.SaveInt32("TDLS", (int32_t)e.bytes.size()) &&
                            saver.SaveChunk("TDLF", e.bytes.data(), (unsigned long)e.bytes.size());
                }
            }
            // A project is in place whole or not at all.
            if (w)
                w = saver.CloseSaveFile();
            else
                saver.AbandonSaveFile();
        }
        // This covers a failed open, a failed write and a failed close alike; the detail has
        // already gone to stderr if the saver reported it through the debug handler.
        if (!w) status = Fail("could not write " + o.out);
    }
    // Reached after a failed load or write as well as after success, so the engine is released in
    // each case before the status is returned.
    delete control;
    return status;
}
