// The lightmap and the shadow-ray walk against plain reference versions of
// their rules: texels lit from whole arrays of normals, shadow rays walked
// cell by cell over every band with the byte and corner rejections and the
// exact cell test. The block-crossing walk, the vector loops and the bands
// of threads must give every texel and every hit byte for byte.
#include "texturing/lightmap.h"

#include "shared/fast_math.h"
#include "shared/grid_rect.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "terrain/terrain_ray.h"
#include "texturing/texture_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Reference shadow walk ----------------------------------------------

bool Finite(Vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Exact zero components become 0.001, so the border moves and the slopes below never divide by
// zero; a ray straight along +z gets d.x = 0.001 and stays finite when clipped against an x
// border.
Vec3 Slanted(Vec3 d)
{
    if (d.x == 0.0f) d.x = 0.001f;
    if (d.y == 0.0f) d.y = 0.001f;
    if (d.z == 0.0f) d.z = 0.001f;
    return d;
}

// valid stays false when a segment is refused; start and end are the clipped ends, and direction
// is recomputed from them.
struct Segment {
    bool valid = false;
    Vec3 start, end, direction;
};

// Clipping to the map square as the segment set-up's rules read: each end
// moved along the direction onto one border at a time, in a fixed order.
Segment ReferenceSegment(const Heightfield& field, Vec3 start, Vec3 end)
{
    Segment s;
    // Refused before Normalize, which would divide by zero when start equals end.
    if (start == end || !Finite(start) || !Finite(end) || field.empty()) return s;
    const Vec3 d = Slanted(Normalize(end - start));
    const float n = static_cast<float>(field.size());
    // Each move slides the point along d until one coordinate sits on a border, z before x and end
    // before start; end.z = -4 with d.z = 0.5 moves 8 units along d. A later move can push an
    // earlier coordinate back out, which only the square check below catches.
    if (end.z < 0.0f) end = end + d * ((0.0f - end.z) / d.z);
    if (end.x < 0.0f) end = end + d * ((0.0f - end.x) / d.x);
    if (end.z > n) end = end + d * ((n - end.z) / d.z);
    if (end.x > n) end = end + d * ((n - end.x) / d.x);
    if (start.z < 0.0f) start = start + d * ((0.0f - start.z) / d.z);
    if (start.x < 0.0f) start = start + d * ((0.0f - start.x) / d.x);
    if (start.z > n) start = start + d * ((n - start.z) / d.z);
    if (start.x > n) start = start + d * ((n - start.x) / d.x);
    // The 0.001 slack absorbs rounding left by the moves; a point farther out means the line
    // misses the square.
    auto inSquare = [&](Vec3 p) { return p.x >= -0.001f && p.x <= n + 0.001f && p.z >= -0.001f && p.z <= n + 0.001f; };
    // A non-positive dot product means clipping met or swapped the ends, so the segment has no
    // part over the map.
    if (!Finite(start) || !Finite(end) || !inSquare(start) || !inSquare(end) || !(Dot(end - start, d) > 0.0f)) return s;
    s.valid = true;
    s.start = start;
    s.end = end;
    // Recomputed from the clipped ends and slanted again, so the walk follows the clipped
    // segment's own direction.
    s.direction = Slanted(Normalize(end - start));
    return s;
}

// Every cell under the segment, band by band along the major axis; a cell
// is tested exactly unless its byte (plus 0.6) or all four corners (plus
// 0.01) lie below the segment's lowest height in the band.
bool ReferenceFirstHit(const Heightfield& field, Vec3 start, Vec3 end, Vec3& hit)
{
    const Segment s = ReferenceSegment(field, start, end);
    if (!s.valid) return false;
    const Vec3 from = s.start, d = s.direction;
    // Ties between |d.x| and |d.z| make x the major axis.
    const bool majorZ = std::fabs(d.z) > std::fabs(d.x);
    // The number of integer borders crossed along the major axis; the loop visits bands + 1 major
    // cells, so from.x 10.3 to end.x 13.7 gives 3 and cells 10 to 13.
    const int bands = majorZ ? std::abs(static_cast<int>(std::floor(s.end.z)) - static_cast<int>(std::floor(from.z)))
                             : std::abs(static_cast<int>(std::floor(s.end.x)) - static_cast<int>(std::floor(from.x)));
    // The 1e-3 slack lets a hit exactly at the clipped end count.
    const float length = Length(s.end - from) + 1e-3f;
    const float dMajor = majorZ ? d.z : d.x, dMinor = majorZ ? d.x : d.z;
    const float startMajor = majorZ ? from.z : from.x, startMinor = majorZ ? from.x : from.z;
    // a is the minor advance and w the height change per unit of major travel; both keep their
    // signs.
    const float a = dMinor / std::fabs(dMajor), w = d.y / std::fabs(dMajor);
    const float fraction = startMajor - std::floor(startMajor);
    // Major distance from the start to the band's exit border: startMajor 10.3 gives c = 0.7
    // moving up and 0.3 moving down.
    const float c = dMajor > 0.0f ? 1.0f - fraction : fraction;
    // u is the ray's height where it leaves the current band.
    float u = from.y + c * w;
    float f = startMinor - std::floor(startMinor) + c * a;
    // Mirrored for a falling minor coordinate, so f always counts up toward the next minor border
    // at 1.
    if (a < 0.0f) f = 1.0f - f;
    // A rising ray is lowest where it enters the band, at u - w; a falling one is lowest at its
    // exit, at u.
    const float climb = std::max(w, 0.0f);
    int major = static_cast<int>(std::floor(startMajor)), minor = static_cast<int>(std::floor(startMinor));
    const int cells = field.cells(), n = field.size();
    // Converts a cellMax byte to a height: 255 stands for heightScale.
    const float k = field.heightScale / 255.0f;
    // Only major steps decrement steps, so every minor cell the line passes within a band is also
    // visited.
    for (int steps = bands; steps >= 0;) {
        const int cx = majorZ ? minor : major, cz = majorZ ? major : minor;
        // Cells off the grid are skipped but the walk goes on, since clipped ends may lie on the
        // border.
        if (cx >= 0 && cz >= 0 && cx < cells && cz < cells) {
            const float low = u - climb;
            const float top = field.cellMax()[static_cast<size_t>(cz) * cells + cx] * k + 0.6f;
            const float* h = field.heights() + static_cast<size_t>(cz) * n + cx;
            // A cell whose byte bound (top) or whose four corners (above) lie wholly below the
            // band's lowest ray height is skipped without the exact test.
            const bool above = low > std::max(std::max(h[0], h[1]), std::max(h[n], h[n + 1])) + 0.01f;
            Vec3 p;
            // IntersectCell works on the whole line from `from`, so p can lie past the clipped
            // end; such a hit ends the walk with no hit, since later cells lie farther still.
            if (top >= low && !above && field.IntersectCell(cx, cz, from, d, p)) {
                if (Dot(p - from, d) > length) return false;
                hit = p;
                return true;
            }
        }
        // f above 1 means the line crossed a minor border before leaving the band: the next minor
        // cell in the same band is tested first; otherwise the walk moves one band on and raises u
        // by w.
        if (f > 1.0f) {
            f -= 1.0f;
            minor += a > 0.0f ? 1 : -1;
        } else {
            f += std::fabs(a);
            u += w;
            major += dMajor > 0.0f ? 1 : -1;
            --steps;
        }
    }
    return false;
}

// ---- Reference lighting -------------------------------------------------

uint8_t Byte(float v)
{
    // NaN and non-positive values give 0; others truncate and saturate, so 254.9 gives 254.
    if (!(v > 0.0f)) return 0;
    return v < 255.0f ? static_cast<uint8_t>(v) : 255;
}

// Interpolates over one cell split along its (1, 0)-(0, 1) diagonal; fx + fz >= 1 uses the far
// triangle, which gives a10 at (1, 0), a01 at (0, 1) and a11 at (1, 1).
float OnTriangle(float a00, float a10, float a01, float a11, float fx, float fz)
{
    if (fx + fz >= 1.0f) return a01 + (1.0f - fz) * (a10 - a11) + fx * (a11 - a01);
    return a00 + fx * (a10 - a00) + fz * (a01 - a00);
}

// Lambert values of every vertex; `outside` stands for both triangles of
// the cells beyond the edges.
std::vector<float> ReferenceLambert(const Heightfield& field, Vec3 light, Vec3 outside)
{
    const int n = field.size();
    // Scales with FastInvSqrt, an approximate inverse square root, not an exact division.
    auto unit = [](Vec3 v) { return v * FastInvSqrt(Dot(v, v)); };
    auto h = [&](int x, int z) { return field.height(x, z); };
    auto first = [&](int x, int z) {
        if (x < 0 || z < 0 || x >= n - 1 || z >= n - 1) return outside;
        // first is the triangle at corner (x, z), second the one at corner (x + 1, z + 1).
        return unit({h(x, z) - h(x + 1, z), 1.0f, h(x, z) - h(x, z + 1)});
    };
    auto second = [&](int x, int z) {
        if (x < 0 || z < 0 || x >= n - 1 || z >= n - 1) return outside;
        return unit({h(x, z + 1) - h(x + 1, z + 1), 1.0f, h(x + 1, z) - h(x + 1, z + 1)});
    };
    std::vector<float> lambert(static_cast<size_t>(n) * n);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            // The six triangles meeting at vertex (x, z) are summed unweighted; at edge vertices
            // the `outside` vector fills in for missing triangles.
            Vec3 sum = second(x - 1, z - 1) + first(x, z - 1) + second(x, z - 1) + first(x, z) + first(x - 1, z) +
                       second(x - 1, z);
            FastNormalize(sum.x, sum.y, sum.z);
            // Light from behind the surface clamps to 0.
            lambert[static_cast<size_t>(z) * n + x] = std::max(0.0f, Dot(sum, light));
        }
    }
    return lambert;
}

// Texel (tx, ty) of an S x S lightmap with C channels, shadows included.
void ReferenceTexel(const Heightfield& field, const Lightmap& lightmap, const std::vector<float>& lambert, int tx,
                    int ty, bool shadows, uint8_t* texel)
{
    const int n = field.size(), s = lightmap.layerSize(), c = lightmap.bytesPerPixel();
    const LightSettings light = lightmap.lightSettings();
    auto axis = [&](int t, float& position, int& cell, float& fraction) {
        // Texel t maps to t * n / s in double before the float cast, clamped to n - 1; with n 513
        // and s 511, texel 255 lands at 255.998. cell stops at n - 2 so v + 1 stays on the map,
        // letting fraction reach 1.
        position = std::min(static_cast<float>(static_cast<double>(t) * n / s), static_cast<float>(n - 1));
        cell = std::min(static_cast<int>(position), n - 2);
        fraction = position - static_cast<float>(cell);
    };
    float x, z, fx, fz;
    int v, w;
    axis(tx, x, v, fx);
    axis(ty, z, w, fz);
    auto L = [&](int i, int j) { return lambert[static_cast<size_t>(j) * n + i]; };
    const float value = OnTriangle(L(v, w), L(v + 1, w), L(v, w + 1), L(v + 1, w + 1), fx, fz);
    // Grey uses channel 0 of ambient and light and caps at 255 before Byte; colour clamps each
    // channel to [0, 1] first.
    if (c == 1) {
        texel[0] = Byte(std::min(255.0f, 255.0f * light.ambient[0] + 255.0f * light.light[0] * value));
    } else {
        for (int k = 0; k < 3; ++k)
            texel[k] = Byte(std::clamp(light.ambient[k] + light.light[k] * value, 0.0f, 1.0f) * 255.0f);
    }
    const float ambientLevel = 255.0f * light.ambient[0];
    // Only texels brighter than the channel-0 ambient level are tested for shadow.
    if (!shadows || !(static_cast<float>(texel[0]) > ambientLevel)) return;
    // The ray starts on the same triangle the lighting used, 0.002 above it.
    const float height = OnTriangle(field.height(v, w), field.height(v + 1, w), field.height(v, w + 1),
                                    field.height(v + 1, w + 1), fx, fz);
    const Vec3 start = {x, height + 0.002f, z};
    const Vec3 direction = {light.direction[0], light.direction[1], light.direction[2]};
    Vec3 hit;
    // The ray runs shadowDist along the light direction; no hit leaves the lit value as it is.
    if (!ReferenceFirstHit(field, start, start + direction * lightmap.shadowDist, hit)) return;
    const Vec3 toHit = start - hit;
    // Grows with the squared distance to the hit: with falloff 1, a hit at half shadowDist gives m
    // = 0.25, so near occluders darken most.
    const float m = Dot(toHit, toHit) * lightmap.shadowFalloff / (lightmap.shadowDist * lightmap.shadowDist);
    if (c == 1) {
        // Grey only darkens, through std::min, toward ambient + 2 + 255 m; colour blends the lit
        // value with ambient weighted by m.
        texel[0] = Byte(std::min(static_cast<float>(texel[0]), 255.0f * m + ambientLevel + 2.0f));
    } else {
        for (int k = 0; k < 3; ++k)
            texel[k] = Byte((texel[k] / 255.0f * m + light.ambient[k] * (1.0f - m)) * 255.0f);
    }
}

// ---- Maps ---------------------------------------------------------------

struct LitMap {
    // The lightmap gets the address of this object's own field.
    LitMap() { layers.lightmap.setHeightfield(&field); }
    Heightfield field;
    TextureLayers layers;
};

// Mount Fuji's 513 heights, 31.2 m to the unit, under a scale of 130.
bool FujiHeights(std::vector<float>& heights)
{
    // Heights are sized before the file opens, and the result reports whether every float was
    // read.
    heights.resize(513 * 513);
    FILE* file = std::fopen(GLEBORA_SHARED_DATA "/fuji_513_f32.raw", "rb");
    if (!file) return false;
    const bool read = std::fread(heights.data(), sizeof(float), heights.size(), file) == heights.size();
    std::fclose(file);
    for (float& h : heights)
        h /= 31.2f;
    return read;
}

// Diamond-square heights in [0, top] on a 513 grid.
std::vector<float> FractalHeights(float top)
{
    const int n = 513;
    std::vector<float> h(static_cast<size_t>(n) * n, 0.0f);
    // A fixed seed gives the same terrain every run.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto at = [&](int x, int z) -> float& { return h[static_cast<size_t>(z) * n + x]; };
    float amplitude = 0.5f;
    // Each level halves step and multiplies the random amplitude by 0.55; corners start at 0 and
    // no step writes them.
    for (int step = n - 1; step > 1; step /= 2, amplitude *= 0.55f) {
        const int half = step / 2;
        for (int z = half; z < n; z += step)
            for (int x = half; x < n; x += step)
                at(x, z) = 0.25f * (at(x - half, z - half) + at(x + half, z - half) + at(x - half, z + half) +
                                    at(x + half, z + half)) +
                           unit(rng) * amplitude;
        for (int z = 0; z < n; z += half) {
            // Rows on a multiple of step hold edge midpoints from x = half; the rows between hold
            // them from x = 0.
            for (int x = (z / half) % 2 == 0 ? half : 0; x < n; x += step) {
                float sum = 0.0f;
                int count = 0;
                if (x >= half) sum += at(x - half, z), ++count;
                if (x + half < n) sum += at(x + half, z), ++count;
                if (z >= half) sum += at(x, z - half), ++count;
                if (z + half < n) sum += at(x, z + half), ++count;
                // Edge points average only the two or three neighbours on the map.
                at(x, z) = sum / count + unit(rng) * amplitude;
            }
        }
    }
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    const float low = *lo, range = *hi - *lo;
    for (float& v : h)
        v = (v - low) / range * top;
    return h;
}

// A 513 map from `heights` with a 512 lightmap in 2 x 2 tiles (511 texels
// a side, enough to be lit on several threads).
void MakeMap(LitMap& map, const std::vector<float>& heights, float heightScale, bool colour)
{
    NewMapParameters params;
    params.size = 513;
    params.divisions = 1;
    params.lightMapSize = 512;
    params.colorMapSize = 4;
    params.detailMapSize = 4;
    params.colorLightmap = colour;
    // A failed ASSERT returns from MakeMap only; the test continues with that map.
    ASSERT_TRUE(map.field.Create(params));
    map.field.heightScale = heightScale;
    map.layers.setGrid(513, 1);
    map.layers.createForNewMap(LayerParameters(params));
    for (int z = 0; z < 513; ++z)
        for (int x = 0; x < 513; ++x)
            map.field.setHeight(x, z, heights[static_cast<size_t>(z) * 513 + x]);
    // Runs after every height is set, before any lighting or walk reads the field.
    map.field.UpdateRegion(0, 0, 512, 512);
    map.field.UpdateErrors(0, 0, 512, 512);
}

std::vector<uint8_t> Whole(TextureLayer& layer)
{
    // The assembled buffer holds layerSize squared texels of bytesPerPixel bytes each and goes
    // back through releaseAssembled once copied.
    uint8_t* whole = layer.assemble();
    std::vector<uint8_t> copy(whole, whole + static_cast<size_t>(layer.layerSize()) * layer.layerSize() *
                                                 layer.bytesPerPixel());
    layer.releaseAssembled(whole);
    return copy;
}

// The first texel that differs, as "(x, y) channel c: got g, want w".
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int s, int c)
{
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        // Bytes are row-major texels of c channels, so x = texel % s and y = texel / s.
        const size_t texel = i / c;
        char text[96];
        std::snprintf(text, sizeof text, "(%zu, %zu) channel %zu: got %d, want %d", texel % s, texel / s, i % c, got[i],
                      want[i]);
        return text;
    }
    // An empty string means equal, which the tests' ASSERT_EQ checks for.
    return "";
}

// Directions need not be unit length; each test normalises them.
struct Light {
    const char* name;
    float x, y, z;
};

// The default light along +z; a low sun from the west (the walk's major
// axis x, downhill); a diagonal one, so that bands take a minor step at
// almost every major step.
const Light kLights[] = {
    {"default light", 0.0f, 0.4472136f, 0.8944272f},
    {"low western sun", -0.93f, 0.3f, 0.2f},
    {"diagonal light", 0.62f, 0.5f, -0.6f},
};

struct Terrain {
    const char* name;
    bool fuji;
    float top;         // fractal heights reach this
    float heightScale; // below top, the cell bytes saturate at 255
};
// top is read only for fractal terrains; Fuji heights come from the file.
const Terrain kTerrains[] = {
    {"Mount Fuji", true, 0.0f, 130.0f},
    {"fractal above its height scale", false, 90.0f, 65.0f},
};

std::vector<float> HeightsOf(const Terrain& terrain)
{
    std::vector<float> heights;
    if (terrain.fuji) {
        // A missing file fails the test but still returns the resized vector.
        EXPECT_TRUE(FujiHeights(heights)) << "missing " GLEBORA_SHARED_DATA "/fuji_513_f32.raw";
        return heights;
    }
    return FractalHeights(terrain.top);
}

} // namespace

// For each terrain, colour mode, light and shadow setting, the whole generated lightmap must equal
// the reference texel for texel.
TEST(LightmapReference, WholeMapsEqualTheCellByCellLighting)
{
    for (const Terrain& terrain : kTerrains) {
        const std::vector<float> heights = HeightsOf(terrain);
        // Terrains whose heights did not come out at 513 by 513 are skipped.
        if (heights.size() != 513 * 513) continue;
        for (bool colour : {false, true}) {
            LitMap map;
            MakeMap(map, heights, terrain.heightScale, colour);
            Lightmap& lightmap = map.layers.lightmap;
            // Three bands, whatever the machine, so that the bands meet
            // inside tiles and rows.
            lightmap.lightingThreads = 3;
            for (const Light& light : kLights) {
                const float length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
                const float direction[3] = {light.x / length, light.y / length, light.z / length};
                lightmap.setLightSource(direction, nullptr, nullptr);
                const Vec3 d = {direction[0], direction[1], direction[2]};
                // A zero `outside` vector lets triangles beyond the map add nothing to edge
                // vertices.
                const std::vector<float> lambert = ReferenceLambert(map.field, d, {0.0f, 0.0f, 0.0f});
                for (bool shadows : {false, true}) {
                    SCOPED_TRACE(terrain.name);
                    SCOPED_TRACE(colour ? "colour" : "grey");
                    SCOPED_TRACE(light.name);
                    SCOPED_TRACE(shadows ? "shadows" : "no shadows");
                    const int s = lightmap.layerSize(), c = lightmap.bytesPerPixel();
                    std::vector<uint8_t> want(static_cast<size_t>(s) * s * c);
                    for (int ty = 0; ty < s; ++ty)
                        for (int tx = 0; tx < s; ++tx)
                            ReferenceTexel(map.field, lightmap, lambert, tx, ty, shadows,
                                           want.data() + (static_cast<size_t>(ty) * s + tx) * c);
                    // The reference reads only the field and the lightmap's settings, so it can
                    // run before generation.
                    lightmap.GenerateAll(shadows);
                    const std::vector<uint8_t> got = Whole(lightmap);
                    ASSERT_EQ(FirstDifference(got, want, s, c), "");
                }
            }
        }
    }
}

// After a flat reset, each rectangle is relit in turn; the expected image starts flat and only the
// texels inside each rectangle's range are recomputed, in the same order, so overlaps resolve
// alike.
TEST(LightmapReference, RegionsEqualTheCellByCellLighting)
{
    // Rectangles inside, across tile borders, at the map's edges and one
    // thin strip.
    const GridRect rects[] = {
        {40, 30, 140, 100}, {200, 240, 320, 300}, {0, 0, 60, 513}, {450, 480, 513, 513}, {100, 300, 400, 302}};
    for (const Terrain& terrain : kTerrains) {
        const std::vector<float> heights = HeightsOf(terrain);
        if (heights.size() != 513 * 513) continue;
        for (bool colour : {false, true}) {
            LitMap map;
            MakeMap(map, heights, terrain.heightScale, colour);
            Lightmap& lightmap = map.layers.lightmap;
            // Colour maps use the diagonal light, grey maps the default one.
            const Light& light = kLights[colour ? 2 : 0];
            const float length = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
            const float direction[3] = {light.x / length, light.y / length, light.z / length};
            lightmap.setLightSource(direction, nullptr, nullptr);
            // Cells beyond the edges count as level ground for regions.
            const std::vector<float> lambert =
                ReferenceLambert(map.field, {direction[0], direction[1], direction[2]}, {0.0f, 1.0f, 0.0f});
            const int s = lightmap.layerSize(), c = lightmap.bytesPerPixel(), n = 513;
            for (bool shadows : {false, true}) {
                SCOPED_TRACE(terrain.name);
                SCOPED_TRACE(colour ? "colour" : "grey");
                SCOPED_TRACE(shadows ? "shadows" : "no shadows");
                // Reset before every pass, so texels outside all rectangles must stay flat.
                lightmap.ResetFlat(512, c);
                std::vector<uint8_t> want = Whole(lightmap);
                for (const GridRect& rect : rects) {
                    lightmap.UpdateRegion(rect, shadows);
                    auto texel = [&](int bound) {
                        // Vertex bounds scale by s / n to texel bounds in 64-bit: with s 511, 40
                        // maps to 39 and 513 maps to s.
                        return std::min(s, static_cast<int>(static_cast<int64_t>(bound) * s / n));
                    };
                    for (int ty = texel(rect.top); ty < texel(rect.bottom); ++ty)
                        for (int tx = texel(rect.left); tx < texel(rect.right); ++tx)
                            ReferenceTexel(map.field, lightmap, lambert, tx, ty, shadows,
                                           want.data() + (static_cast<size_t>(ty) * s + tx) * c);
                }
                ASSERT_EQ(FirstDifference(Whole(lightmap), want, s, c), "");
            }
        }
    }
}

// FirstHit's hit flag and point, bit for bit, against the cell-by-cell walk:
// shadow rays from the ground, picks from high above, long segments in
// every direction, and segments that start or end beside the map.
TEST(LightmapReference, FirstHitEqualsTheCellByCellWalk)
{
    for (const Terrain& terrain : kTerrains) {
        SCOPED_TRACE(terrain.name);
        const std::vector<float> heights = HeightsOf(terrain);
        if (heights.size() != 513 * 513) continue;
        LitMap map;
        MakeMap(map, heights, terrain.heightScale, false);
        const Heightfield& field = map.field;
        TerrainRay ray(field);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> coord(-20.0f, 533.0f), unit(-1.0f, 1.0f), up(0.02f, 1.0f);
        std::uniform_real_distribution<float> length(1.0f, 400.0f);
        int hits = 0;
        // Segments cycle through three kinds: 40-unit rays rising from the ground, picks from high
        // above to points below or near the ground, and long flat ones; the coordinate range puts
        // many ends beside the map.
        for (int i = 0; i < 60000; ++i) {
            Vec3 start, end;
            if (i % 3 == 0) {
                start = {coord(rng), 0.0f, coord(rng)};
                start.y = field.GetHeight(start.x, start.z) + 0.002f;
                end = start + 40.0f * Normalize({unit(rng), up(rng), unit(rng)});
            } else if (i % 3 == 1) {
                start = {coord(rng), 150.0f * up(rng), coord(rng)};
                end = {coord(rng), 60.0f * unit(rng), coord(rng)};
            } else {
                start = {coord(rng), 140.0f * up(rng), coord(rng)};
                end = start + length(rng) * Normalize({unit(rng), 0.3f * unit(rng), unit(rng)});
            }
            // Read only when a hit is expected.
            Vec3 want = {-1.0f, -1.0f, -1.0f};
            const bool expected = ReferenceFirstHit(field, start, end, want);
            ray.SetSegment(start, end);
            ASSERT_EQ(ray.FirstHit(), expected) << "segment " << i;
            if (expected) {
                ++hits;
                // memcmp compares bit patterns, so any rounding difference in the hit point fails.
                ASSERT_EQ(std::memcmp(&ray.hitPoint, &want, sizeof want), 0) << "segment " << i;
            }
        }
        // Both outcomes are common enough to mean something.
        EXPECT_GT(hits, 10000);
        EXPECT_LT(hits, 50000);
    }
}
