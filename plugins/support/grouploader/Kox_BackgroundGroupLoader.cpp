// The unique background group loader. Public calls hand it group files to load without
// blocking the frame: a worker thread only reads the file's bytes; groups are built from them on
// the host's thread (event 0, once per frame), because channel creation is single-threaded.
#include "Chancore.h"
#include "Kox_GroupLoaderChannel.h"
#include "Zor_ChannelGroup.h"
#include "Zor_Tread.h"

#include <PluginKit.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Its record, also what its channels answer with.
PLUGIN_EXPORT ChannelType* GetType();

namespace {

// Larger files are refused rather than read into memory.
constexpr DWORD maxGroupFileSize = 512u * 1024u * 1024u;


bool SameText(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

struct Request {
    std::string path;
    std::string poolName;
};

struct ReadResult {
    Request request;
    bool ok = false;
    bool readOnly = false;
    std::vector<char> bytes;
};

// Everything the host and the worker share; the worker holds its own reference so that it never
// touches the channel itself.
struct LoaderQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> pending;
    std::optional<Request> reading;  // taken by the worker, not finished yet
    bool readingDropped = false;     // its result is to be thrown away
    std::vector<ReadResult> finished;
    bool stop = false;
    // Advanced whenever work is dropped, so that a frame building groups notices it.
    unsigned long generation = 0;

    bool Matches(const Request& r, const char* poolName) const {
        return poolName && SameText(r.poolName, poolName);
    }
    bool Knows(const Request& r) const {
        auto same = [&](const Request& o) { return SameText(o.path, r.path) && SameText(o.poolName, r.poolName); };
        for (const Request& p : pending)
            if (same(p)) return true;
        if (reading && !readingDropped && same(*reading)) return true;
        for (const ReadResult& f : finished)
            if (same(f.request)) return true;
        return false;
    }
};

ReadResult ReadGroupFile(const Request& request) {
    ReadResult result;
    result.request = request;
    DWORD attributes = GetFileAttributesA(request.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return result;
    result.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    HANDLE file = CreateFileA(request.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return result;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if (size != INVALID_FILE_SIZE && high == 0 && size <= maxGroupFileSize) {
        try {
            result.bytes.resize(size);
            DWORD total = 0;
            while (total < size) {
                DWORD got = 0;
                if (!ReadFile(file, result.bytes.data() + total, size - total, &got, nullptr) || got == 0) break;
                total += got;
            }
            result.ok = total == size;
        } catch (const std::bad_alloc&) {
            result.ok = false;
        }
    }
    CloseHandle(file);
    if (!result.ok) result.bytes.clear();
    return result;
}

class ReadTread : public Zor_RunTread {
public:
    explicit ReadTread(std::shared_ptr<LoaderQueue> queue) : queue(std::move(queue)) {}

    void TreadFunction() override {
        while (GetIfContinueTreadCalls() && !GetIfExitThread()) {
            Request job;
            {
                std::unique_lock<std::mutex> lock(queue->mutex);
                // The engine asks threads to stop by a flag alone: look at it now and then.
                queue->wake.wait_for(lock, std::chrono::milliseconds(20),
                                     [&] { return queue->stop || !queue->pending.empty(); });
                if (queue->stop) return;
                if (queue->pending.empty()) continue;
                job = std::move(queue->pending.front());
                queue->pending.pop_front();
                queue->reading = job;
                queue->readingDropped = false;
            }
            ReadResult result = ReadGroupFile(job);
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (!queue->readingDropped) queue->finished.push_back(std::move(result));
            queue->reading.reset();
            queue->readingDropped = false;
        }
    }

private:
    std::shared_ptr<LoaderQueue> queue;
};

class Kox_BackgroundGroupLoader : public Kox_GroupLoaderChannel {
public:
    Kox_BackgroundGroupLoader() : queue(std::make_shared<LoaderQueue>()) {
        SetChannelName("Group Loader");
        SetChildCreationCount(0);
        if (engine) engine->AddChannelToEvent(this, 0);
    }

    // The worker runs code of this library: it has to be gone before the library is freed.
    ~Kox_BackgroundGroupLoader() override {
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->stop = true;
            queue->pending.clear();
            queue->finished.clear();
        }
        queue->wake.notify_all();
        // A closed thread whose body finished deletes its owner as well.
        if (tread) tread->CloseTread();
        tread = nullptr;
    }

    ChannelType GetChannelType() override { return *GetType(); }

    void LoadGroupInBackground(const char* path, const char* poolName) override {
        if (!path || !path[0]) return;
        Request request{path, poolName ? poolName : ""};
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->stop || queue->Knows(request)) return;
            queue->pending.push_back(std::move(request));
        }
        if (!tread && !workerFailed) StartWorker();
        queue->wake.notify_one();
    }

    void ReleaseGroups() override {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->pending.clear();
        queue->finished.clear();
        if (queue->reading) queue->readingDropped = true;
        ++queue->generation;
    }

    // The pool is loaded directly right now: a background copy of it would only be refused.
    void BeforeDirectLoad(const char* poolName) override {
        if (!poolName) return;
        std::lock_guard<std::mutex> lock(queue->mutex);
        std::erase_if(queue->pending, [&](const Request& r) { return queue->Matches(r, poolName); });
        std::erase_if(queue->finished, [&](const ReadResult& r) { return queue->Matches(r.request, poolName); });
        if (queue->reading && queue->Matches(*queue->reading, poolName)) queue->readingDropped = true;
        ++queue->generation;
    }

    void DoEvent(int event, unsigned long) override {
        if (event != 0) return;
        std::vector<ReadResult> done;
        unsigned long generation;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            done.swap(queue->finished);
            generation = queue->generation;
            // Without a worker the reading happens here, between frames.
            if (workerFailed)
                while (!queue->pending.empty()) {
                    done.push_back(ReadGroupFile(queue->pending.front()));
                    queue->pending.pop_front();
                }
        }
        for (ReadResult& r : done) {
            {
                // Building a group may release the groups or load this pool directly.
                std::lock_guard<std::mutex> lock(queue->mutex);
                if (queue->generation != generation) return;
            }
            BuildGroup(r);
        }
    }

private:
    void StartWorker() {
        EngineInterfaceExt* ext = engine ? engine->GetEngineInterfaceExt() : nullptr;
        Zor_Tread* t = ext ? ext->GetNewTread() : nullptr;
        if (!t) {
            workerFailed = true;
            return;
        }
        ReadTread* body = new ReadTread(queue);
        if (!t->StartTread(body)) {
            // The owner keeps the body; a body marked ready is deleted with its owner at once.
            body->SetIfTreadReady(true);
            t->CloseTread();
            workerFailed = true;
            return;
        }
        tread = t;
    }

    bool PoolInUse(const char* poolName) {
        for (int i = 0; i < engine->GetChannelGroupCount(); ++i) {
            Zor_ChannelGroup* g = engine->GetChannelGroup(i);
            // Pool names match as the engine's loading matches them: same first character, then
            // equal ignoring case.
            const char* name = g ? g->GetPoolName() : nullptr;
            if (name && name[0] == poolName[0] && _stricmp(name, poolName) == 0) return true;
        }
        return false;
    }

    void BuildGroup(ReadResult& r) {
        if (!engine) return;
        const char* path = r.request.path.c_str();
        const char* poolName = r.request.poolName.c_str();
        if (!poolName[0]) {
            // Without a pool name the group takes the one stored in its file: the engine's own load.
            engine->LoadChannelGroup(path, nullptr);
            return;
        }
        // Loaded by other means in the meantime: the waiting calls were offered it then.
        if (PoolInUse(poolName)) return;
        if (!r.ok) {
            engine->showUserErrorMessage("The following channel group file could not be loaded: ", path);
            engine->showErrorMessage("Engine::LoadChannelGroup: Error loading channel group");
            return;
        }
        Zor_ChannelGroup* g = engine->CreateNewGroup(poolName, false, 0);
        if (!g) return;
        if (!g->LoadChannelGroupFromBuffer(path, (int)r.bytes.size(), r.bytes.data(), false)) {
            engine->DeleteChannelGroup(g->GetGroupIndex());
            engine->showErrorMessage("Engine::LoadChannelGroup: Error loading channel group");
            return;
        }
        g->SetReadOnly(r.readOnly);
        g->SetPoolName(poolName);
        g->SetPoolNr(0);
        g->CheckPublicChannels();
    }

    std::shared_ptr<LoaderQueue> queue;
    Zor_Tread* tread = nullptr;
    bool workerFailed = false;
};

}  // namespace

KOX_PLUGIN(Kox_BackgroundGroupLoader, "Group Loader", groupLoaderTypeGuid, groupLoaderTypeGuid, 1, 1);
