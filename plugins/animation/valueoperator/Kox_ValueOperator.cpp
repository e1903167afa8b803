/*
 * Computes one float from linked inputs, with an integer operation code choosing between vector,
 * position, counter, text, file and other operations. GetFloat keeps the result in floatValue and
 * runs CalculateValue again only when CheckRenderCount allows it. The Input helpers report a
 * missing child, and the operations then fall back to a fixed or kept value. State carries over
 * between evaluations: counters add to the last floatValue, toggles live in toggleState, and
 * previousSample serves both the speed and the edge-triggered toggle.
 */
#include <animation/Kox_ValueOperator.h>

#include <EngineInterface.h>
#include <FilePathFind.h>
#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_VectorChannel.h>

#include <platform_hooks.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The object channel keeps its device channel as its first member.
struct ObjectDevice : Kox_DX8_ObjectChannel {
    // Naming the member through the derived type gives access to it if it is protected, while the
    // resulting pointer to member still belongs to the base and so applies to any object channel
    // without a cast.
    static Kox_DX8_DirectGraphicsChannel* Of(Kox_DX8_ObjectChannel* object) {
        return object->*(&ObjectDevice::directGraphics_);
    }
};

}  // namespace

Kox_ValueOperator::Kox_ValueOperator()
    : previousSample(0.0f),
      operationType(0),
      storedVector(0, 0, 0),
      sampleTaken(false),
      timeStep(nullptr),
      toggleState(0.0f),
      directGraphics(nullptr),
      textStamps{0, 0},
      textStampsSet(false),
      storeCurrentValue(false) {
    SetChannelName("ValueOperator");
    // The single link accepts any type and a variable number of children, because what an input
    // must be depends on the operation. The type is sorted out at each read by kox::Input.
    static const kox::Link links[] = {
        {.name = "Different types", .typeText = "All types", .type = wildcardTypeGuid, .variable = true}};
    kox::DeclareLinks(*this, links);
    floatValue = 0.0f;
    if (engine) timeStep = engine->InitChannelFromType(KOX_TIMESTEP_CHANNEL_GUID, nullptr, false);
    directGraphics = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
}

// timeStep was created for this object alone in the constructor, so it is deleted here.
// directGraphics came from UniqueChannel and is left alone.
Kox_ValueOperator::~Kox_ValueOperator() { delete timeStep; }

// For operation 18 a call flips at once, without reading the input or asking CheckRenderCount. Any
// other operation is simply evaluated.
void Kox_ValueOperator::CallChannel() {
    if (operationType == 18)
        Flip();
    else
        GetFloat();
}

bool Kox_ValueOperator::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    bool ok = saver.SaveInt32("VEOT", operationType);
    if (storeCurrentValue) {
        unsigned char block[12];
        kox_values::PutFloats(&toggleState, 1, block);
        // The save call stands before `&& ok`, so later chunks are still written after one fails,
        // while the failure is kept for the return value.
        ok = saver.SaveChunk("VEFF", block, 4) && ok;
        kox_values::PutFloats(&floatValue, 1, block);
        ok = saver.SaveChunk("VECF", block, 4) && ok;
        const float vector[3] = {storedVector.x, storedVector.y, storedVector.z};
        kox_values::PutFloats(vector, 3, block);
        ok = saver.SaveChunk("VECV", block, 12) && ok;
    }
    return ok;
}

bool Kox_ValueOperator::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    int32_t type = 0;
    if (reader.ReadInt32("VEOT", &type)) operationType = type;
    unsigned char block[12] = {};
    // The presence of VEFF doubles as the stored form of storeCurrentValue: SaveChannel writes it
    // only when that flag is set, so its absence clears the flag and ends the load successfully.
    if (!reader.ReadBlock("VEFF", block, 4)) {
        storeCurrentValue = false;
        return true;
    }
    storeCurrentValue = true;
    kox_values::GetFloats(block, 1, &toggleState);
    if (reader.ReadBlock("VECF", block, 4)) kox_values::GetFloats(block, 1, &floatValue);
    std::memset(block, 0, sizeof block);
    if (reader.ReadBlock("VECV", block, 12)) {
        float vector[3];
        kox_values::GetFloats(block, 3, vector);
        storedVector = D3DXVECTOR3(vector[0], vector[1], vector[2]);
    }
    return true;
}

void Kox_ValueOperator::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_TIMESTEP_CHANNEL_GUID, list);
    AddChannelGuidDepend(KOX_DIRECTGRAPHICS_CHANNEL_GUID, list);
}

// Assigning only after CalculateValue returns matters: the counters and the occurrence count read
// the previous floatValue while they run. When CheckRenderCount refuses, the kept value is
// returned and a counter does not advance.
float Kox_ValueOperator::GetFloat() {
    if (CheckRenderCount()) floatValue = CalculateValue();
    return floatValue;
}

void Kox_ValueOperator::SetOperationType(int type) { operationType = type; }

int Kox_ValueOperator::GetOperationType() { return operationType; }

void Kox_ValueOperator::SetStoreCurrentValue(bool store) { storeCurrentValue = store; }

bool Kox_ValueOperator::GetStoreCurrentValue() { return storeCurrentValue; }

// Like InputPosition and InputValue, returns false and leaves *out untouched when there is no
// usable child, so callers must test the result before using the value.
bool Kox_ValueOperator::InputVector(int k, D3DXVECTOR3* out) {
    Kox_VectorChannel* c = kox::Input<Kox_VectorChannel>(*this, k);
    if (!c) return false;
    *out = c->GetVector();
    return true;
}

bool Kox_ValueOperator::InputPosition(int k, D3DXVECTOR3* out) {
    Kox_MatrixChannel* c = kox::Input<Kox_MatrixChannel>(*this, k);
    if (!c) return false;
    // The matrices are row-vector style, so the position is in the fourth row.
    const D3DXMATRIX m = c->GetMatrix();
    *out = D3DXVECTOR3(m._41, m._42, m._43);
    return true;
}

bool Kox_ValueOperator::InputValue(int k, float* out) {
    Kox_FloatChannel* c = kox::Input<Kox_FloatChannel>(*this, k);
    if (!c) return false;
    *out = c->GetFloat();
    return true;
}

Kox_TextChannel* Kox_ValueOperator::TextChild(int k) { return kox::Input<Kox_TextChannel>(*this, k); }

const char* Kox_ValueOperator::InputText(int k) {
    Kox_TextChannel* c = TextChild(k);
    return c ? c->GetText() : nullptr;
}

float Kox_ValueOperator::CalculateValue() {
    D3DXVECTOR3 a, b;
    float x = 0.0f, lo = 0.0f, hi = 0.0f;
    const char* s = nullptr;
    const char* t = nullptr;
    switch (operationType) {
    case 0:
        if (!InputVector(0, &a) || !InputVector(1, &b)) return 0.0f;
        return a.x * b.x + a.y * b.y + a.z * b.z;
    case 1:
        return InputVector(0, &a) ? a.x : 0.0f;
    case 2:
        return InputVector(0, &a) ? a.y : 0.0f;
    case 3:
        return InputVector(0, &a) ? a.z : 0.0f;
    case 4:
        return InputVector(0, &a) ? Length(a) : 0.0f;
    case 5:
        if (!InputVector(0, &a) || !InputVector(1, &b)) return 0.0f;
        return Length(a - b);
    // The squared distance avoids the root: points 3 apart in x and 4 apart in y give 25 here and
    // 5 in operation 5.
    case 6:
        if (!InputVector(0, &a) || !InputVector(1, &b)) return 0.0f;
        a -= b;
        return a.x * a.x + a.y * a.y + a.z * a.z;
    case 7:
        return SpeedOfSeparation();
    case 8:
        if (!InputPosition(0, &a) || !InputPosition(1, &b)) return 0.0f;
        return Length(a - b);
    case 9:
        return WrappingCounter(true);
    // A counter that stops at its bounds: from 9 with step 3 and bounds 0 to 10 it gives 10 and
    // stays there. The lower bound is applied last, so it wins if the bounds are reversed.
    case 10: {
        if (!InputValue(0, &lo) || !InputValue(1, &hi) || !InputValue(2, &x)) return 0.0f;
        float v = floatValue + x;
        if (v > hi) v = hi;
        if (v < lo) v = lo;
        return v;
    }
    case 11:
        if (!InputValue(0, &lo) || !InputValue(1, &hi) || !InputValue(2, &x)) return 0.0f;
        if (x > hi) x = hi;
        if (x < lo) x = lo;
        return x;
    case 12:
        s = InputText(0);
        return s ? (float)std::strlen(s) : 0.0f;
    // Zero-based place of the first text inside the second: "lo" in "hello" gives 3. A result of 0
    // stands for a match at the start as well as for no match.
    case 13: {
        s = InputText(0);
        t = InputText(1);
        if (!s || !t) return 0.0f;
        const char* p = std::strstr(t, s);
        return p ? (float)(p - t) : 0.0f;
    }
    case 14:
        return LastPosition();
    case 15:
        s = InputText(0);
        return s ? (float)std::atoi(s) : 0.0f;
    case 16:
        s = InputText(0);
        return s ? (float)std::atof(s) : 0.0f;
    case 17:
        return ObjectVisibility();
    // Flips on every evaluation while the input is at least 1, unlike operation 25, which flips
    // only on the rise. Inputs 0, 1, 1, 0, 1 flip three times here and twice there.
    case 18:
        if (InputValue(0, &x) && x >= 1.0f) Flip();
        return toggleState;
    // Two missing texts count as equal, one missing text as different; the comparison ignores
    // case.
    case 19:
        s = InputText(0);
        t = InputText(1);
        if (!s && !t) return 1.0f;
        if (!s || !t) return 0.0f;
        return _stricmp(s, t) == 0 ? 1.0f : 0.0f;
    case 20:
        return FileSize();
    case 21:
        return PublishedValue();
    case 22:
        return CameraDistance();
    // Reseeds the random generator and has no result of its own. The magnitude test keeps the cast
    // to int in range; larger values and NaN seed with 0. Without an input the tick count is the
    // seed.
    case 23:
        if (InputValue(0, &x))
            crt_srand((unsigned int)(std::fabs(x) < 2.0e9f ? (int)x : 0));
        else
            crt_srand((unsigned int)GetTickCount());
        return 0.0f;
    case 24:
        return OccurrenceCount();
    case 25: {
        Kox_FloatChannel* value = kox::Input<Kox_FloatChannel>(*this, 0);
        if (!value) return toggleState;
        if (value->GetFloat() >= 1.0f && previousSample < 1.0f) Flip();
        previousSample = value->GetFloat();
        return toggleState;
    }
    case 26:
        return WrappingCounter(false);
    default:
        return 0.0f;
    }
}

// Without a second position the distance is measured from the origin. The first sample becomes its
// own predecessor, so the first result is 0 and not a jump from nothing. The sign is dropped, so
// approaching and receding look alike.
float Kox_ValueOperator::SpeedOfSeparation() {
    D3DXVECTOR3 a, b;
    if (!InputPosition(0, &a)) return 0.0f;
    const float d = InputPosition(1, &b) ? Length(a - b) : Length(a);
    if (!sampleTaken) {
        previousSample = d;
        sampleTaken = true;
    }
    float delta = d - previousSample;
    previousSample = d;
    if (auto* channel = kox::ChannelCast<Kox_TimeStepChannel>(timeStep)) {
        // A time step of 1 counts as 0.04 seconds, so a change of 2 units gives 50 units per
        // second. With a zero step, or no time step channel, the plain change is returned.
        const float seconds = channel->GetTimeStep() * 0.04f;
        if (seconds != 0.0f) delta = delta / seconds;
    }
    return std::fabs(delta);
}

// keepMax decides whether the upper bound itself is a value. With bounds 0 to 4 and step 1, a
// counter at 3 goes to 4 and then 1 when it is set, but from 3 straight to 0 when it is not.
float Kox_ValueOperator::WrappingCounter(bool keepMax) {
    float lo, hi, step;
    if (!InputValue(0, &lo) || !InputValue(1, &hi) || !InputValue(2, &step)) return 0.0f;
    const float range = hi - lo;
    // Written as a negation so that a NaN range is turned away along with empty and reversed ones.
    if (!(range > 0.0f)) return 0.0f;
    // A step longer than the range is reduced first, because the wrap below adds or subtracts the
    // range only once.
    if (std::fabs(step) > range) {
        // A range below 1 would truncate to 0 and make the integer remainder divide by zero; the
        // 2.0e9 limits keep both casts within int.
        if (range < 1.0f || !(std::fabs(step) < 2.0e9f) || !(range < 2.0e9f)) {
            // No whole range to take the remainder by: reduce the step within the range itself.
            step = std::fmod(step, range);
        } else {
            // Whole and fractional parts are reduced apart. With range 10, a step of 23.5 splits
            // into 23 and 0.5, leaving 3 + 0.5 = 3.5; a step of -23.5 gives -3 - 0.5 = -3.5.
            const int i = (int)step;
            const float f = std::fabs(step) - (float)std::abs(i);
            const float m = (float)(i % (int)range);
            step = step > 0.0f ? f + m : m - f;
        }
    }
    float v = floatValue + step;
    if (keepMax ? v > hi : v >= hi) v = v - hi + lo;
    if (v < lo) v = v - lo + hi;
    return v;
}

// Each search restarts one character after the last match, so overlapping matches count: "aa" in
// "aaaa" ends at 2. The result is 0 when nothing matches.
float Kox_ValueOperator::LastPosition() {
    const char* pattern = InputText(0);
    const char* text = InputText(1);
    if (!pattern || !text) return 0.0f;
    const size_t length = std::strlen(text);
    size_t idx = 0;
    const char* p = std::strstr(text, pattern);
    while (p) {
        idx = (size_t)(p - text);
        // An empty pattern also matches at the terminator; stopping there keeps the next search
        // from starting beyond the text.
        if (idx >= length) break;
        p = std::strstr(text + idx + 1, pattern);
    }
    return (float)idx;
}

float Kox_ValueOperator::ObjectVisibility() {
    auto* object = kox::Input<Kox_DX8_ObjectChannel>(*this, 0);
    if (!object) return 0.0f;
    Kox_DX8_DirectGraphicsChannel* dc = ObjectDevice::Of(object);
    // Without a device the object cannot be tested against a view.
    if (!dc) return 0.0f;
    IDirect3DDevice8* device = dc->GetDirect3dDevice();
    if (!device) return 0.0f;
    // The visibility test runs with the object's matrix as the device's world transform. The
    // device channel's own world matrix is put back afterwards, so later drawing does not inherit
    // the object's.
    const D3DXMATRIX saved = dc->GetWorldMatrix();
    const D3DXMATRIX world = object->GetObjectMatrix();
    device->SetTransform(D3DTS_WORLD, &world);
    const bool visible = object->GetIfObjectIsVisible();
    device->SetTransform(D3DTS_WORLD, &saved);
    return visible ? 1.0f : 0.0f;
}

float Kox_ValueOperator::FileSize() {
    const char* path = InputText(0);
    if (!path) return 0.0f;
    // The path comes from a text: it may name a FIFO or a device, and opening one of those could
    // hold the engine thread for good. Only a regular file has a size here.
    const std::string posixPath = tessark::platform::ToPosixPath(path);
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer. Checking the type on
    // the open descriptor, not the path, means the file tested is the file measured.
    const int fd = ::open(posixPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0.0f;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? (float)(uint32_t)st.st_size : 0.0f;
}

// Child 0 must be a public call, which names a group file. The completed path of that file is the
// name under which the shared float channel is looked up.
float Kox_ValueOperator::PublishedValue() {
    Zor_Channel* p = channelInternal.GetInternalChild(this, 0);
    if (!p || p->GetChannelInterfaceType() != KOX_PUBLICCALL || !engine) return 0.0f;
    const PublicCallInfo info = channelInternal.GetPublicCallInfo(p);
    // The extra byte guarantees a terminator even when the name fills the whole array.
    char groupFile[sizeof info.groupFile + 1];
    std::memcpy(groupFile, info.groupFile, sizeof info.groupFile);
    groupFile[sizeof info.groupFile] = '\0';
    FilePathFind paths;
    Zor_ChannelGroup* group = GetChannelGroup();
    if (group && group->GetChannelGroupFileName()) paths.SetSourcePath(group->GetChannelGroupFileName());
    const char* path = paths.GetCompleteFilePath(groupFile);
    Kox_FloatChannel* f = kox::UniqueChannel<Kox_FloatChannel>(engine, path);
    return f ? f->GetFloat() : 0.0f;
}

float Kox_ValueOperator::CameraDistance() {
    D3DXVECTOR3 position;
    if (!InputPosition(0, &position)) return 0.0f;
    // The camera's place is only known from a device channel.
    if (!directGraphics) return 0.0f;
    // The view matrix takes world to camera space, so the fourth row of its inverse is the
    // camera's place in the world.
    const D3DXMATRIX view = directGraphics->GetCameraMatrix();
    D3DXMATRIX camera = view;
    D3DXMatrixInverse(&camera, nullptr, &view);
    return Length(position - D3DXVECTOR3(camera._41, camera._42, camera._43));
}

// Overlapping matches count, as the search moves on by one character: "aa" in "aaaa" gives 3. An
// empty pattern matches once per character, so "abc" gives 3.
float Kox_ValueOperator::OccurrenceCount() {
    Kox_TextChannel* patternChannel = TextChild(0);
    Kox_TextChannel* textChannel = TextChild(1);
    const char* pattern = patternChannel ? patternChannel->GetText() : nullptr;
    const char* text = textChannel ? textChannel->GetText() : nullptr;
    if (!pattern || !text) {
        // No count was made: the value 0 must not pass for one when the texts come back.
        textStampsSet = false;
        return 0.0f;
    }
    const uint32_t stamps[2] = {(uint32_t)patternChannel->GetTimeStamp(),
                                (uint32_t)textChannel->GetTimeStamp()};
    // Unchanged time stamps on both channels mean the count still held in floatValue can be
    // returned without searching again.
    if (textStampsSet && stamps[0] == textStamps[0] && stamps[1] == textStamps[1]) return floatValue;
    textStamps[0] = stamps[0];
    textStamps[1] = stamps[1];
    textStampsSet = true;
    const size_t length = std::strlen(text);
    int n = 0;
    size_t offset = 0;
    while (length > 0) {
        const char* p = std::strstr(text + offset, pattern);
        if (!p) break;
        ++n;
        offset = (size_t)(p - text) + 1;
        // Stops before an empty pattern could match at the terminator and be counted once more.
        if (offset >= length) break;
    }
    return (float)n;
}

KOX_PLUGIN(Kox_ValueOperator, "ValueOperator", KOX_VALUEOPERATOR_GUID, KOX_FLOAT_CHANNEL_GUID);

