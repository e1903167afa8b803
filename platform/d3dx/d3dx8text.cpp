// D3DXCreateTextA: glyph outlines of the selected font, flattened, triangulated (ear clipping
// with holes bridged in) and extruded.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../gdi/gdi_internal.h"
#include "d3dx8.h"
#include "mesh_internal.h"

namespace {

using tessark::d3dx::ShapeVertex;

// Coordinates start as font units inside Flattener. D3DXCreateTextA then divides them by the em
// size and adds the pen position before cleaning and triangulating.
struct Pt {
    double x, y;
};
using Contour = std::vector<Pt>;

// A fraction of the em, multiplied by units_per_EM before flattening: a 2048-unit font gets a
// tolerance of 20.48 font units.
constexpr double kDefaultDeviation = 0.01;  // em units, for a deviation of 0
// Bounds the vertex count when the tolerance is tiny. The limit is reached once the bend exceeds
// 63 * 63 = 3969 tolerances.
constexpr int kMaxCurveSegments = 64;
constexpr float kSmoothCos = 0.82f;  // walls meeting at less than about 35 degrees look round
// Indices run from 0 to 65535, so the whole string must fit in this many vertices, not just one
// glyph.
constexpr size_t kMaxVertices = 0x10000;  // 16-bit indices

// Twice the signed area of triangle a, b, c: positive for a left turn, zero when collinear. (0,0),
// (1,0), (0,1) gives 1. The triangulation's convexity and containment tests rest on this sign.
double Cross(const Pt& a, const Pt& b, const Pt& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
// Signed shoelace area, positive for a counter-clockwise contour. Callers use the sign for winding
// and the magnitude for nesting, so don't take the absolute value here.
double Area(const Contour& c) {
    double a = 0;
    for (size_t i = 0, n = c.size(); i < n; ++i) a += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
    return a / 2;
}
// Even-odd test: counts the edges crossed by a horizontal ray running right from p. The winding of
// the contour doesn't matter.
bool Inside(const Contour& c, const Pt& p) {
    bool in = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        // Exactly one end must lie strictly above p. This counts a vertex on the ray once rather
        // than twice, and skips horizontal edges, which would divide by zero below.
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            in = !in;
    }
    return in;
}

// ---------------------------------------------------------------- outline flattening
struct Flattener {
    // Must be above zero, since Segments divides by it.
    double tolerance;  // font units
    // One entry per MoveTo. Add appends to the last entry, so a MoveTo has to come before any line
    // or curve.
    std::vector<Contour> contours;
    // End of the previous segment. The curve callbacks receive only control and end points and
    // take their start from here.
    Pt last{0, 0};

    static Pt P(const FT_Vector* v) { return {double(v->x), double(v->y)}; }
    // Cutting a curve into n equal parameter steps divides its distance from the chords by n
    // squared, hence the square root. A bend of 90 with a tolerance of 10 needs 3 segments,
    // leaving an error of 10.
    static int Segments(double bend, double tolerance) {
        if (bend <= tolerance) return 1;
        return std::clamp(int(std::ceil(std::sqrt(bend / tolerance))), 1, kMaxCurveSegments);
    }
    void Add(const Pt& p) {
        contours.back().push_back(p);
        last = p;
    }
    // The callbacks are static to fit FreeType's plain function pointers, and the Flattener
    // travels through the user pointer. Returning 0 lets the decomposition go on; any other value
    // would stop it.
    static int MoveTo(const FT_Vector* to, void* user) {
        auto* f = static_cast<Flattener*>(user);
        f->contours.emplace_back();
        f->Add(P(to));
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        static_cast<Flattener*>(user)->Add(P(to));
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* f = static_cast<Flattener*>(user);
        const Pt p0 = f->last, c = P(control), p1 = P(to);
        // Greatest distance between a quadratic curve and its chord. For (0,0), control (50,100),
        // (100,0) it is 200 / 4 = 50, the height of the curve's midpoint; a tolerance of 20.48
        // then gives 2 segments.
        const double bend = std::hypot(p0.x - 2 * c.x + p1.x, p0.y - 2 * c.y + p1.y) / 4;
        const int n = Segments(bend, f->tolerance);
        // Starts at 1 because the start point is already stored. The last step has t = 1 and u =
        // 0, so the curve ends on p1 without rounding drift and the next segment joins it.
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            f->Add({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
        }
        return 0;
    }
    static int CubicTo(const FT_Vector* c1v, const FT_Vector* c2v, const FT_Vector* to, void* user) {
        auto* f = static_cast<Flattener*>(user);
        const Pt p0 = f->last, c1 = P(c1v), c2 = P(c2v), p1 = P(to);
        // An upper bound for a cubic: its second derivative is at most 6 times the larger second
        // difference, and the chord error is at most an eighth of that, giving 6 / 8 = 0.75.
        const double bend = 0.75 * std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                            std::hypot(c1.x - 2 * c2.x + p1.x, c1.y - 2 * c2.y + p1.y));
        const int n = Segments(bend, f->tolerance);
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
            f->Add({a * p0.x + b * c1.x + cc * c2.x + d * p1.x, a * p0.y + b * c1.y + cc * c2.y + d * p1.y});
        }
        return 0;
    }
};

// Drops repeated and collinear points and the closing point; contours that enclose nothing go.
void Clean(std::vector<Contour>& contours) {
    std::vector<Contour> out;
    for (Contour& c : contours) {
        bool changed = true;
        // Removing a point gives its neighbours new angles, so passes repeat until one removes
        // nothing.
        while (changed && c.size() >= 3) {
            changed = false;
            for (size_t i = 0; i < c.size() && c.size() >= 3;) {
                // Neighbours wrap around, so a closing point equal to the first one is caught like
                // any other repeat.
                const Pt& a = c[(i + c.size() - 1) % c.size()];
                const Pt& b = c[i];
                const Pt& d = c[(i + 1) % c.size()];
                const bool same = a.x == b.x && a.y == b.y;
                // The cross product grows with edge length, so the threshold does too. It is also
                // zero when b equals d or the outline doubles straight back on itself, so those
                // points go as well.
                if (same || std::fabs(Cross(a, b, d)) <= 1e-9 * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + 1)) {
                    // i stays put: the following point has moved into this slot and must be tested
                    // against its new neighbour.
                    c.erase(c.begin() + ptrdiff_t(i));
                    changed = true;
                } else {
                    ++i;
                }
            }
        }
        if (c.size() >= 3 && std::fabs(Area(c)) > 1e-9) out.push_back(std::move(c));
    }
    contours = std::move(out);
}

// ---------------------------------------------------------------- triangulation
// Indices into `points`; a polygon is counter-clockwise (solid on its left).
struct Polygon {
    // Borrowed, not owned: the point array must outlive the polygon. Only the ring changes during
    // bridging and clipping.
    const std::vector<Pt>* points;
    // After a bridge is added, the same index can appear twice here, once for each side of the
    // bridge.
    std::vector<DWORD> ring;
    const Pt& At(size_t i) const { return (*points)[ring[i]]; }
};

bool SamePt(const Pt& a, const Pt& b) { return a.x == b.x && a.y == b.y; }

// Joins a clockwise hole into the polygon through a bridge from the hole's rightmost vertex
// to a vertex of the polygon it can see.
bool Bridge(Polygon& poly, const std::vector<DWORD>& hole, const std::vector<Pt>& pts) {
    // From the rightmost vertex a ray to the right leaves the hole at once, so what it meets
    // belongs to the surrounding polygon.
    size_t mi = 0;
    for (size_t i = 1; i < hole.size(); ++i)
        if (pts[hole[i]].x > pts[hole[mi]].x) mi = i;
    const Pt m = pts[hole[mi]];
    double bestX = INFINITY;
    size_t edge = SIZE_MAX;
    const size_t n = poly.ring.size();
    // Finds the nearest edge crossed by the ray from m. Edges that don't straddle its height are
    // skipped, which also keeps the division below away from horizontal ones.
    for (size_t i = 0; i < n; ++i) {
        const Pt &a = poly.At(i), &b = poly.At((i + 1) % n);
        if ((a.y > m.y) == (b.y > m.y)) continue;
        const double x = a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x >= m.x && x < bestX) {
            bestX = x;
            edge = i;
        }
    }
    // No edge lies to the right of m, so there is nothing to bridge to and the polygon stays as it
    // was.
    if (edge == SIZE_MAX) return false;
    const Pt i0 = {bestX, m.y};
    // The end of the hit edge lying further right is the first candidate. It is visible from m
    // unless a reflex vertex gets in the way.
    size_t p = poly.At(edge).x > poly.At((edge + 1) % n).x ? edge : (edge + 1) % n;
    // A reflex vertex inside the triangle m, i0, p would hide p: take the one nearest in angle.
    const Pt pp = poly.At(p);
    // Starts at infinity so that the first blocking vertex replaces p. The triangle is still
    // tested with the saved pp, because p changes during the loop.
    double bestTan = INFINITY;
    for (size_t i = 0; i < n; ++i) {
        if (i == p) continue;
        const Pt& r = poly.At(i);
        const Pt &prev = poly.At((i + n - 1) % n), &next = poly.At((i + 1) % n);
        if (Cross(prev, r, next) >= 0) continue;  // convex
        const double d1 = Cross(m, i0, r), d2 = Cross(i0, pp, r), d3 = Cross(pp, m, r);
        // The triangle's winding depends on whether pp lies above or below the ray, so either sign
        // is accepted as long as they agree. Points on its border count as inside.
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        if (neg && pos) continue;
        if (r.x <= m.x) continue;
        const double tan = std::fabs(r.y - m.y) / (r.x - m.x);
        if (tan < bestTan) {
            bestTan = tan;
            p = i;
        }
    }
    // The ring runs up to p, once around the hole from its rightmost vertex back to it, then from
    // p again. A 4-point ring with p = 1 and a 3-point hole becomes 0, 1, h0, h1, h2, h0, 1, 2, 3.
    // The clockwise hole keeps the solid on the left throughout.
    std::vector<DWORD> joined;
    joined.reserve(n + hole.size() + 2);
    joined.insert(joined.end(), poly.ring.begin(), poly.ring.begin() + ptrdiff_t(p) + 1);
    for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(mi + k) % hole.size()]);
    joined.push_back(poly.ring[p]);
    joined.insert(joined.end(), poly.ring.begin() + ptrdiff_t(p) + 1, poly.ring.end());
    poly.ring = std::move(joined);
    return true;
}

// Ear clipping of a counter-clockwise polygon; triangles come out counter-clockwise.
void EarClip(Polygon poly, std::vector<DWORD>& tris) {
    // An alias of the polygon's ring, so each erase below is seen by poly.At. The polygon is a
    // by-value copy and is used up here.
    std::vector<DWORD>& r = poly.ring;
    // A backstop on the number of rounds. Each round removes one vertex or returns.
    size_t guard = r.size() * r.size() + 16;
    size_t i = 0;
    while (r.size() > 3 && guard-- > 0) {
        const size_t n = r.size();
        bool clipped = false;
        for (size_t tries = 0; tries < n && !clipped; ++tries, i = (i + 1) % n) {
            const size_t a = (i + n - 1) % n, c = (i + 1) % n;
            const Pt &pa = poly.At(a), &pb = poly.At(i), &pc = poly.At(c);
            // A reflex or flat corner can't be an ear.
            if (Cross(pa, pb, pc) <= 0) continue;
            bool empty = true;
            for (size_t k = 0; k < n && empty; ++k) {
                if (k == a || k == i || k == c) continue;
                const Pt& q = poly.At(k);
                // Bridge ends occur twice in the ring. Without this skip, the twin of a corner
                // would count as lying inside and block the ears along every bridge.
                if (SamePt(q, pa) || SamePt(q, pb) || SamePt(q, pc)) continue;
                // Points on the ear's border block it too, so a clipped triangle doesn't run its
                // edge through another vertex.
                if (Cross(pa, pb, q) >= 0 && Cross(pb, pc, q) >= 0 && Cross(pc, pa, q) >= 0) empty = false;
            }
            if (!empty) continue;
            tris.insert(tris.end(), {r[a], r[i], r[c]});
            r.erase(r.begin() + ptrdiff_t(i));
            clipped = true;
            if (i >= r.size()) i = 0;
        }
        if (clipped) continue;
        // No clean ear (a degenerate outline): drop a flat vertex, else clip a convex one anyway.
        size_t pick = SIZE_MAX;
        for (size_t k = 0; k < n && pick == SIZE_MAX; ++k)
            if (Cross(poly.At((k + n - 1) % n), poly.At(k), poly.At((k + 1) % n)) == 0) pick = k;
        // A flat vertex covers no area, so it can go without a triangle.
        if (pick != SIZE_MAX) {
            r.erase(r.begin() + ptrdiff_t(pick));
            continue;
        }
        for (size_t k = 0; k < n && pick == SIZE_MAX; ++k)
            if (Cross(poly.At((k + n - 1) % n), poly.At(k), poly.At((k + 1) % n)) > 0) pick = k;
        // No convex corner is left either: stop and keep the triangles found so far.
        if (pick == SIZE_MAX) return;
        tris.insert(tris.end(), {r[(pick + n - 1) % n], r[pick], r[(pick + 1) % n]});
        r.erase(r.begin() + ptrdiff_t(pick));
        i = 0;
    }
    // The last three vertices are emitted only if they turn left, so a flat or reversed remainder
    // adds nothing.
    if (r.size() == 3 && Cross(poly.At(0), poly.At(1), poly.At(2)) > 0) tris.insert(tris.end(), {r[0], r[1], r[2]});
}

// Triangles (counter-clockwise) covering the solid part of the contours, as indices into
// the concatenation of all contour points.
std::vector<DWORD> Triangulate(std::vector<Contour>& contours, const std::vector<Pt>& pts,
                               const std::vector<DWORD>& first) {
    const size_t count = contours.size();
    // Nesting depth: even depth is solid, odd a hole in the smallest contour around it.
    std::vector<int> depth(count, 0);
    // The smallest contour containing this one, or -1 for none. An island inside a hole has depth
    // 2 and is triangulated as a solid of its own, while the hole around it has depth 1 and
    // belongs to the outer contour.
    std::vector<int> parent(count, -1);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j) {
            // One point stands for the whole contour, which holds as long as contours don't cross
            // each other.
            if (i == j || !Inside(contours[j], contours[i][0])) continue;
            ++depth[i];
            if (parent[i] < 0 || std::fabs(Area(contours[j])) < std::fabs(Area(contours[size_t(parent[i])])))
                parent[i] = int(j);
        }
    // Font formats differ in which way outer contours run, so winding is set here from the nesting
    // depth. Only the indices are reversed; the numbering must match the order in which the caller
    // concatenated the points.
    auto ringOf = [&](size_t c, bool ccw) {
        std::vector<DWORD> ring(contours[c].size());
        for (size_t k = 0; k < ring.size(); ++k) ring[k] = first[c] + DWORD(k);
        if ((Area(contours[c]) > 0) != ccw) std::reverse(ring.begin(), ring.end());
        return ring;
    };
    std::vector<DWORD> tris;
    for (size_t o = 0; o < count; ++o) {
        if (depth[o] % 2) continue;
        Polygon poly{&pts, ringOf(o, true)};
        std::vector<std::vector<DWORD>> holes;
        for (size_t h = 0; h < count; ++h)
            if (depth[h] % 2 && parent[h] == int(o)) holes.push_back(ringOf(h, false));
        // Rightmost holes go first. The ray from a later hole may then hit a hole already merged
        // into the ring and bridge to that.
        std::sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) {
            auto maxX = [&](const std::vector<DWORD>& ring) {
                double x = -INFINITY;
                for (DWORD v : ring) x = std::max(x, pts[v].x);
                return x;
            };
            return maxX(a) > maxX(b);
        });
        for (const auto& hole : holes) Bridge(poly, hole, pts);
        EarClip(std::move(poly), tris);
    }
    return tris;
}

}  // namespace

HRESULT D3DXCreateTextA(LPDIRECT3DDEVICE8 device, HDC dc, LPCSTR text, FLOAT deviation, FLOAT extrusion,
                        LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency, GLYPHMETRICSFLOAT* glyphMetrics) {
    // Outputs are cleared before the arguments are checked, so a failed call leaves null rather
    // than a stale pointer.
    if (mesh) *mesh = nullptr;
    if (adjacency) *adjacency = nullptr;
    // Written as !(x >= 0) so that NaN is refused along with negative values.
    if (!device || !dc || !text || !mesh || !(deviation >= 0) || !(extrusion >= 0)) return D3DERR_INVALIDCALL;
    const double tolerance = deviation > 0 ? deviation : kDefaultDeviation;

    std::vector<ShapeVertex> vertices;
    std::vector<DWORD> indices;
    bool failed = false;
    const bool found = tessark::gdi::WithSelectedFace(dc, [&](const tessark::gdi::SelectedFace& sf) {
        FT_Face face = sf.face;
        // A face without an em size would otherwise cause a division by zero.
        const double units = face->units_per_EM ? double(face->units_per_EM) : 2048.0;
        double pen = 0;
        const size_t length = std::strlen(text);
        // One byte is one character. The same index addresses glyphMetrics, so that array needs an
        // entry for each byte of the text.
        for (size_t ci = 0; ci < length && !failed; ++ci) {
            const FT_UInt glyph = FT_Get_Char_Index(face, tessark::gdi::AnsiCodePoint(uint8_t(text[ci])));
            // Unscaled, unhinted outlines arrive in font units, which is what the division by
            // units below relies on.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                // A glyph without a usable outline gets empty metrics at the current pen position
                // and doesn't move the pen.
                if (glyphMetrics) glyphMetrics[ci] = GLYPHMETRICSFLOAT{0, 0, {float(pen), 0}, 0, 0};
                continue;
            }
            FT_Outline& outline = face->glyph->outline;
            if (sf.slantOutline) {
                // A 16.16 fixed-point shear: 0x366A / 0x10000 is about 0.213, so a point 1000
                // units up moves 213 to the right. Slanting and emboldening come before flattening
                // and measuring so that both see the final outline.
                FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&outline, &shear);
            }
            if (sf.emboldenOutline) FT_Outline_Embolden(&outline, FT_Pos(units / 24));
            // Emboldening widens the glyph, so the pen has to move further by the same strength,
            // about 85 units for an em of 2048.
            const double advance = double(face->glyph->metrics.horiAdvance) + (sf.emboldenOutline ? units / 24 : 0);

            Flattener flat{tolerance * units, {}, {0, 0}};
            FT_Outline_Funcs funcs = {&Flattener::MoveTo, &Flattener::LineTo, &Flattener::ConicTo,
                                      &Flattener::CubicTo, 0, 0};
            FT_Outline_Decompose(&outline, &funcs, &flat);
            for (Contour& c : flat.contours)
                for (Pt& p : c) p = {p.x / units + pen, p.y / units};
            // Runs after the scaling because its thresholds are meant for em-sized coordinates.
            Clean(flat.contours);

            // Filled before the pen moves, since the origin needs this glyph's own start. The box
            // encloses the curve control points, so it can be larger than the visible shape.
            if (glyphMetrics) {
                FT_BBox box;
                FT_Outline_Get_CBox(&outline, &box);
                const bool blank = outline.n_points == 0;
                glyphMetrics[ci] = GLYPHMETRICSFLOAT{
                    blank ? 0.0f : float((box.xMax - box.xMin) / units), blank ? 0.0f : float((box.yMax - box.yMin) / units),
                    {float(pen + (blank ? 0 : box.xMin / units)), blank ? 0.0f : float(box.yMax / units)},
                    float(advance / units), 0.0f};
            }
            // Comes before the check for empty outlines, so that a space still moves the pen.
            pen += advance / units;

            std::vector<Pt> pts;
            // Index in pts of each contour's first point, by which Triangulate turns contour
            // positions into point indices.
            std::vector<DWORD> first;
            for (const Contour& c : flat.contours) {
                first.push_back(DWORD(pts.size()));
                pts.insert(pts.end(), c.begin(), c.end());
            }
            if (pts.empty()) continue;
            // Budgets six vertices per point: one on each cap and four for the wall starting
            // there. The return leaves only the lambda, so the flag carries the failure out and
            // also ends the character loop.
            if (vertices.size() + pts.size() * 6 > kMaxVertices) {
                failed = true;
                return;
            }
            const std::vector<DWORD> tris = Triangulate(flat.contours, pts, first);
            const float back = -extrusion;
            // Caps: z = 0 faces +z, z = -extrusion faces -z (clockwise seen from its side).
            const DWORD front = DWORD(vertices.size());
            // Both caps keep the order of pts, so a triangle index plus front or rear addresses
            // the right vertex.
            for (const Pt& p : pts) vertices.push_back({{float(p.x), float(p.y), 0}, {0, 0, 1}});
            const DWORD rear = DWORD(vertices.size());
            for (const Pt& p : pts) vertices.push_back({{float(p.x), float(p.y), back}, {0, 0, -1}});
            for (size_t t = 0; t < tris.size(); t += 3) {
                // Seen from +z in Direct3D's left-handed space the x axis is mirrored, so
                // counter-clockwise triangles appear clockwise there. The rear cap swaps two
                // indices to get the same from its own side.
                indices.insert(indices.end(), {front + tris[t], front + tris[t + 1], front + tris[t + 2]});
                indices.insert(indices.end(), {rear + tris[t], rear + tris[t + 2], rear + tris[t + 1]});
            }
            // Walls along the caps' boundary (bridges cancel out), solid on the left of each
            // edge, so the normal points to its right.
            std::vector<std::pair<DWORD, DWORD>> boundary;
            {
                // Directed edges of the cap triangles that no other triangle uses in reverse.
                std::vector<std::pair<DWORD, DWORD>> edges;
                for (size_t t = 0; t < tris.size(); t += 3)
                    for (int e = 0; e < 3; ++e) edges.push_back({tris[t + size_t(e)], tris[t + size_t((e + 1) % 3)]});
                std::vector<std::pair<DWORD, DWORD>> sorted = edges;
                std::sort(sorted.begin(), sorted.end());
                for (const auto& e : edges) {
                    if (e.first == e.second) continue;
                    // Neighbouring triangles run along a shared edge in opposite directions. A
                    // square cut into 0, 1, 2 and 0, 2, 3 holds both 2-0 and 0-2, which cancel,
                    // leaving the four sides.
                    if (std::binary_search(sorted.begin(), sorted.end(), std::make_pair(e.second, e.first))) continue;
                    boundary.push_back(e);
                }
            }
            // Edge normals, and each edge's neighbours along the outline: walls of a curve get
            // normals shared at their joints, corners keep theirs.
            const size_t edgeCount = boundary.size();
            std::vector<D3DXVECTOR3> edgeNormal(edgeCount);
            // For each outline point, the wall that leaves it and the wall that arrives there;
            // SIZE_MAX means none.
            std::vector<size_t> startsAt(pts.size(), SIZE_MAX), endsAt(pts.size(), SIZE_MAX);
            for (size_t e = 0; e < edgeCount; ++e) {
                const Pt &a = pts[boundary[e].first], &b = pts[boundary[e].second];
                const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                // The direction turned a quarter to the right: an edge along +x gets (0, -1), away
                // from the solid above it.
                edgeNormal[e] = len > 0 ? D3DXVECTOR3(float(dy / len), float(-dx / len), 0) : D3DXVECTOR3();
                startsAt[boundary[e].first] = e;
                endsAt[boundary[e].second] = e;
            }
            auto joint = [&](size_t e, size_t other) {
                const D3DXVECTOR3& n = edgeNormal[e];
                if (other == SIZE_MAX) return n;
                const D3DXVECTOR3& m = edgeNormal[other];
                // For unit normals the dot product is the cosine of the angle between them. A
                // square corner gives 0 and stays sharp; a 10 degree bend gives about 0.98 and is
                // averaged.
                if (n.x * m.x + n.y * m.y < kSmoothCos) return n;
                D3DXVECTOR3 sum = n + m;
                const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y);
                return len > 0 ? sum / len : n;
            };
            for (size_t e = 0; e < edgeCount; ++e) {
                const auto [ia, ib] = boundary[e];
                if (edgeNormal[e].x == 0 && edgeNormal[e].y == 0) continue;
                const Pt &a = pts[ia], &b = pts[ib];
                // Point a is shared with the wall ending there, b with the wall starting there.
                // Both walls average the same pair of normals, so shading runs on across the
                // joint.
                const D3DXVECTOR3 na = joint(e, endsAt[ia]), nb = joint(e, startsAt[ib]);
                const DWORD base = DWORD(vertices.size());
                // Walls get their own four vertices because the caps at the same positions carry
                // normals along z.
                vertices.push_back({{float(a.x), float(a.y), 0}, na});
                vertices.push_back({{float(b.x), float(b.y), 0}, nb});
                vertices.push_back({{float(b.x), float(b.y), back}, nb});
                vertices.push_back({{float(a.x), float(a.y), back}, na});
                // Seen from outside (the right of a -> b), a, b, back b, back a run clockwise.
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
            }
        }
    });
    if (!found) return D3DERR_INVALIDCALL;
    if (failed) return D3DERR_INVALIDCALL;
    // Text made up only of blanks has no geometry and counts as a failure.
    if (indices.empty()) return D3DERR_INVALIDCALL;
    return tessark::d3dx::BuildMesh(device, vertices, indices, mesh, adjacency);
}
