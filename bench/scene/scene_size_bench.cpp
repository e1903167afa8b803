// What a scene costs by its size. A group of N objects (each with its own matrix, surface, mesh,
// material and texture, under one depth-sort render and camera) is made through the engine and
// saved once per size. Measured, each beside a reference in the same iteration:
//   load     beside a raw read of the same file (and release beside load);
//   frames   with drawing off (every triangle culled) and drawn, beside a hand-written loop
//            that makes the same matrix products, sort and device calls on the same device.
// Each benchmark reports its ratio as a counter; the summary after the run adds how loading
// grows with the object count and the heap a loaded scene holds.
#include <DebugMessage.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <SmallBlocks.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/Kox_DX8_MaterialChannel.h>
#include <values/Kox_MatrixChannel.h>

#include <d3d8_test.h>
#include <platform_hooks.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Used for intervals of the steady clock, which does not jump when the system time is set.
double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The processor time this thread has had: on a shared machine it moves less than the clock.
double ThreadSeconds() {
    // This clock leaves out time spent waiting and work done by other threads, so it complements
    // the wall clock and does not replace it.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The heap's blocks in use and the engine's small-block regions, which the heap does not see.
size_t HeapInUse() {
    // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so both
    // are added. Callers use differences between two readings, because the absolute value includes
    // everything else in the process.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + tessark::core::CountSmallBlocks().mappedBytes;
}

// ---------------------------------------------------------------- the scene's pieces

constexpr int kWidth = 320, kHeight = 240;
// Four vertices per side give 16 vertices and 3 * 3 cells, hence 54 indices or 18 triangles. The
// engine scene and the hand-written loop both take their mesh from these constants.
constexpr int kGrid = 4;  // mesh vertices per side: a flat patch facing the camera
constexpr int kVertices = kGrid * kGrid;
constexpr int kIndices = (kGrid - 1) * (kGrid - 1) * 6;
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Three floats of position, three of normal and two of texture coordinates make 8 * 4 = 32 bytes.
// This has to agree with kFvf and with the record built in HandWrittenLoop.
constexpr int kVertexBytes = 32;
constexpr int kTextureSide = 8;
// The objects lie at z = 0, so the camera looks along +z from 60 units away. The saved scene and
// the hand-written loop share this value, which keeps their views the same.
const D3DXVECTOR3 kEye(0.0f, 0.0f, -60.0f);

// The three vertex arrays run in parallel: entry i of each describes vertex i, and the indices
// refer to that number.
struct MeshData {
    std::vector<D3DXVECTOR3> positions, normals;
    std::vector<D3DXVECTOR2> uvs;
    std::vector<WORD> indices;
};

// Triangles wound clockwise as the camera sees them: drawn under D3DCULL_CCW, all culled under
// D3DCULL_CW.
MeshData Patch() {
    MeshData m;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            // Dividing by kGrid - 1 makes the last vertex land exactly on 1, so the patch spans
            // -0.5 to 0.5 in x and y.
            const float u = (float)x / (kGrid - 1), v = (float)y / (kGrid - 1);
            m.positions.emplace_back(u - 0.5f, v - 0.5f, 0.0f);
            m.normals.emplace_back(0.0f, 0.0f, -1.0f);
            // Texture rows count downwards while y counts upwards, so v is flipped: the top row of
            // vertices gets 0.
            m.uvs.emplace_back(u, 1.0f - v);
        }
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // For the first cell bl = 0, br = 1, tl = 4 and tr = 5, which gives the triangles 0,
            // 4, 1 and 1, 4, 5. Swapping two corners would turn the winding round and exchange the
            // drawn and culled cases.
            const WORD bl = (WORD)(y * kGrid + x), br = (WORD)(bl + 1), tl = (WORD)(bl + kGrid), tr = (WORD)(tl + 1);
            for (WORD i : {bl, tl, br, br, tl, tr}) m.indices.push_back(i);
        }
    return m;
}

// An uncompressed 24-bit BMP, a different pattern per object.
std::vector<char> Bitmap(int seed) {
    // BMP rows are padded to a multiple of 4 bytes. Eight pixels of 3 bytes make 24, so no padding
    // is needed; a different side has to keep that property or add the padding.
    const int rowBytes = kTextureSide * 3;
    const uint32_t pixelBytes = (uint32_t)(rowBytes * kTextureSide);
    std::vector<char> b(54 + pixelBytes, 0);
    // Writes the low byte first, as the format requires, whatever the byte order of the host.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[(size_t)at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, (uint32_t)b.size());
    // The pixels start after the 14-byte file header and the 40-byte info header, 54 bytes in.
    // With 192 bytes of pixels the whole image is 246 bytes.
    put32(10, 54);
    put32(14, 40);
    put32(18, kTextureSide);
    put32(22, kTextureSide);
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero from the
    // vector's initial fill.
    b[26] = 1;
    b[28] = 24;
    put32(34, pixelBytes);
    // The seed shifts the whole byte pattern by 11 per object, modulo 256, so neighbouring objects
    // get different images.
    for (int i = 0; i < (int)pixelBytes; ++i) b[54 + (size_t)i] = (char)((i * 37 + seed * 11) & 0xFF);
    return b;
}

// Object i's place: a lattice in front of the camera, symmetric about the view axis so that many
// objects share a distance.
D3DXVECTOR3 Place(int i, int n) {
    // The side is rounded up so that n objects fit: 1000 objects give 32 columns, and object 0
    // lands at (-23.25, -23.25, 0). The last row may be partly filled, here with 8 objects.
    const int side = (int)std::ceil(std::sqrt((double)n));
    const int x = i % side, y = i / side;
    return D3DXVECTOR3((x - (side - 1) * 0.5f) * 1.5f, (y - (side - 1) * 0.5f) * 1.5f, 0.0f);
}

// ---------------------------------------------------------------- the engine

class CountingOutput : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage* message) override {
        // The text of the first 20 messages is kept while the count goes on, so a flood of
        // messages cannot fill the heap that is being measured.
        if (messages.size() < 20) messages.push_back(message->GetDebugMessage());
        ++count;
    }
    std::vector<std::string> messages;
    long count = 0;
};

// Tries the cheapest way first. Each call clears or sets the error, so a later way runs when the
// one before it failed, for example when a hard link would cross file systems.
void Place(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error) fs::create_symlink(from, to, error);
    if (error) fs::copy_file(from, to, error);
}

// One engine for the whole run, on a temporary installation of the built plug-ins.
class Session {
public:
    // The order matters: the plug-ins and the window have to be in place before the engine starts,
    // and the device can be fetched only after that. A failure throws, so no benchmark runs on a
    // half-started engine.
    Session() {
        tessark::d3d8test::ResetTestState();
        tessark::platform::UseMemoryRegistry();
        const fs::path install = SCENE_BENCH_INSTALL_DIR;
        fs::create_directories(fs::path(SCENE_BENCH_BUILD_DIR) / "bench" / "scene-tmp");
        std::string pattern = (fs::path(SCENE_BENCH_BUILD_DIR) / "bench" / "scene-tmp" / "install-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so the pattern holds the real
        // directory name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary installation");
        root_ = pattern;
        fs::create_directories(root_ / "channels");
        fs::create_directories(root_ / "3rd");
        for (const auto& entry : fs::directory_iterator(install / "channels"))
            Place(entry.path(), root_ / "channels" / entry.path().filename());
        window_ = tessark::platform::CreatePlatformWindow("Tessark", kWidth, kHeight);
        tessark::platform::SetPlatformActiveWindow(window_);
        control_ = GetEngineControlInstance();
        control_->SetInstallDir(root_.string().c_str());
        control_->SetTessarkRegKey("Software\\Tessark\\SceneBench");
        char className[] = "Tessark";
        if (!control_->InitEngine(nullptr, className, window_)) throw std::runtime_error("engine did not start");
        engine_ = control_->GetEngineInterface();
        // Taken after the engine has started, so the sink then in place is the one remembered, and
        // messages from the start itself are not counted.
        engineOutput_ = debugOutPut;
        debugOutPut = &output_;
        dg_ = static_cast<Kox_DX8_DirectGraphicsChannel*>(engine_->GetUniqueChannel(KOX_DX8_DIRECTGRAPHICS_GUID, nullptr));
        if (!dg_ || !dg_->GetDirect3dDevice()) throw std::runtime_error("no device");
        // One thread for the device, which the engine's frames and the hand-written loop share, so
        // neither gains from extra threads.
        tessark::d3d8test::SetThreadCount(dg_->GetDirect3dDevice(), 1);
    }
    // The message sink is restored first, because the global pointer would otherwise outlive
    // output_. The engine goes before the window it was started with, and the files go last.
    ~Session() {
        debugOutPut = engineOutput_;
        delete control_;
        tessark::platform::DestroyPlatformWindow(window_);
        // A profiler resolves the plug-ins' symbols from the files it saw mapped.
        if (std::getenv("SCENE_BENCH_KEEP_INSTALL")) return;
        // With an error code, a failed removal leaves files behind but does not throw out of the
        // destructor.
        std::error_code error;
        fs::remove_all(root_, error);
    }

    EngineInterface* Engine() { return engine_; }
    EngineControl* Control() { return control_; }
    Kox_DX8_DirectGraphicsChannel* Device() { return dg_; }
    CountingOutput& Output() { return output_; }

    // The group file of n objects, made on first use.
    const std::string& SceneFile(int n) {
        // A map keeps its entries in place when others are added, so the returned reference stays
        // valid as more sizes are made.
        auto found = files_.find(n);
        if (found != files_.end()) return found->second;
        std::string path = (root_ / ("scene" + std::to_string(n) + ".cgr")).string();
        MakeScene(n, path);
        // The path is entered after the scene was saved. If MakeScene throws, nothing is
        // remembered and the next call tries again.
        return files_[n] = path;
    }

private:
    template <class T>
    T* Make(Zor_ChannelGroup* group, const GUID& type) {
        // The cast is not checked at run time, so T has to be the class that belongs to the GUID
        // passed in.
        Zor_Channel* c = engine_->InitChannelFromType(type, group, false);
        if (!c) throw std::runtime_error("a scene plug-in is missing");
        return static_cast<T*>(c);
    }

    // Makes 3 channels for the scene (render, camera, eye matrix) and 6 for each object.
    // BM_SceneLoad checks a loaded group against 3 + 6 * n and Summary divides by it, so a channel
    // added here has to be added there too.
    void MakeScene(int n, const std::string& path) {
        Zor_ChannelGroup* group = engine_->CreateNewGroup("SceneMaking", false, 0);
        auto* render = Make<Kox_DX8_DepthSortRender>(group, KOX_DX8_DEPTHSORTRENDER_GUID);
        auto* camera = Make<Kox_DX8_CameraChannel>(group, KOX_DX8_CAMERA_GUID);
        auto* eye = Make<Kox_MatrixChannel>(group, KOX_MATRIX_CHANNEL_GUID);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, kEye.x, kEye.y, kEye.z);
        eye->SetMatrix(m);
        camera->SetChild(eye, 0, 0);
        render->SetChild(camera, 0, 0);
        const MeshData patch = Patch();
        // Each object gets its own mesh, material and texture although the meshes hold the same
        // data, so the file and the heap grow with the object count.
        for (int i = 0; i < n; ++i) {
            auto* object = Make<Kox_DX8_ObjectChannel>(group, KOX_DX8_OBJECT_GUID);
            auto* place = Make<Kox_MatrixChannel>(group, KOX_MATRIX_CHANNEL_GUID);
            auto* surface = Make<Kox_DX8_SurfaceChannel>(group, KOX_DX8_SURFACE_GUID);
            auto* mesh = Make<Kox_DX8_ObjectDataChannel>(group, KOX_DX8_OBJECTDATA_GUID);
            auto* material = Make<Kox_DX8_MaterialChannel>(group, KOX_MATERIAL_CHANNEL_GUID);
            auto* texture = Make<Kox_DX8_Texture>(group, KOX_DX8_TEXTURE_GUID);
            const D3DXVECTOR3 p = Place(i, n);
            D3DXMatrixTranslation(&m, p.x, p.y, p.z);
            place->SetMatrix(m);
            // The counts are set before the elements are written by index, here for the vertices
            // and below for the indices.
            mesh->SetVertexCount(kVertices);
            for (int v = 0; v < kVertices; ++v) {
                mesh->SetVertexPosition(patch.positions[(size_t)v], v);
                mesh->SetVertexNormal(patch.normals[(size_t)v], v);
                mesh->SetVertexTUCoord(0, patch.uvs[(size_t)v], v);
            }
            mesh->SetIndexCount(kIndices);
            for (int k = 0; k < kIndices; ++k) mesh->SetIndex(patch.indices[(size_t)k], k);
            mesh->SetPolygonType(ObjectDataTriangleList);
            // The image lives for one pass of this loop, so the texture has to take a copy of it
            // and must not keep the pointer.
            std::vector<char> image = Bitmap(i);
            texture->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size());
            // The last argument is the link position, and other code relies on these numbers: the
            // loop's constructor reads the material from position 1 of the surface, and Objects
            // reads the objects from position 1 of the render.
            object->SetChild(place, 0, 0);
            object->SetChild(surface, -1, 2);
            surface->SetChild(mesh, 0, 0);
            surface->SetChild(material, 0, 1);
            surface->SetChild(texture, 0, 2);
            render->SetChild(object, -1, 1);
        }
        // Objects finds the render of a loaded scene through this start channel.
        group->SetStartChannel(render->GetChannelIDIndexNr());
        // The result is kept until the group has been deleted, so a failed save does not leave the
        // group in the engine.
        const bool saved = group->SaveChannelGroup(path.c_str());
        engine_->DeleteChannelGroup(group->GetGroupIndex());
        if (!saved) throw std::runtime_error("scene not saved");
    }

    fs::path root_;
    HWND window_ = nullptr;
    EngineControl* control_ = nullptr;
    EngineInterface* engine_ = nullptr;
    // The sink that was in place before output_ took over, put back by the destructor.
    DebugOutPut* engineOutput_ = nullptr;
    CountingOutput output_;
    Kox_DX8_DirectGraphicsChannel* dg_ = nullptr;
    // Paths of the saved scenes by object count; the files themselves lie in root_ and go with it.
    std::map<int, std::string> files_;
};

// Built at the first call and destroyed after main returns, so Summary can still read the
// messages. If the constructor throws, the next call tries to build it again.
Session& TheSession() {
    static Session session;
    return session;
}

// The objects of a loaded scene, in link order.
std::vector<Kox_DX8_ObjectChannel*> Objects(Zor_ChannelGroup* group) {
    std::vector<Kox_DX8_ObjectChannel*> objects;
    // Relies on MakeScene having made the depth-sort render the start channel; the cast does not
    // check it.
    auto* render = static_cast<Kox_DX8_DepthSortRender*>(group->GetChannel(group->GetStartChannel()));
    for (int j = 0; j < render->GetChildLinkPositionCount(1); ++j)
        objects.push_back(static_cast<Kox_DX8_ObjectChannel*>(render->GetChildFromLinkPosition(1, j)));
    return objects;
}

// Bytes of the meshes and textures alone: vertex and index data, stored images, and once drawn
// the textures' pixels with their mip levels.
size_t SceneDataBytes(int n, bool drawn) {
    // For one object that is 16 * 32 + 54 * 2 = 620 bytes of mesh and 246 bytes of image, 866 in
    // all.
    size_t mesh = (size_t)kVertices * kVertexBytes + (size_t)kIndices * sizeof(WORD);
    size_t image = Bitmap(0).size();
    size_t pixels = 0;
    // The sides 8, 4, 2 and 1 add up to 85 pixels of 4 bytes, so a drawn object counts 340 bytes
    // more, 1206 in all.
    for (int side = kTextureSide; side >= 1; side /= 2) pixels += (size_t)side * side * 4;
    return (size_t)n * (mesh + image + (drawn ? pixels : 0));
}

// ---------------------------------------------------------------- the hand-written loop

// What a renderer written for this scene alone keeps per object.
struct LoopObject {
    // The three interface pointers are plain, so copying the struct does not touch their reference
    // counts. HandWrittenLoop owns one reference to each that is not null and releases it in its
    // destructor.
    D3DXMATRIX world;
    D3DMATERIAL8 material;
    IDirect3DTexture8* texture;
    IDirect3DVertexBuffer8* vertices;
    IDirect3DIndexBuffer8* indices;
    D3DXVECTOR3 boxMin, boxMax;
};

class HandWrittenLoop {
public:
    // Takes matrices, materials and textures from the loaded scene but builds its own vertex and
    // index buffers. The engine must have drawn the scene before, since the textures are built by
    // its first frame.
    HandWrittenLoop(Kox_DX8_DirectGraphicsChannel* dg, const std::vector<Kox_DX8_ObjectChannel*>& objects)
        : dg_(dg), device_(dg->GetDirect3dDevice()) {
        const MeshData patch = Patch();
        std::vector<unsigned char> vertexBytes;
        for (int v = 0; v < kVertices; ++v) {
            // The order of the eight floats follows kFvf: position, normal, texture coordinates.
            const float record[8] = {patch.positions[(size_t)v].x, patch.positions[(size_t)v].y,
                                     patch.positions[(size_t)v].z, patch.normals[(size_t)v].x,
                                     patch.normals[(size_t)v].y,   patch.normals[(size_t)v].z,
                                     patch.uvs[(size_t)v].x,       patch.uvs[(size_t)v].y};
            const auto* bytes = reinterpret_cast<const unsigned char*>(record);
            vertexBytes.insert(vertexBytes.end(), bytes, bytes + sizeof record);
        }
        // Starts from a real vertex rather than from zero, so the box would stay tight for a mesh
        // that does not contain the origin. This box is flat, with z = 0 on both sides.
        D3DXVECTOR3 boxMin = patch.positions[0], boxMax = patch.positions[0];
        for (const D3DXVECTOR3& p : patch.positions) {
            D3DXVec3Minimize(&boxMin, &boxMin, &p);
            D3DXVec3Maximize(&boxMax, &boxMax, &p);
        }
        for (Kox_DX8_ObjectChannel* object : objects) {
            LoopObject o{};
            o.world = object->GetObjectMatrix();
            auto* surface = static_cast<Kox_DX8_SurfaceChannel*>(object->Getsurface(0));
            o.material = static_cast<Kox_DX8_MaterialChannel*>(surface->GetChild(1))->GetMaterial();
            o.texture = static_cast<Kox_DX8_Texture*>(surface->GetTextureFromStageNr(0))->GetTexture();
            // The texture belongs to the engine's channel; the extra reference keeps it alive for
            // as long as the loop may bind it.
            if (o.texture) o.texture->AddRef();
            // Each object gets its own buffer in spite of equal contents, so the loop switches
            // buffers between objects instead of binding one for the whole frame.
            device_->CreateVertexBuffer((UINT)vertexBytes.size(), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &o.vertices);
            BYTE* data = nullptr;
            // A buffer that could not be created stays null, because the object was zeroed first;
            // the fill is then skipped and the destructor passes over it.
            if (o.vertices && SUCCEEDED(o.vertices->Lock(0, 0, &data, 0))) {
                std::memcpy(data, vertexBytes.data(), vertexBytes.size());
                o.vertices->Unlock();
            }
            device_->CreateIndexBuffer(kIndices * sizeof(WORD), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                       &o.indices);
            if (o.indices && SUCCEEDED(o.indices->Lock(0, 0, &data, 0))) {
                std::memcpy(data, patch.indices.data(), kIndices * sizeof(WORD));
                o.indices->Unlock();
            }
            o.boxMin = boxMin;
            o.boxMax = boxMax;
            objects_.push_back(o);
        }
        // Sized once here, so a frame reuses both arrays and does not grow them.
        order_.resize(objects_.size());
        distance_.resize(objects_.size());
    }
    ~HandWrittenLoop() {
        // The device holds references to the buffers bound last. Unbinding them first lets the
        // releases below free them.
        device_->SetStreamSource(0, nullptr, 0);
        device_->SetIndices(nullptr, 0);
        for (LoopObject& o : objects_) {
            if (o.texture) o.texture->Release();
            if (o.vertices) o.vertices->Release();
            if (o.indices) o.indices->Release();
        }
    }

    // Renders one frame with the calls the engine is expected to make, in the same order.
    // BM_SceneFrame compares the two traces, so a call added, dropped or moved here can turn
    // same_calls to 0.
    void Frame() {
        IDirect3DDevice8* d = device_;
        // If the device is not ready, BeginScene is not tried, and the frame ends before anything
        // is drawn.
        if (FAILED(d->TestCooperativeLevel()) || FAILED(d->BeginScene())) return;
        DWORD clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        // Direct3D rejects a Clear that asks for stencil when the depth surface has none, so the
        // flag depends on the device's setup.
        if (dg_->GetUseStencilBuffer()) clear |= D3DCLEAR_STENCIL;
        d->Clear(0, nullptr, clear, 0xFF000000, 1.0f, 0);

        // Camera: view from the eye's matrix, the default projection, the frustum.
        dg_->SetRenderState(D3DRS_FOGENABLE, 0);
        dg_->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);
        D3DXMATRIX view;
        // The view is the inverse of the eye's placement: the eye at z = -60 becomes a shift by
        // +60, which puts the objects 60 units in front of the camera.
        D3DXMatrixTranslation(&view, kEye.x, kEye.y, kEye.z);
        D3DXMatrixInverse(&view, nullptr, &view);
        d->SetTransform(D3DTS_VIEW, &view);
        // Comes after the projection and the view are set and before the first DrawOpaque, whose
        // visibility test uses the frustum.
        dg_->CalcFrustumPlanes();

        // Far to near, equal distances in link order.
        D3DXMATRIX inverse = dg_->GetCameraMatrix();
        // Inverting the view again gives back the eye's placement, with its position in the fourth
        // row, here (0, 0, -60).
        D3DXMatrixInverse(&inverse, nullptr, &inverse);
        const D3DXVECTOR3 eye(inverse._41, inverse._42, inverse._43);
        for (size_t i = 0; i < objects_.size(); ++i) {
            const D3DXMATRIX& w = objects_[i].world;
            const float dx = w._41 - eye.x, dy = w._42 - eye.y, dz = w._43 - eye.z;
            // Objects at (0.75, 0.75) and (-0.75, 0.75) both get about 60.009, so ties are common
            // and the order among them matters.
            distance_[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        // Starting from link order in each frame gives the stable sort its rule for ties. It also
        // makes the sort do the same work each time instead of starting from the sorted order of
        // the last frame.
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return distance_[(size_t)a] > distance_[(size_t)b]; });

        dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        for (int i : order_) DrawOpaque(objects_[(size_t)i]);
        dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // With no transparent surfaces, the second pass comes down to one world transform per
        // object. It still costs device calls and belongs to the compared sequence.
        for (int i : order_) d->SetTransform(D3DTS_WORLD, &objects_[(size_t)i].world);  // nothing transparent
        dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    // Sets the full state for each object, even where it equals that of the object before, because
    // this loop is a reference for the engine's calls and not the shortest way to draw the scene.
    void DrawOpaque(const LoopObject& o) {
        IDirect3DDevice8* d = device_;
        d->SetTransform(D3DTS_WORLD, &o.world);
        dg_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dg_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        dg_->SetRenderState(D3DRS_ZBIAS, 0);
        dg_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dg_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        dg_->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetMaterial(&o.material);
        d->SetTexture(0, o.texture);
        dg_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dg_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dg_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dg_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dg_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dg_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dg_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        dg_->SetRenderState(D3DRS_WRAP0, 0);
        dg_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        dg_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        // Disabling stage 1 ends the texture cascade after the first stage.
        dg_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // The same matrix as at the top of this method. Leaving out the repeated call would change
        // the traced sequence.
        d->SetTransform(D3DTS_WORLD, &o.world);
        // An object outside the frustum skips the buffers and the draw, but its states have been
        // set by then and are still reset below.
        if (Visible(o)) {
            d->SetVertexShader(kFvf);
            d->SetStreamSource(0, o.vertices, kVertexBytes);
            d->SetIndices(o.indices, 0);
            // 16 vertices and 54 / 3 = 18 triangles, read from the start of both buffers.
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kVertices, 0, kIndices / 3);
        }
        // Unbinds the texture and resets the wrap state and coordinate index, so that nothing of
        // this object's stage setup reaches the next one.
        d->SetTexture(0, nullptr);
        dg_->SetRenderState(D3DRS_WRAP0, 0);
        dg_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    }

    // The mesh's box in the world against the frustum, as the engine's mesh tests it.
    bool Visible(const LoopObject& o) {
        D3DXVECTOR3 lo, hi;
        // The three low bits of the number choose the minimum or maximum on x, y and z: corner 5
        // is binary 101, so it takes maximum x, minimum y and maximum z.
        for (int corner = 0; corner < 8; ++corner) {
            const D3DXVECTOR3 p((corner & 1) ? o.boxMax.x : o.boxMin.x, (corner & 2) ? o.boxMax.y : o.boxMin.y,
                                (corner & 4) ? o.boxMax.z : o.boxMin.z);
            D3DXVECTOR3 t;
            D3DXVec3TransformCoord(&t, &p, &o.world);
            // The first corner sets both limits, which hold no value before that. All eight are
            // needed because a rotated matrix could make any corner the outermost.
            if (corner == 0) {
                lo = hi = t;
            } else {
                D3DXVec3Minimize(&lo, &lo, &t);
                D3DXVec3Maximize(&hi, &hi, &t);
            }
        }
        return dg_->CheckAABBVisible(lo, hi);
    }

    Kox_DX8_DirectGraphicsChannel* dg_;
    IDirect3DDevice8* device_;
    std::vector<LoopObject> objects_;
    // Holds object indices from far to near. distance_ stays in the order of objects_, so it is
    // looked up by object index and not by place in the sort.
    std::vector<int> order_;
    std::vector<float> distance_;
};

// Device calls of one frame, with the addresses taken out.
std::vector<std::string> Trace(const std::function<void()>& frame) {
    // Takes and discards what an earlier trace may have left, so the result holds the calls of
    // this frame alone.
    tessark::d3d8test::TakeCallTrace();
    tessark::d3d8test::EnableCallTrace(true);
    frame();
    tessark::d3d8test::EnableCallTrace(false);
    std::vector<std::string> lines = tessark::d3d8test::TakeCallTrace();
    // Buffers and objects differ between the engine and the loop, so addresses have to go before
    // comparing. The pattern also hides other lower-case hexadecimal numbers of eight or more
    // digits, while shorter ones stay and are compared.
    static const std::regex address("0x[0-9a-f]{8,}|\\(nil\\)");
    for (std::string& line : lines) line = std::regex_replace(line, address, "p");
    return lines;
}

// ---------------------------------------------------------------- benchmarks

std::vector<char> RawRead(const std::string& path) {
    // Opening at the end makes tellg return the file size, so the buffer is allocated once and
    // filled by one read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes((size_t)in.tellg());
    in.seekg(0);
    in.read(bytes.data(), (std::streamsize)bytes.size());
    return bytes;
}

// Times are in seconds and sizes in bytes. BM_SceneLoad fills the struct by position, so the order
// of the fields must not change without changing that initialiser too.
struct LoadFigures {
    double load = 0, raw = 0, release = 0;
    size_t heap = 0;
    size_t iterations = 0;
    double loadCpu = 0, rawCpu = 0;
    size_t spare = 0;  // small-block regions kept mapped after the release, not in the heap figure
};
// Keyed by object count. The library may call a benchmark several times while it looks for an
// iteration count, and the figures of the last call replace the earlier ones.
std::map<int, LoadFigures> loadFigures;
// Heap of a loaded and drawn scene by object count, filled by BM_SceneFrame.
std::map<int, size_t> drawnHeap;

// The middle of the figures: one iteration slowed by the shared machine moves it little.
double Median(std::vector<double> values) {
    // Sorts its own copy, so the caller's order is kept. An even count averages the middle two: 1,
    // 2, 3, 10 gives 2.5, where the mean would be 4. An empty list gives 0.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

void BM_SceneLoad(benchmark::State& state) {
    const int n = (int)state.range(0);
    Session& s = TheSession();
    // Fetched before the loop, so making and saving the scene does not count as loading.
    const std::string& path = s.SceneFile(n);
    std::vector<double> raw, load, release, rawCpu, loadCpu;
    size_t heap = 0;
    for (auto _ : state) {
        const double c0 = ThreadSeconds();
        const auto t0 = Clock::now();
        // The raw read comes first, so the file is normally in the system's cache when the engine
        // loads it, and the ratio compares processing more than disk speed.
        std::vector<char> bytes = RawRead(path);
        benchmark::DoNotOptimize(bytes.data());
        const auto t1 = Clock::now();
        const double c1 = ThreadSeconds();
        // Assigning a new vector gives the memory back, which clear() would not do. The buffer
        // must be gone before the heap reading below, or its release would distort the difference.
        bytes = std::vector<char>();
        const size_t before = HeapInUse();
        const double c2 = ThreadSeconds();
        const auto t2 = Clock::now();
        Zor_ChannelGroup* group = s.Engine()->LoadChannelGroup(path.c_str(), "Scene");
        const auto t3 = Clock::now();
        const double c3 = ThreadSeconds();
        rawCpu.push_back(c1 - c0);
        loadCpu.push_back(c3 - c2);
        // The growth from just before the load to just after it. Each iteration overwrites the
        // value, so the last one is reported.
        heap = HeapInUse() - before;
        // A scene with a plug-in missing could load in part and look fast, so the exact count is
        // required: 6003 channels for 1000 objects.
        if (!group || group->GetChannelCount() != 3 + 6 * n) {
            state.SkipWithError("the scene did not load");
            break;
        }
        // The group goes before the next iteration, so each load starts without an earlier scene
        // in the engine.
        s.Engine()->DeleteChannelGroup(group->GetGroupIndex());
        const auto t4 = Clock::now();
        raw.push_back(Seconds(t0, t1));
        load.push_back(Seconds(t2, t3));
        release.push_back(Seconds(t3, t4));
        // Only the load counts as the benchmark's time; the raw read and the release are reported
        // as counters.
        state.SetIterationTime(Seconds(t2, t3));
    }
    // If the first iteration failed there are no figures, and the ratios below would divide zero
    // by zero.
    if (load.empty()) return;
    const LoadFigures f{Median(load),    Median(raw),    Median(release), heap, load.size(), Median(loadCpu),
                        Median(rawCpu), tessark::core::CountSmallBlocks().spareBytes};
    loadFigures[n] = f;
    state.counters["raw_ms"] = 1e3 * f.raw;
    state.counters["release_ms"] = 1e3 * f.release;
    state.counters["load_per_raw"] = f.load / f.raw;
    state.counters["release_per_load"] = f.release / f.load;
    state.counters["heap_MB"] = heap / 1048576.0;
}
// Manual time makes the library use the value given to SetIterationTime instead of its own clock.
BENCHMARK(BM_SceneLoad)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Times are mean seconds per frame and the call counts come from one traced frame each.
// firstDifference stays empty when the traces are equal or when one is merely longer than the
// other.
struct FrameFigures {
    double engine = 0, loop = 0;
    size_t engineCalls = 0, loopCalls = 0;
    bool sameCalls = false;
    std::string firstDifference;
};
// The key is the object count and 1 for drawn or 0 for drawing off.
std::map<std::pair<int, int>, FrameFigures> frameFigures;

void BM_SceneFrame(benchmark::State& state) {
    const int n = (int)state.range(0);
    const bool drawn = state.range(1) != 0;
    Session& s = TheSession();
    Zor_ChannelGroup* group = s.Engine()->LoadChannelGroup(s.SceneFile(n).c_str(), "Scene");
    if (!group) {
        state.SkipWithError("the scene did not load");
        return;
    }
    Kox_DX8_DirectGraphicsChannel* dg = s.Device();
    // The patches are wound clockwise, so D3DCULL_CW drops every triangle. The device calls are
    // still made, which leaves the cost of walking the scene without that of filling pixels.
    dg->SetRenderState(D3DRS_CULLMODE, drawn ? D3DCULL_CCW : D3DCULL_CW);
    s.Engine()->GetEngineInterfaceExt()->SetStartGroup(group->GetGroupIndex());
    const size_t before = HeapInUse();
    // The first frame builds the textures; a second one runs so that the heap reading and the
    // traces below see a settled scene.
    s.Control()->EngineLoop();  // builds the textures
    s.Control()->EngineLoop();
    // Adds the growth during these frames to the heap measured by BM_SceneLoad. That benchmark is
    // registered first; if a filter leaves it out, there is no base figure and nothing is
    // recorded.
    if (drawn && loadFigures.count(n)) drawnHeap[n] = HeapInUse() - before + loadFigures[n].heap;
    {
        // Made after the engine's first frames, when the textures exist. The enclosing block ends
        // its life before the group is deleted, so its references are dropped first.
        HandWrittenLoop loop(dg, Objects(group));
        FrameFigures f;
        // Both traces are taken before the timed loop, so recording and rewriting the calls does
        // not enter the times.
        const std::vector<std::string> engineCalls = Trace([&] { s.Control()->EngineLoop(); });
        const std::vector<std::string> loopCalls = Trace([&] { loop.Frame(); });
        f.engineCalls = engineCalls.size();
        f.loopCalls = loopCalls.size();
        f.sameCalls = engineCalls == loopCalls;
        // Stops at the end of the shorter trace and names the first call that differs, with the
        // engine's version before the loop's.
        for (size_t i = 0; i < std::min(engineCalls.size(), loopCalls.size()); ++i)
            if (engineCalls[i] != loopCalls[i]) {
                f.firstDifference = "call " + std::to_string(i) + ": " + engineCalls[i] + " / " + loopCalls[i];
                break;
            }
        double engine = 0, reference = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            // The two renderers take turns within each iteration, so a slow spell of the machine
            // affects both and disturbs their ratio less than two separate runs would.
            s.Control()->EngineLoop();
            const auto t1 = Clock::now();
            loop.Frame();
            const auto t2 = Clock::now();
            engine += Seconds(t0, t1);
            reference += Seconds(t1, t2);
            // The engine's frame alone is the benchmark's time; the loop's frame appears in the
            // counters.
            state.SetIterationTime(Seconds(t0, t1));
        }
        const double k = (double)state.iterations();
        // Without a finished iteration there is no mean, so neither figures nor counters are
        // stored.
        if (k > 0) {
            f.engine = engine / k;
            f.loop = reference / k;
            frameFigures[{n, drawn ? 1 : 0}] = f;
            state.counters["loop_ms"] = 1e3 * reference / k;
            state.counters["per_loop"] = engine / reference;
            state.counters["same_calls"] = f.sameCalls ? 1 : 0;
        }
    }
    // The device is shared by the whole run, so the cull mode is set back after a run with drawing
    // off.
    dg->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    s.Engine()->DeleteChannelGroup(group->GetGroupIndex());
}
// The product gives four runs: 1000 and 10000 objects, each with drawing off and on.
BENCHMARK(BM_SceneFrame)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"objects", "drawn"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void Summary() {
    // Prints from the maps the benchmarks filled, so a size left out by a filter has no lines.
    std::printf("\nScene size summary (ratios measured in this run)\n");
    for (const auto& [n, f] : loadFigures)
        std::printf("  %5d objects: load %.1f ms = %.1f x raw read (%.2f ms), release %.1f ms = %.2f x load"
                    " (medians of %zu)\n",
                    n, 1e3 * f.load, f.load / f.raw, 1e3 * f.raw, 1e3 * f.release, f.release / f.load, f.iterations);
    for (const auto& [n, f] : loadFigures)
        std::printf("  %5d objects, processor time: load %.1f ms = %.1f x raw read (%.2f ms)\n", n, 1e3 * f.loadCpu,
                    f.loadCpu / f.rawCpu, 1e3 * f.rawCpu);
    // Both sizes are looked up with count first, because operator[] would add an empty entry for a
    // missing one. A result near 10 means that loading grows in proportion to the objects.
    if (loadFigures.count(1000) && loadFigures.count(10000))
        std::printf("  10x the objects: %.1f x the load time\n", loadFigures[10000].load / loadFigures[1000].load);
    // When the sequences differ, the text is built in a temporary string that lives until printf
    // has returned, so the pointer passed to it stays valid.
    for (const auto& [key, f] : frameFigures)
        std::printf("  %5d objects, %s: engine %.2f ms = %.2f x hand-written loop (%.2f ms); device calls %zu vs %zu, %s\n",
                    key.first, key.second ? "drawn      " : "drawing off", 1e3 * f.engine, f.engine / f.loop, 1e3 * f.loop,
                    f.engineCalls, f.loopCalls, f.sameCalls ? "same sequence" : ("sequences differ at " + f.firstDifference).c_str());
    for (const auto& [n, f] : loadFigures) {
        // The same count as in MakeScene and BM_SceneLoad, 6003 for 1000 objects.
        const int channels = 3 + 6 * n;
        // 1000 objects hold 866,000 bytes of meshes and images. Twice that is taken off the heap
        // figure, and the rest is spread over the channels. The subtraction is done in double, so
        // a heap below twice the data gives a negative number instead of wrapping round.
        const size_t data = SceneDataBytes(n, false);
        std::printf("  %5d objects loaded: heap %.2f MB, meshes and textures %.2f MB; above twice that: %.0f bytes per channel\n",
                    n, f.heap / 1048576.0, data / 1048576.0, ((double)f.heap - 2.0 * data) / channels);
        std::printf("  %5d objects released: %.2f MB of small-block regions kept spare for the next load\n", n,
                    f.spare / 1048576.0);
        if (drawnHeap.count(n)) {
            // The same sum for a drawn scene, where the data also includes the pixels of all mip
            // levels.
            const size_t drawnData = SceneDataBytes(n, true);
            std::printf("  %5d objects drawn:  heap %.2f MB, meshes and textures %.2f MB; above twice that: %.0f bytes per channel\n",
                        n, drawnHeap[n] / 1048576.0, drawnData / 1048576.0,
                        ((double)drawnHeap[n] - 2.0 * drawnData) / channels);
        }
    }
    // A count above zero means that at least one text was stored, so front() has an element.
    CountingOutput& out = TheSession().Output();
    if (out.count > 0) {
        std::printf("  engine messages: %ld, first: %s\n", out.count, out.messages.front().c_str());
    }
}

}  // namespace

// Initialize takes out the arguments the library knows, and anything left over ends the program
// with 1 before the engine is started. Summary has to follow the runs, since they fill the maps it
// prints.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Summary();
    benchmark::Shutdown();
    return 0;
}
