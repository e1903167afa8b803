/*
 * Plays back a list of timed matrices as a matrix channel. Keys come in through SetMatrixFrames or
 * LoadChannel and pass to TakeKeys, which owns the array and has MatrixMotionFrames rebuild its
 * decomposed copy. GetMatrix then asks GetMotMatrix, which takes the time from a child channel or
 * the shared timer, lets CalculateMatrixNr turn it into two key indices and a fraction, and
 * returns either a blend or the nearer key. The invert flag is held by the channel and by the
 * frames, so it must be passed on whenever it changes.
 */
#include "animation/Kox_DX8_MatrixMotion.h"

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TimersChannel.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kTimeLink = 0;
constexpr int kParentLink = 1;
// Below this many keys a linear search is cheaper than bisection.
constexpr DWORD kBisectFrom = 6;

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Rows 1 to 3 normalised (a zero row stays zero), no translation.
D3DXMATRIX RotationPart(const D3DXMATRIX& m) {
    D3DXMATRIX r = Identity();
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 axis(m.m[row][0], m.m[row][1], m.m[row][2]);
        // Dividing out the length removes the scale, since the quaternion conversion needs a pure
        // rotation. The test keeps a zero row away from the normalisation.
        if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) D3DXVec3Normalize(&axis, &axis);
        r.m[row][0] = axis.x;
        r.m[row][1] = axis.y;
        r.m[row][2] = axis.z;
        r.m[row][3] = 0.0f;
    }
    return r;
}

// The scale that RotationPart removes: a row (0, 2, 0) gives length 2 here and (0, 1, 0) there.
D3DXVECTOR3 RowLengths(const D3DXMATRIX& m) {
    float length[3];
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 axis(m.m[row][0], m.m[row][1], m.m[row][2]);
        length[row] = D3DXVec3Length(&axis);
    }
    return D3DXVECTOR3(length[0], length[1], length[2]);
}

// Stored layout of a key: four bytes of time, then the sixteen matrix floats row by row. GetKey
// reads the same layout, so the two must change together.
void PutKey(const SMatrixKey2& key, unsigned char* out) {
    records::PutU32(out, key.time);
    kox_values::PutFloats(&key.matrix.m[0][0], 16, out + 4);
}

SMatrixKey2 GetKey(const unsigned char* in) {
    SMatrixKey2 key;
    key.time = records::GetU32(in);
    kox_values::GetFloats(in + 4, 16, &key.matrix.m[0][0]);
    return key;
}

}  // namespace

// Scale, rotation and position of every key, taken apart once so that a blend needs only a
// slerp and two linear steps.
class MatrixMotionFrames {
public:
    // The full matrix is kept for its translation row, which Interpolate reads from _41 to _43.
    struct Frame {
        D3DXMATRIX matrix;
        D3DXQUATERNION rotation;
        D3DXVECTOR3 scale;
    };

    // Copies what it needs, so the key array may be freed afterwards. A null array is fine with a
    // count of 0 and leaves no frames.
    void Rebuild(const SMatrixKey2* keys, DWORD count) {
        frames.clear();
        frames.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            Frame f;
            f.matrix = keys[i].matrix;
            const D3DXMATRIX rotation = RotationPart(keys[i].matrix);
            D3DXQuaternionRotationMatrix(&f.rotation, &rotation);
            f.scale = RowLengths(keys[i].matrix);
            frames.push_back(f);
        }
    }

    void SetInvertRotation(bool invert) { invertRotation = invert; }

    // Scale first, then rotation, then translation; t is not clamped.
    D3DXMATRIX Interpolate(int a, int b, float t) {
        if (frames.empty()) return Identity();
        const Frame& fa = frames[Clamp(a)];
        const Frame& fb = frames[Clamp(b)];
        const D3DXVECTOR3 pa(fa.matrix._41, fa.matrix._42, fa.matrix._43);
        const D3DXVECTOR3 pb(fb.matrix._41, fb.matrix._42, fb.matrix._43);
        const D3DXVECTOR3 position = pa + (pb - pa) * t;
        const D3DXVECTOR3 scale = fa.scale + (fb.scale - fa.scale) * t;
        D3DXQuaternionSlerp(&lastRotation, &fa.rotation, &fb.rotation, t);
        // For a unit quaternion, flipping the sign of w gives the inverse rotation: a quarter turn
        // one way becomes a quarter turn the other way.
        if (invertRotation) lastRotation.w = -lastRotation.w;

        D3DXMATRIX s = Identity();
        s._11 = scale.x;
        s._22 = scale.y;
        s._33 = scale.z;
        D3DXMATRIX r;
        D3DXMatrixRotationQuaternion(&r, &lastRotation);
        D3DXMATRIX p = Identity();
        p._41 = position.x;
        p._42 = position.y;
        p._43 = position.z;
        D3DXMATRIX result;
        // Direct3D multiplies row vectors from the left, so the leftmost matrix acts first.
        D3DXMatrixMultiply(&result, &s, &r);
        D3DXMatrixMultiply(&result, &result, &p);
        return result;
    }

private:
    // Needs at least one frame, because size() - 1 would wrap around on an empty vector;
    // Interpolate returns before that.
    size_t Clamp(int index) const {
        if (index < 0) return 0;
        return (size_t)index < frames.size() ? (size_t)index : frames.size() - 1;
    }

    std::vector<Frame> frames;
    bool invertRotation = false;
    D3DXQUATERNION lastRotation;
};

Kox_DX8_MatrixMotion::Kox_DX8_MatrixMotion()
    : keys(nullptr),
      keyCount(0),
      interpolate(false),
      invertRotation(false),
      frames(new MatrixMotionFrames),
      timers(nullptr) {
    SetChannelName("DX8 MatrixMotion");
    // Rows at positions kTimeLink and kParentLink.
    static const kox::Link links[] = {
        {"Time Value", "Value", KOX_FLOAT_CHANNEL_GUID},
        {"Parent Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    };
    static_assert(kTimeLink == 0 && kParentLink == 1);
    kox::DeclareLinks(*this, links);
    timers = kox::UniqueChannel<Kox_TimersChannel>(engine, "Unique Timers");
}

Kox_DX8_MatrixMotion::~Kox_DX8_MatrixMotion() {
    delete[] keys;
    delete frames;
}

// Takes ownership of an array made with new[], and frees the old one. A null array counts as no
// keys whatever count says.
void Kox_DX8_MatrixMotion::TakeKeys(SMatrixKey2* newKeys, DWORD count) {
    delete[] keys;
    keys = newKeys;
    keyCount = newKeys ? count : 0;
    frames->Rebuild(keys, keyCount);
}

// Copies the keys, so the caller keeps its array, which must not be the channel's own because that
// is freed first. A count of 0 or a null array just clears the animation and leaves both flags as
// they were.
void Kox_DX8_MatrixMotion::SetMatrixFrames(SMatrixKey2* newKeys, DWORD count, bool interpolateKeys,
                                           bool invert) {
    delete[] keys;
    keys = nullptr;
    keyCount = 0;
    if (count == 0 || !newKeys) return;
    SMatrixKey2* copy = new (std::nothrow) SMatrixKey2[count];
    if (!copy) {
        ReportError("MatrixMotion: no memory for the keys");
        return;
    }
    std::memcpy((void*)copy, newKeys, sizeof(SMatrixKey2) * count);
    interpolate = interpolateKeys;
    invertRotation = invert;
    TakeKeys(copy, count);
    frames->SetInvertRotation(invertRotation);
}

// Finds the first key later than the given time and the one before it; keys must be in ascending
// time order. With keys at 0, 4800 and 9600 ticks, time 30 is about 5760 ticks, giving previous 1,
// next 2 and a fraction of about 0.2. With fewer than two keys all results stay 0.
void Kox_DX8_MatrixMotion::CalculateMatrixNr(float& fraction, int& previous, int& next, float time) {
    fraction = 0.0f;
    previous = 0;
    next = 0;
    if (keyCount < 2 || !keys) return;

    // Frames of 1/25 s to ticks of 1/4800 s, in double so that a time on a key lands just
    // before it, as stored animations expect.
    double t = (double)time * (double)0.04f * 4800.0;
    // The last key's time is the loop length. The remainder is smaller than that, so some key is
    // always later than t. A negative time stays negative after fmod and holds the first key, with
    // next and previous both 0.
    const double length = (double)keys[keyCount - 1].time;
    // A loop of length 0 or a time that is not a number would give no key at all.
    if (length > 0.0 && std::isfinite(t))
        t = std::fmod(t, length);
    else
        t = 0.0;

    if (keyCount < kBisectFrom) {
        for (DWORD i = 0; i < keyCount; ++i) {
            if ((double)keys[i].time > t) {
                next = (int)i;
                previous = i == 0 ? 0 : (int)i - 1;
                break;
            }
        }
    } else {
        // The key at hi stays later than t while the range shrinks. With keys at 0, 100 to 500 and
        // t = 250, lo and hi go 0 and 5, 2 and 5, 2 and 3, and next becomes 3.
        DWORD lo = 0;
        DWORD hi = keyCount - 1;
        for (;;) {
            const DWORD d = hi - lo;
            const DWORD mid = lo + d / 2;
            if (d == 0) {
                next = (int)mid;
                break;
            }
            if (d == 1) {
                next = (double)keys[lo].time > t ? (int)lo : (int)hi;
                break;
            }
            if ((double)keys[mid].time <= t)
                lo = mid;
            else
                hi = mid;
        }
        previous = next == 0 ? 0 : next - 1;
    }

    const double span = (double)keys[next].time - (double)keys[previous].time;
    // Two keys with equal times, or previous equal to next, have a span of 0, which must not be
    // divided by.
    fraction = span <= 0.0 ? 0.0f : (float)((t - (double)keys[previous].time) / span);
}

D3DXMATRIX Kox_DX8_MatrixMotion::GetMotMatrix() {
    float time = 0.0f;
    // A linked time channel takes precedence over the shared timer; with neither, time stays 0.
    if (Kox_FloatChannel* timeChild = kox::ChannelCast<Kox_FloatChannel>(GetChild(kTimeLink)))
        time = timeChild->GetFloat();
    else if (timers)
        time = timers->GetTimer(0);

    Kox_MatrixChannel* parent = kox::ChannelCast<Kox_MatrixChannel>(GetChild(kParentLink));
    // Without keys the parent's matrix passes straight through.
    if (keyCount == 0 || !keys) return parent ? parent->GetMatrix() : Identity();

    float fraction = 0.0f;
    int previous = 0;
    int next = 0;
    CalculateMatrixNr(fraction, previous, next, time);
    if (interpolate) return frames->Interpolate(previous, next, fraction);

    // Without blending the nearer key is used; exactly halfway still gives the previous one.
    const D3DXMATRIX& key = keys[fraction <= 0.5f ? previous : next].matrix;
    if (!parent) return key;
    const D3DXMATRIX p = parent->GetMatrix();
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, &p, &key);
    return result;
}

D3DXMATRIX Kox_DX8_MatrixMotion::GetMatrix() {
    *outputMatrix = GetMotMatrix();
    return *outputMatrix;
}

void Kox_DX8_MatrixMotion::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_MATRIX_CHANNEL_GUID, list);
}

// Writes the key count in one block, then each key in a block of its own, which is the sequence
// LoadChannel reads back.
bool Kox_DX8_MatrixMotion::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char count[4];
    records::PutU32(count, keyCount);
    saver.SaveTag("MMKC");
    saver.SaveBlockSize(4);
    saver.SaveDataToFile(count, 4);
    unsigned char block[keyBlockSize];
    for (DWORD i = 0; i < keyCount; ++i) {
        PutKey(keys[i], block);
        saver.SaveBlockSize(keyBlockSize);
        saver.SaveDataToFile(block, keyBlockSize);
    }
    saver.SaveByte("MMIK", interpolate ? 1 : 0);
    saver.SaveByte("MMIQ", invertRotation ? 1 : 0);
    return true;
}

bool Kox_DX8_MatrixMotion::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    if (reader.GetInfoIfTag("MMKC")) {
        // One byte more than a block holds, so that a longer block shows as such.
        unsigned char countBytes[4 + 1];
        size_t stored = 0;
        reader.ReadNextBlock(countBytes, sizeof countBytes, &stored);
        const DWORD count = stored == 4 ? records::GetU32(countBytes) : 0;
        // The stated count is trusted only as far as the chunk holds whole key blocks.
        std::vector<SMatrixKey2> loaded;
        unsigned char block[keyBlockSize + 1];
        // The size test stops at the first short or overlong block, so keys read before it are
        // kept. Growing the vector key by key also means that a huge stated count allocates
        // nothing by itself.
        while (loaded.size() < count && reader.ReadNextBlock(block, sizeof block, &stored) &&
               stored == keyBlockSize)
            loaded.push_back(GetKey(block));
        if (stored != 4 && count == 0)
            ReportError("MatrixMotion: the key count is damaged, the animation has no keys");
        else if (loaded.size() < count)
            ReportError("MatrixMotion: fewer keys stored than counted, the rest are dropped");
        SMatrixKey2* array = nullptr;
        if (!loaded.empty()) {
            array = new (std::nothrow) SMatrixKey2[loaded.size()];
            if (array)
                std::memcpy((void*)array, loaded.data(), sizeof(SMatrixKey2) * loaded.size());
            else
                ReportError("MatrixMotion: no memory for the keys");
        }
        // When the allocation failed, array is null and TakeKeys sets the count to 0 despite the
        // size passed.
        TakeKeys(array, (DWORD)loaded.size());
    } else {
        frames->Rebuild(keys, keyCount);
    }
    reader.ReadBool("MMIK", &interpolate);
    reader.ReadBool("MMIQ", &invertRotation);
    // Needed after the flags are read, because Rebuild doesn't touch the frames' own copy of the
    // invert flag.
    frames->SetInvertRotation(invertRotation);
    return true;
}

KOX_PLUGIN(Kox_DX8_MatrixMotion, "DX8 MatrixMotion", KOX_DX8_MATRIXMOTION_GUID, KOX_MATRIX_CHANNEL_GUID, 1, 1);

