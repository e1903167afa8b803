// Clipping in homogeneous space against the view volume (widened to a guard band), and the
// mapping of clipped vertices to the viewport.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertex/vertex_stage.h"

namespace tessark::d3d8 {

// Turns assembled points, lines and triangles into index lists for the rasteriser, cutting those
// that cross the view volume. The Emit methods read codes_, where a bit marks a plane the vertex
// is outside of: with no bits set the original indices go straight out, and a triangle or line
// whose vertices share a bit is dropped. The rest is cut in clip space, and MapVertex appends the
// new vertices to out_, so codes_ and the draw's vertices must be complete first.
uint32_t VertexStage::MapVertex(const ClipVertex& cv) {
    out_.push_back(cv.v);
    MapPosition(cv.pos, out_.back());
    return (uint32_t)(out_.size() - 1);
}

namespace {

using ClipVertex = VertexStage::ClipVertex;

// Zero or more is inside. The distance is not normalised, but it is linear in p, so the ratio of
// two distances gives the crossing point. With gx 2, w 1 and x 3, kRight gives 2 - 3 = -1:
// outside.
float PlaneDistance(uint32_t plane, const float* p, float gx, float gy) {
    switch (plane) {
    case VertexStage::kNear: return p[2];
    case VertexStage::kFar: return p[3] - p[2];
    case VertexStage::kLeft: return p[0] + gx * p[3];
    case VertexStage::kRight: return gx * p[3] - p[0];
    case VertexStage::kBottom: return p[1] + gy * p[3];
    default: return gy * p[3] - p[1];
    }
}

void Lerp(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex* out) {
    for (int j = 0; j < 4; ++j) out->pos[j] = a.pos[j] + (b.pos[j] - a.pos[j]) * t;
    const float* fa = reinterpret_cast<const float*>(&a.v);
    const float* fb = reinterpret_cast<const float*>(&b.v);
    float* fo = reinterpret_cast<float*>(&out->v);
    constexpr size_t n = sizeof(sw::RasterVertex) / sizeof(float);
    for (size_t j = 0; j < n; ++j) fo[j] = fa[j] + (fb[j] - fa[j]) * t;
    out->code = 0;
}

}  // namespace

// Lerp walks the vertex as an array of floats. This checks the size alone: a four-byte integer
// field would pass and be blended as a float.
static_assert(sizeof(sw::RasterVertex) % sizeof(float) == 0, "RasterVertex holds floats only");

// Clips the polygon in clipA_ against every plane in `code` and emits it as a fan.
void VertexStage::ClipPolygon(uint32_t code) {
    for (uint32_t plane = 1; plane <= kTop; plane <<= 1) {
        if (!(code & plane)) continue;
        clipB_.clear();
        size_t n = clipA_.size();
        for (size_t i = 0; i < n; ++i) {
            const ClipVertex& a = clipA_[i];
            const ClipVertex& b = clipA_[(i + 1) % n];
            float da = PlaneDistance(plane, a.pos, guardX_, guardY_);
            float db = PlaneDistance(plane, b.pos, guardX_, guardY_);
            if (da >= 0) clipB_.push_back(a);
            // Exactly one end is inside, so da - db cannot be 0. With da 3 and db -1 the cut lies
            // at t = 3/4 from a.
            if ((da >= 0) != (db >= 0)) {
                ClipVertex c;
                Lerp(a, b, da / (da - db), &c);
                clipB_.push_back(c);
            }
        }
        clipA_.swap(clipB_);
        // Nothing has been appended to out_ yet, so a polygon cut away entirely leaves no stray
        // vertices.
        if (clipA_.size() < 3) return;
    }
    // A fan around the first vertex keeps the winding: five corners give 0-1-2, 0-2-3 and 0-3-4.
    uint32_t first = MapVertex(clipA_[0]);
    uint32_t prev = MapVertex(clipA_[1]);
    for (size_t i = 2; i < clipA_.size(); ++i) {
        uint32_t cur = MapVertex(clipA_[i]);
        outIndices_.push_back(first);
        outIndices_.push_back(prev);
        outIndices_.push_back(cur);
        ++outPrimitives_;
        prev = cur;
    }
}

void VertexStage::EmitTriangle(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t ca = codes_[a], cb = codes_[b], cc = codes_[c];
    if ((ca | cb | cc) == 0) {
        outIndices_.push_back(a);
        outIndices_.push_back(b);
        outIndices_.push_back(c);
        ++outPrimitives_;
        return;
    }
    // Only a plane shared by all three vertices proves the triangle invisible; vertices outside
    // different planes may still span the view.
    if (ca & cb & cc) return;
    clipA_.clear();
    clipA_.push_back(Unmapped(a));
    clipA_.push_back(Unmapped(b));
    clipA_.push_back(Unmapped(c));
    if (flat_) {
        // Every piece of a clipped triangle keeps the colours of its first vertex.
        for (int k = 1; k < 3; ++k) {
            std::memcpy(clipA_[size_t(k)].v.diffuse, clipA_[0].v.diffuse, sizeof(clipA_[0].v.diffuse));
            std::memcpy(clipA_[size_t(k)].v.specular, clipA_[0].v.specular, sizeof(clipA_[0].v.specular));
            clipA_[size_t(k)].v.fog = clipA_[0].v.fog;
        }
    }
    ClipPolygon(ca | cb | cc);
}

void VertexStage::EmitLine(uint32_t a, uint32_t b) {
    uint32_t ca = codes_[a], cb = codes_[b];
    if ((ca | cb) == 0) {
        outIndices_.push_back(a);
        outIndices_.push_back(b);
        ++outPrimitives_;
        return;
    }
    if (ca & cb) return;
    float t0 = 0, t1 = 1;
    const ClipVertex ua = Unmapped(a), ub = Unmapped(b);
    const float* pa = ua.pos;
    const float* pb = ub.pos;
    for (uint32_t plane = 1; plane <= kTop; plane <<= 1) {
        if (!((ca | cb) & plane)) continue;
        float da = PlaneDistance(plane, pa, guardX_, guardY_);
        float db = PlaneDistance(plane, pb, guardX_, guardY_);
        if (da < 0 && db < 0) return;
        // A start outside raises t0, an end outside lowers t1: da -1 and db 3 give t0 = 1/4. When
        // both ends are inside, t goes unused, even as 0/0.
        float t = da / (da - db);
        if (da < 0) t0 = std::max(t0, t);
        else if (db < 0) t1 = std::min(t1, t);
    }
    // Planes can cut from both ends until nothing is left, as when a line passes a corner of the
    // volume.
    if (t0 >= t1) return;
    ClipVertex va, vb;
    Lerp(ua, ub, t0, &va);
    Lerp(ua, ub, t1, &vb);
    outIndices_.push_back(MapVertex(va));
    outIndices_.push_back(MapVertex(vb));
    ++outPrimitives_;
}

void VertexStage::EmitPoint(uint32_t a) {
    if (codes_[a]) return;
    outIndices_.push_back(a);
    ++outPrimitives_;
}

}  // namespace tessark::d3d8
