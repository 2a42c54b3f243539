#include "terrain/terrain_ray.h"

#include "shared/fast_math.h"
#include "terrain/heightfield.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite(Vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The walks divide by the direction's larger horizontal component and step
// the smaller one: an exactly vertical or axis-parallel segment gets a tiny
// slant instead, as the walk was designed for.
Vec3 slanted(Vec3 d)
{
    if (d.x == 0.0f) d.x = 0.001f;
    if (d.y == 0.0f) d.y = 0.001f;
    if (d.z == 0.0f) d.z = 0.001f;
    return d;
}

struct WalkRule {
    float margin;        // added to a cell's maximum before rejecting it
    bool endOnLastMinor; // the status-bar walk ends at a minor step of its last band
};

// The four corner heights of a cell, loaded once for both of its tests.
struct CellCorners {
    float h00, h10, h01, h11;
};

inline CellCorners cornersOf(const float* heights, int n, int cx, int cz)
{
    const float* h = heights + static_cast<size_t>(cz) * n + cx;
    return {h[0], h[1], h[n], h[n + 1]};
}

// Heightfield::IntersectCell on the cell's corners: the shadow walk has
// them in registers from its own test and would otherwise load them again
// behind a call.
inline bool intersectCorners(const CellCorners& c, int cx, int cz, Vec3 origin, Vec3 direction, Vec3& out)
{
    const float h00 = c.h00;
    const float h10 = c.h10;
    const float h01 = c.h01;
    const float h11 = c.h11;
    const float fx = static_cast<float>(cx);
    const float fz = static_cast<float>(cz);
    // Both planes pass through (cx+1, h10, cz), the corner the triangles
    // share.
    const float kx = fx + 1.0f - origin.x;
    const float ky = h10 - origin.y;
    const float kz = fz - origin.z;
    // With the corners one unit apart, the edge cross products reduce to
    // (a, 1, b): lower triangle (V01 - V00) x (V10 - V00) = (h00 - h10, 1,
    // h00 - h01); upper triangle (V10 - V11) x (V01 - V11) = (h01 - h11, 1,
    // h10 - h11), the upward one. They are left unnormalised: only their
    // signs and the ratio t are used.
    auto pointOn = [&](float a, float b, Vec3& p) {
        float nd = a * direction.x + direction.y + b * direction.z;
        float nv = a * kx + ky + b * kz;
        // The ray must point into the surface and start above it.
        if (!(nd < 0.0f) || !(nv < 0.0f)) return false;
        p = origin + (nv / nd) * direction;
        if (p.x < fx) p.x += 0.0001f;
        if (p.z < fz) p.z += 0.0001f;
        return p.x >= fx && p.x < fx + 1.0f && p.z >= fz && p.z < fz + 1.0f;
    };
    Vec3 p;
    // Lower triangle (x,z), (x+1,z), (x,z+1); the diagonal belongs to it.
    if (pointOn(h00 - h10, h00 - h01, p) && (p.x - fx) + (p.z - fz) <= 1.0f) {
        out = p;
        return true;
    }
    // Upper triangle (x+1,z+1), (x+1,z), (x,z+1).
    if (pointOn(h01 - h11, h10 - h11, p) && (p.x - fx) + (p.z - fz) >= 1.0f) {
        out = p;
        return true;
    }
    return false;
}

// Whether height `low` (a lower bound of the segment within the cell) lies
// above all four corners, so the exact test can be skipped. The byte test
// before it has margins for its rounding; this one is exact up to the float
// drift of the walk's running height, which 0.01 covers.
inline bool above(const CellCorners& c, float low)
{
    float top = std::max(std::max(c.h00, c.h10), std::max(c.h01, c.h11));
    return low > top + 0.01f;
}

inline bool above(const Heightfield& field, int cx, int cz, float low)
{
    return above(cornersOf(field.heights(), field.size(), cx, cz), low);
}

// Walks the cells under the segment from `from` in direction d, band by
// band along the major axis (the larger horizontal component of d), with
// the minor axis stepped whenever its fraction passes a cell boundary.
// `steps` is the number of major boundaries to cross; hits farther than
// `length` from `from` do not count. Visit(cx, cz) runs for
// every grid cell reached and returns false to abort.
template <class Visit>
bool walkCells(const Heightfield& field, Vec3 from, Vec3 d, float length, int steps, const WalkRule& rule, Vec3& out,
               Visit&& visit)
{
    const bool majorZ = std::fabs(d.z) > std::fabs(d.x);
    const float dMajor = majorZ ? d.z : d.x;
    const float dMinor = majorZ ? d.x : d.z;
    const float startMajor = majorZ ? from.z : from.x;
    const float startMinor = majorZ ? from.x : from.z;
    const float absMajor = std::fabs(dMajor);
    const float a = dMinor / absMajor; // minor advance per major unit
    const float w = d.y / absMajor;    // height change per major unit
    const float majorFraction = startMajor - std::floor(startMajor);
    const float c = dMajor > 0.0f ? 1.0f - majorFraction : majorFraction;
    // u: the segment's height at the far boundary of the current band.
    float u = from.y + c * w;
    float f = startMinor - std::floor(startMinor) + c * a;
    if (a < 0.0f) f = 1.0f - f;
    const float g = std::fabs(a);

    const int majorSign = dMajor > 0.0f ? 1 : -1;
    const int minorSign = a > 0.0f ? 1 : -1;
    const int majorX = majorZ ? 0 : majorSign;
    const int majorZStep = majorZ ? majorSign : 0;
    const int minorX = majorZ ? minorSign : 0;
    const int minorZStep = majorZ ? 0 : minorSign;

    const unsigned cells = static_cast<unsigned>(field.cells());
    const uint8_t* cellMax = field.cellMax();
    const float k = field.heightScale / 255.0f;
    // The lowest height of the segment within a band: the far boundary when
    // descending, the near one when climbing. Testing the far boundary
    // alone would skip cells that a climbing segment passes below their top.
    const float climb = std::max(w, 0.0f);
    int cx = static_cast<int>(std::floor(from.x));
    int cz = static_cast<int>(std::floor(from.z));
    // The byte index follows the cell, valid whenever the cell is.
    const long majorPos = majorX + static_cast<long>(majorZStep) * cells;
    const long minorPos = minorX + static_cast<long>(minorZStep) * cells;
    long pos = cx + static_cast<long>(cz) * cells;
    while (steps >= 0) {
        // Cells off the grid are skipped; they are never wrapped onto the
        // neighbouring row.
        if (static_cast<unsigned>(cx) < cells && static_cast<unsigned>(cz) < cells) {
            if (!visit(cx, cz)) return false;
            float top = static_cast<float>(cellMax[pos]) * k + rule.margin;
            Vec3 p;
            if (top >= u - climb && !above(field, cx, cz, u - climb) && field.IntersectCell(cx, cz, from, d, p)) {
                // The last cell reaches past the segment's end; a hit there
                // is not on the segment, and every later cell lies farther.
                if (Dot(p - from, d) > length) return false;
                out = p;
                return true;
            }
        }
        if (f > 1.0f) {
            if (rule.endOnLastMinor && steps == 0) break;
            f -= 1.0f;
            cx += minorX;
            cz += minorZStep;
            pos += minorPos;
        } else {
            f += g;
            u += w;
            cx += majorX;
            cz += majorZStep;
            pos += majorPos;
            --steps;
        }
    }
    return false;
}

// floor of a float known to lie well within the int range, as a float:
// exactly std::floor (a whole number, -0 included, is returned as it is),
// without the library call of a plain x86-64 build.
inline float floorSmall(float x)
{
    const float t = static_cast<float>(static_cast<int>(x));
    return t > x ? t - 1.0f : (t == x ? x : t);
}

// The walk of walkCells (margin 0.6, no visitor) that crosses a block of
// cells in one step when the segment stays above the block's largest byte.
//
// Its result is the cell-by-cell walk's own: the cells are visited in the
// same order, with the same running floats, and tested with the same rules.
// A block is crossed only when it is certain that the cell-by-cell walk
// would reject every cell of it by its byte; the running floats are then no
// longer known exactly. They are needed again only where a block cannot be
// crossed, and are then brought up to date with the same additions, in the
// same order, that the cell-by-cell walk makes.
//
// Where the walk stands j bands past its last exact state is bounded
// without those additions: each addition rounds by at most half a unit in
// the last place, so the minor fraction f + j g and the height u + j w
// drift from their exact sums by a few parts in 2^22, far below the cell
// size and the byte margin.
class BlockWalk {
public:
    BlockWalk(const Heightfield& field, Vec3 from, Vec3 d, float length, int steps)
        : m_field(field), m_from(from), m_d(d), m_length(length), m_steps(steps)
    {
        m_majorZ = std::fabs(d.z) > std::fabs(d.x);
        const float dMajor = m_majorZ ? d.z : d.x;
        const float dMinor = m_majorZ ? d.x : d.z;
        const float startMajor = m_majorZ ? from.z : from.x;
        const float startMinor = m_majorZ ? from.x : from.z;
        const float absMajor = std::fabs(dMajor);
        const float a = dMinor / absMajor;
        m_w = d.y / absMajor;
        const float majorFloor = floorSmall(startMajor);
        const float minorFloor = floorSmall(startMinor);
        const float majorFraction = startMajor - majorFloor;
        const float c = dMajor > 0.0f ? 1.0f - majorFraction : majorFraction;
        m_u = from.y + c * m_w;
        m_f = startMinor - minorFloor + c * a;
        if (a < 0.0f) m_f = 1.0f - m_f;
        m_g = std::fabs(a);
        m_majorSign = dMajor > 0.0f ? 1 : -1;
        m_minorSign = a > 0.0f ? 1 : -1;
        m_climb = std::max(m_w, 0.0f);
        m_major = static_cast<int>(majorFloor);
        m_minor = static_cast<int>(minorFloor);
        m_cells = field.cells();
        m_cellMax = field.cellMax();
        m_k = field.heightScale / 255.0f;
        m_minorStride = m_majorZ ? 1 : m_cells;
        m_majorStride = m_majorZ ? m_cells : 1;

        // Allowances for the drift of the running floats over the whole
        // walk (see above), with room to spare; the height allowance also
        // covers the rounding of u - climb and of the byte's top.
        constexpr double kPart = 1.0 / (1 << 22);
        const double bands = static_cast<double>(steps) + 2.0;
        m_minorSlack = bands * kPart + 1e-9;
        const double largest = std::fabs(static_cast<double>(m_u)) + bands * std::fabs(static_cast<double>(m_w)) +
                               static_cast<double>(m_climb) + 1.0;
        m_heightSlack = bands * largest * kPart + 1e-3;
        m_exactG = m_g;
        m_exactW = m_w;
        noteExactState();
    }

    // Whether the block maxima may stand in for the bytes: a scale that is
    // not a positive finite number would reverse or void their order.
    bool usable() const
    {
        return m_k > 0.0f && std::isfinite(m_k) && m_cellMax && m_field.cellMaxBlocks().cells() == m_cells &&
               std::isfinite(m_u) && std::isfinite(m_w) && std::isfinite(m_f) && std::isfinite(m_g);
    }

    bool run(Vec3& out)
    {
        constexpr int kFineShift = CellMaxBlocks::kFineShift;
        constexpr int kCoarseShift = CellMaxBlocks::kCoarseShift;
        constexpr int kFine = 1 << kFineShift;
        constexpr int kCoarse = 1 << kCoarseShift;
        const CellMaxBlocks& blocks = m_field.cellMaxBlocks();
        int skipped = 0; // bands crossed past the exact state
        // The band's place within its blocks counted along the walk: on a
        // walk toward smaller indices the bits of ~band count upward as
        // the band's own bits count down, so one formula serves both ways.
        int along = m_majorSign > 0 ? m_major : ~m_major;
        // The segment's first block is walked cell by cell: a shadow ray
        // starts on the ground and never clears it.
        bool crossing = false, first = true;
        while (m_steps - skipped >= 0) {
            const int bandsLeft = m_steps - skipped + 1;
            // The bands up to the next block boundary along the major axis.
            const int fine = std::min(bandsLeft, kFine - (along & (kFine - 1)));
            // While blocks are being crossed, a coarse block may go at once.
            if (crossing) {
                const int coarse = std::min(bandsLeft, kCoarse - (along & (kCoarse - 1)));
                if (coarse > fine && clear(skipped, coarse, blocks.coarse(), blocks.coarseSide(), kCoarseShift)) {
                    skipped += coarse;
                    along += coarse;
                    continue;
                }
            }
            if (!first && clear(skipped, fine, blocks.fine(), blocks.fineSide(), kFineShift)) {
                skipped += fine;
                along += fine;
                crossing = true;
                continue;
            }
            crossing = first = false;
            advance(skipped);
            skipped = 0;
            if (const int found = walkBands(fine, out); found != 0) return found > 0;
            along += fine;
            noteExactState();
        }
        return false;
    }

private:
    // Bands without tests, as the cell-by-cell walk makes them.
    void advance(int bands)
    {
        float f = m_f, u = m_u;
        int minor = m_minor;
        for (int b = 0; b < bands; ++b) {
            while (f > 1.0f) {
                f -= 1.0f;
                minor += m_minorSign;
            }
            f += m_g;
            u += m_w;
        }
        m_f = f;
        m_u = u;
        m_minor = minor;
        m_major += m_majorSign * bands;
        m_steps -= bands;
    }

    // The cell-by-cell walk over `bands` bands from the exact state, with
    // its tests: 1 hit (in out), -1 the first hit lies past the segment's
    // end, 0 no hit in these bands. The running values are kept in locals
    // (and the byte's index follows the cell) so that they stay in
    // registers between the cells.
    int walkBands(int bands, Vec3& out)
    {
        float f = m_f, u = m_u;
        int major = m_major, minor = m_minor;
        const unsigned cells = static_cast<unsigned>(m_cells);
        const long majorStep = static_cast<long>(m_majorSign) * m_majorStride;
        const long minorStep = static_cast<long>(m_minorSign) * m_minorStride;
        long index = static_cast<long>(major) * m_majorStride + static_cast<long>(minor) * m_minorStride;
        int found = 0;
        int b = 0;
        for (; b < bands; ++b) {
            for (;;) {
                // Cells off the grid are never tested.
                if (static_cast<unsigned>(major) < cells && static_cast<unsigned>(minor) < cells) {
                    const float low = u - m_climb;
                    const float top = static_cast<float>(m_cellMax[index]) * m_k + kMargin;
                    if (top >= low) {
                        found = test(m_majorZ ? minor : major, m_majorZ ? major : minor, low, out);
                        if (found != 0) break;
                    }
                }
                if (!(f > 1.0f)) break;
                f -= 1.0f;
                minor += m_minorSign;
                index += minorStep;
            }
            if (found != 0) break;
            f += m_g;
            u += m_w;
            major += m_majorSign;
            index += majorStep;
        }
        m_f = f;
        m_u = u;
        m_major = major;
        m_minor = minor;
        m_steps -= b;
        return found;
    }

    // The exact test of a cell whose byte did not reject it: 1 hit (in
    // out), -1 the first hit lies past the segment's end, 0 no hit here.
    int test(int cx, int cz, float low, Vec3& out) const
    {
        // The walk tests only cells on the grid.
        const CellCorners corners = cornersOf(m_field.heights(), m_field.size(), cx, cz);
        Vec3 p;
        if (above(corners, low) || !intersectCorners(corners, cx, cz, m_from, m_d, p)) return 0;
        if (Dot(p - m_from, m_d) > m_length) return -1;
        out = p;
        return 1;
    }

    // Whether the cell-by-cell walk would reject by its byte every cell it
    // visits in bands j0 .. j0 + count - 1 past the exact state, judged by
    // the maxima of the blocks of 2^shift cells. The bands lie within one
    // block along the major axis.
    bool clear(int j0, int count, const uint8_t* blocks, int side, int shift) const
    {
        const int majorBlock = (m_major + m_majorSign * j0) >> shift;
        // Cells off the grid are never tested.
        if (static_cast<unsigned>(majorBlock) >= static_cast<unsigned>(side)) return true;
        // Minor steps taken by the end of band j lie between f + j g - 1 and
        // f + j g, give or take the drift; none before band j0 starts when
        // j0 is the exact state's own band.
        const double reach = m_exactF + j0 * m_exactG;
        const double before = reach - m_exactG - 1.0 - m_minorSlack;
        const int first = j0 > 0 && before > 0.0 ? static_cast<int>(before) : 0;
        const int last = static_cast<int>(reach + (count - 1) * m_exactG + m_minorSlack);
        int minorLo = m_minor + m_minorSign * first, minorHi = m_minor + m_minorSign * last;
        if (m_minorSign < 0) std::swap(minorLo, minorHi);
        const int blockLo = std::max(minorLo, 0) >> shift;
        const int blockHi = std::min(minorHi >> shift, side - 1);
        if (blockLo > blockHi) return true;
        // The lowest height the walk compares in these bands.
        const double low = m_exactLow + (m_w >= 0.0f ? j0 : j0 + count - 1) * m_exactW;
        const uint8_t* block = blocks + static_cast<size_t>(majorBlock) * (m_majorZ ? side : 1);
        const size_t minorStride = m_majorZ ? 1 : static_cast<size_t>(side);
        for (int b = blockLo; b <= blockHi; ++b) {
            // The walk's own top for a byte: every byte of the block lies at
            // or below its largest one, and so does its top.
            const float top = static_cast<float>(block[static_cast<size_t>(b) * minorStride]) * m_k + kMargin;
            if (!(static_cast<double>(top) < low)) return false;
        }
        return true;
    }

    // The exact state as clear() reads it, in doubles, with the height's
    // allowance already taken off.
    void noteExactState()
    {
        m_exactF = m_f;
        m_exactLow = static_cast<double>(m_u) - m_climb - m_heightSlack;
    }

    static constexpr float kMargin = 0.6f;

    const Heightfield& m_field;
    Vec3 m_from;
    Vec3 m_d;
    float m_length;
    int m_steps;
    bool m_majorZ;
    float m_w, m_u, m_f, m_g, m_climb, m_k;
    int m_majorSign, m_minorSign;
    int m_major, m_minor;
    int m_cells;
    int m_majorStride, m_minorStride;
    const uint8_t* m_cellMax;
    double m_minorSlack, m_heightSlack;
    double m_exactF, m_exactG, m_exactW, m_exactLow;
};

// |floor(b) - floor(a)| for coordinates already known to be finite and
// within a few map widths.
int bandCount(float a, float b)
{
    return std::abs(static_cast<int>(floorSmall(b)) - static_cast<int>(floorSmall(a)));
}

} // namespace

// ---- Heightfield queries ----------------------------------------------------

bool Heightfield::IntersectCell(int cx, int cz, Vec3 origin, Vec3 direction, Vec3& out) const
{
    if (cx < 0 || cz < 0 || cx >= m_cells || cz >= m_cells) return false;
    return intersectCorners(cornersOf(m_heights.get(), m_size, cx, cz), cx, cz, origin, direction, out);
}

bool Heightfield::RayHit(Vec3 from, Vec3 to, Vec3& out) const
{
    if (m_size == 0 || !finite(from) || !finite(to)) return false;
    Vec3 d = to - from;
    float lengthSquared = Dot(d, d);
    if (!(lengthSquared > 0.0f)) return false;
    d = slanted(d * FastInvSqrt(lengthSquared));
    bool majorZ = std::fabs(d.z) > std::fabs(d.x);
    // A walk that starts far outside the map would take longer to reach it
    // than any pick deserves; PickTerrain always starts inside.
    const float limit = 4.0f * static_cast<float>(m_size) + 16.0f;
    if (std::fabs(from.x) > limit || std::fabs(from.z) > limit) return false;
    // Past 2n + 2 bands the walk has left the map for good, however far
    // `to` lies.
    const float farthest = 2.0f * static_cast<float>(m_size) + 2.0f;
    float bands =
        majorZ ? std::fabs(std::floor(to.z) - std::floor(from.z)) : std::fabs(std::floor(to.x) - std::floor(from.x));
    int steps = static_cast<int>(std::min(bands, farthest));
    float length = std::sqrt(lengthSquared) + 1e-3f;
    return walkCells(*this, from, d, length, steps, WalkRule{0.2f, true}, out, [](int, int) { return true; });
}

void Heightfield::ClipToInterior(Vec3 from, Vec3& to) const
{
    if (m_size == 0) return;
    const float lo = 1.1f;
    const float hi = static_cast<float>(m_cells) - 2.0f;
    auto clip = [&](float a, float b) {
        // The fraction of the segment that keeps `to` within [lo, hi] on
        // one axis; never negative, so `to` cannot pass behind `from`.
        if (b > hi && b != a) return std::clamp((hi - a) / (b - a), 0.0f, 1.0f);
        if (b < lo && b != a) return std::clamp((lo - a) / (b - a), 0.0f, 1.0f);
        return 1.0f;
    };
    float t = clip(from.x, to.x);
    to = from + t * (to - from);
    t = clip(from.z, to.z);
    to = from + t * (to - from);
}

bool Heightfield::InsideBox(Vec3 point) const
{
    if (m_size == 0) return false;
    const float hi = static_cast<float>(m_size) - 1.001f;
    return point.x >= 0.001f && point.x <= hi && point.z >= 0.001f && point.z <= hi &&
           point.y >= static_cast<float>(m_minHeight) - 0.001f && point.y <= static_cast<float>(m_maxHeight) + 0.001f;
}

// ---- TerrainRay -------------------------------------------------------------

bool TerrainRay::SetSegment(Vec3 segmentStart, Vec3 segmentEnd)
{
    // Most segments (shadow rays, short picks) lie wholly inside the map
    // square: they need none of the clipping below, which gives them this
    // same state, float for float. Every comparison fails for NaN, which
    // goes the long way.
    const float n = static_cast<float>(m_field->size());
    const bool inside = !m_field->empty() && segmentStart.x >= 0.0f && segmentStart.x <= n && segmentStart.z >= 0.0f &&
                        segmentStart.z <= n && segmentEnd.x >= 0.0f && segmentEnd.x <= n && segmentEnd.z >= 0.0f &&
                        segmentEnd.z <= n && std::isfinite(segmentStart.y) && std::isfinite(segmentEnd.y);
    if (!inside) return setClipped(segmentStart, segmentEnd);
    const Vec3 delta = segmentEnd - segmentStart;
    const float deltaLength = Length(delta);
    if (!(deltaLength > 0.0f) || !std::isfinite(deltaLength)) return setClipped(segmentStart, segmentEnd);
    const Vec3 d = slanted(delta * (1.0f / deltaLength));
    if (!(Dot(delta, d) > 0.0f)) return setClipped(segmentStart, segmentEnd);
    hit = false;
    abort = false;
    hitPoint = {-1.0f, -1.0f, -1.0f};
    lastCell = m_field->cells() * m_field->cells() - 1;
    start = segmentStart;
    end = segmentEnd;
    direction = d;
    m_length = deltaLength + 1e-3f;
    const bool majorZ = std::fabs(d.z) > std::fabs(d.x);
    // Both ends lie in [0, n], where truncation is floor.
    const int a = static_cast<int>(majorZ ? segmentStart.z : segmentStart.x);
    const int b = static_cast<int>(majorZ ? segmentEnd.z : segmentEnd.x);
    m_steps = std::abs(b - a);
    valid = true;
    return true;
}

bool TerrainRay::setClipped(Vec3 segmentStart, Vec3 segmentEnd)
{
    valid = false;
    hit = false;
    abort = false;
    hitPoint = {-1.0f, -1.0f, -1.0f};
    const int cells = m_field->cells();
    lastCell = cells * cells - 1;
    // The level of detail's morphed heights are restored here, once they
    // exist, so that queries see the true surface.
    start = segmentStart;
    end = segmentEnd;
    direction = {0.0f, 0.0f, 0.0f};
    if (segmentStart == segmentEnd || !finite(segmentStart) || !finite(segmentEnd)) return false;
    if (m_field->empty()) return true;

    const Vec3 delta = end - start;
    const float deltaLength = Length(delta);
    Vec3 d = slanted(deltaLength > 0.0f ? delta * (1.0f / deltaLength) : delta);
    const float n = static_cast<float>(m_field->size());
    // Each clip moves one end along d onto one border, in this order.
    bool clipped = false;
    if (end.z < 0.0f) end = end + d * ((0.0f - end.z) / d.z), clipped = true;
    if (end.x < 0.0f) end = end + d * ((0.0f - end.x) / d.x), clipped = true;
    if (end.z > n) end = end + d * ((n - end.z) / d.z), clipped = true;
    if (end.x > n) end = end + d * ((n - end.x) / d.x), clipped = true;
    if (start.z < 0.0f) start = start + d * ((0.0f - start.z) / d.z), clipped = true;
    if (start.x < 0.0f) start = start + d * ((0.0f - start.x) / d.x), clipped = true;
    if (start.z > n) start = start + d * ((n - start.z) / d.z), clipped = true;
    if (start.x > n) start = start + d * ((n - start.x) / d.x), clipped = true;

    // A segment that crosses the map square ends up inside it, pointing the
    // same way; one that misses it ends up outside or reversed.
    const float eps = 0.001f;
    auto inSquare = [&](Vec3 p) { return p.x >= -eps && p.x <= n + eps && p.z >= -eps && p.z <= n + eps; };
    // Unclipped, the segment and its length are those already measured.
    const Vec3 kept = clipped ? end - start : delta;
    if (!finite(start) || !finite(end) || !inSquare(start) || !inSquare(end) || !(Dot(kept, d) > 0.0f)) {
        return true;
    }
    m_length = (clipped ? Length(kept) : deltaLength) + 1e-3f;
    direction = clipped ? slanted(Normalize(kept)) : d;
    const bool majorZ = std::fabs(direction.z) > std::fabs(direction.x);
    m_steps = majorZ ? bandCount(start.z, end.z) : bandCount(start.x, end.x);
    valid = true;
    return true;
}

bool TerrainRay::walk(bool tracing)
{
    if (!valid) return false;
    if (!tracing) {
        BlockWalk blockWalk(*m_field, start, direction, m_length, m_steps);
        if (blockWalk.usable()) {
            hit = blockWalk.run(hitPoint);
        } else {
            hit = walkCells(*m_field, start, direction, m_length, m_steps, WalkRule{0.6f, false}, hitPoint,
                            [](int, int) { return true; });
        }
        return hit;
    }
    hit = walkCells(*m_field, start, direction, m_length, m_steps, WalkRule{0.6f, false}, hitPoint,
                    [this](int cx, int cz) {
                        if (abort) return false;
                        if (visitor) visitor(*this, cx, cz, visitorContext);
                        return !abort;
                    });
    return hit;
}

bool TerrainRay::FirstHit()
{
    return walk(false);
}

bool TerrainRay::Trace()
{
    return walk(true);
}

// ---- Status-bar pick ----------------------------------------------------------

Vec3 PickTerrain(const Heightfield* field, Vec3 nearPoint, Vec3 farPoint)
{
    Vec3 out = {0.0f, 0.0f, 0.0f};
    if (!field || field->empty() || !finite(nearPoint) || !finite(farPoint)) return out;
    field->ClipToInterior(nearPoint, farPoint);
    if (!field->InsideBox(nearPoint)) {
        // A camera above the highest peak (the usual view) or beside the map
        // starts the walk where the segment enters the terrain's box; the
        // top is one unit above the whole-number maximum, which is truncated.
        const float hi = static_cast<float>(field->size()) - 1.001f;
        const float lows[3] = {0.001f, static_cast<float>(field->minHeight()) - 0.001f, 0.001f};
        const float highs[3] = {hi, static_cast<float>(field->maxHeight()) + 1.0f, hi};
        const float from[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
        const float delta[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
        float enter = 0.0f;
        float leave = 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
            if (delta[axis] == 0.0f) {
                if (from[axis] < lows[axis] || from[axis] > highs[axis]) return out;
                continue;
            }
            float t0 = (lows[axis] - from[axis]) / delta[axis];
            float t1 = (highs[axis] - from[axis]) / delta[axis];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (!(enter <= leave)) return out;
        nearPoint = nearPoint + enter * (farPoint - nearPoint);
    }
    field->RayHit(nearPoint, farPoint, out);
    return out;
}
