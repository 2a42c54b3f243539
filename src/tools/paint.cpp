/*
 * Paints detail weights and colour into the tiled texture layers that lie over a heightfield. Each
 * painter first derives the slope bands and checks the point, the radius and the layer format. It
 * then builds a Walk from the layer's tile geometry and resets the shared BorderMarks. WalkBrush
 * visits every brush pixel of every overlapped tile and calls the painter's per-pixel lambda,
 * which weighs height and slope through ConstraintFactor. Neighbouring tiles duplicate their
 * border pixels, so EqualiseBorders afterwards makes each pair equal, and UploadChanged sends each
 * touched or changed tile to the GPU once. A process-wide noise table, refillable by initNoise,
 * varies the painted amount per pixel.
 */
#include "tools/paint.h"

#include "image/image.h"
#include "shared/grid_rect.h"
#include "terrain/heightfield.h"
#include "texturing/texture_layers.h"
#include "tools/brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A fixed sequence until initNoise runs, so painting never depends on
// whether start-up got that far.
struct NoiseTable {
    // Entries run from 0 to 0.999 in steps of 0.001, the same range initNoise fills.
    NoiseTable()
    {
        uint32_t state = 1;
        for (float& entry : entries) {
            state = state * 1103515245u + 12345u;
            entry = static_cast<float>((state >> 16) % 1000) * 0.001f;
        }
    }
    float entries[kPaintNoiseEntries];
};

NoiseTable& Noise()
{
    // Built on first use and shared by every painter and by initNoise.
    static NoiseTable table;
    return table;
}

// Tile geometry of one painted layer over the heightfield.
struct Walk {
    int n = 0;     // heightfield samples per side
    int tiles = 0; // D, tiles per side
    int size = 0;  // T, pixels per tile side
    int patch = 0; // P, heightfield cells per tile side
    float cellsPerPixel = 0.0f;
    float pixelsPerCell = 0.0f;
};

bool MakeWalk(const TextureLayer& layer, const Heightfield& field, Walk& walk)
{
    if (!layer.hasTiles() || field.empty()) return false;
    walk.n = field.size();
    walk.tiles = layer.tilesPerSide();
    walk.size = layer.tileSize();
    // Integer division. For example n 257 with 16 tiles gives patch 16; with 64-pixel tiles that
    // is 0.25 cells per pixel and 4 pixels per cell.
    walk.patch = (walk.n - 1) / walk.tiles;
    // Rejects more tiles than cells, and tiles too small to have distinct first and last pixels.
    if (walk.patch < 1 || walk.size < 2) return false;
    walk.cellsPerPixel = static_cast<float>(walk.patch) / static_cast<float>(walk.size);
    walk.pixelsPerCell = static_cast<float>(walk.size) / static_cast<float>(walk.patch);
    return true;
}

// Which shared border pixels a painter changed, per tile and side, so that
// the copy in the neighbouring tile can be made equal afterwards.
class BorderMarks {
public:
    enum Side { Left, Right, Top, Bottom };

    void reset(int tileCount, int size)
    {
        m_size = static_cast<size_t>(size);
        // Four sides per tile, each holding one mark per pixel along it.
        m_marks.assign(static_cast<size_t>(tileCount) * 4 * m_size, 0);
        m_touched.assign(static_cast<size_t>(tileCount), 0);
        m_dirty.assign(static_cast<size_t>(tileCount), 0);
    }
    // Tile t's side s starts at block t x 4 + s; each block is m_size bytes long.
    uint8_t* side(int tile, Side which) { return m_marks.data() + (static_cast<size_t>(tile) * 4 + which) * m_size; }
    // A corner pixel is marked on both of its sides, which lets EqualiseBorders carry corners from
    // the horizontal pass into the vertical one.
    void mark(int tile, int u, int v)
    {
        const int last = static_cast<int>(m_size) - 1;
        if (u == 0) side(tile, Left)[v] = 1;
        if (u == last) side(tile, Right)[v] = 1;
        if (v == 0) side(tile, Top)[u] = 1;
        if (v == last) side(tile, Bottom)[u] = 1;
    }
    std::vector<uint8_t>& touched() { return m_touched; }
    std::vector<uint8_t>& dirty() { return m_dirty; }

private:
    size_t m_size = 0;
    std::vector<uint8_t> m_marks;
    std::vector<uint8_t> m_touched;
    std::vector<uint8_t> m_dirty;
};

BorderMarks& Marks()
{
    // One instance is reused by every paint call; each painter resets it before its walk.
    static BorderMarks marks;
    return marks;
}

// The constraint factor c of a pixel sampled at (x, z), and for the detail
// painters the cap on the painted weight. False when c is 0: the pixel is
// not painted at all.
struct Constraint {
    bool detail;       // keep the cap
    bool squareHeight; // the colour painters square the height factor
};

// Example for the height test: range 10 and distance 4 give c = 0.6, which the colour painters
// square to 0.36. For detail with softness 0.5 and capBase 255 the cap is ceil(0.8 x 255) = 204. A
// NaN or out-of-range distance fails the comparison and paints nothing.
inline bool ConstraintFactor(const Heightfield& field, const BrushSettings& settings, Constraint kind, float capBase,
                             float x, float z, float sPrime, float& c, float& cap)
{
    c = 1.0f;
    cap = capBase;
    if (settings.heightEnabled) {
        float distance = std::fabs(settings.height - field.GetHeight(x, z));
        if (!(distance < settings.heightRange)) return false;
        c = 1.0f - distance / settings.heightRange;
        if (kind.squareHeight) c *= c;
        if (kind.detail) cap = std::ceil((c * settings.softness + (1.0f - settings.softness)) * capBase);
    }
    if (settings.slopeEnabled) {
        const float g = field.GetSlope(x, z);
        const float width = settings.slopeWidth;
        float distance = -1.0f;
        // Strictly inside the first band the pixel is painted with c and cap from the height step,
        // untouched by slope.
        if (settings.band1Min < g && g < settings.band1Max) {
            return true;
        }
        // Outside a band, a slope within slopeWidth of an edge fades in. Band 25..50, width 25,
        // slope 60: hi1 is 10, so c is multiplied by 0.6.
        const float lo1 = std::fabs(settings.band1Min - g);
        const float hi1 = std::fabs(settings.band1Max - g);
        if (lo1 < width) {
            distance = lo1;
        } else if (hi1 < width) {
            distance = hi1;
        } else {
            // -1 marks "no second band", as deriveSlopeBands leaves it.
            if (settings.band2Min == -1.0f) return false;
            if (settings.band2Min < g && g < settings.band2Max) return true;
            const float lo2 = std::fabs(settings.band2Min - g);
            const float hi2 = std::fabs(settings.band2Max - g);
            if (lo2 < width) {
                distance = lo2;
            } else if (hi2 < width) {
                distance = hi2;
            } else {
                return false;
            }
        }
        c = (1.0f - distance / width) * c;
        if (kind.detail) cap = std::ceil((c * settings.softness + (1.0f - sPrime)) * capBase);
    }
    // False also when the fades leave c at 0.
    return c > 0.0f;
}

// The pixel walk shared by every painter. Calls
//   paint(tile, u, v, falloff, sampleX, sampleZ, sPrime) -> bool changed
// for every pixel of every touched tile within the brush, tile rows outer.
// Marks the touched tiles and the changed border pixels.
template <class Paint>
void WalkBrush(const Walk& walk, Vec3 p, float radius, float softness, BorderMarks& marks, Paint&& paint)
{
    const int T = walk.size;
    const int P = walk.patch;
    const GridRect rect = brushRect(p, radius);
    const float r2 = radius * radius;
    const float halfPixel = walk.cellsPerPixel * 0.5f;
    for (int i = 0; i < walk.tiles; ++i) {
        for (int j = 0; j < walk.tiles; ++j) {
            const int cx = j * P, cz = i * P;
            // The tile covers cells cx..cx+P; only its overlap with the brush square is walked.
            const int L = std::max(rect.left, cx), R = std::min(rect.right, cx + P);
            const int top = std::max(rect.top, cz), B = std::min(rect.bottom, cz + P);
            // Tiles with no overlap are skipped and stay untouched.
            if (L >= R || top >= B) continue;
            const int tile = i * walk.tiles + j;
            // (L - cx) x T / P in integers: exact, where a float product
            // could land just below a whole pixel.
            int c0 = static_cast<int>(static_cast<int64_t>(L - cx) * T / P);
            int c1 = static_cast<int>(static_cast<int64_t>(R - cx) * T / P);
            int r0 = static_cast<int>(static_cast<int64_t>(top - cz) * T / P);
            int r1 = static_cast<int>(static_cast<int64_t>(B - cz) * T / P);
            float tileR2 = r2;
            float sPrime = softness;
            // Taken only when the brush is no wider than a pixel and its centre lies in this
            // tile's overlap.
            if (radius <= walk.cellsPerPixel && L <= p.x && p.x <= R && top <= p.z && p.z <= B) {
                // A brush smaller than a pixel paints the pixel under its
                // centre at full weight. On the tile's right or bottom edge
                // that is the shared last pixel, not one past it.
                c0 = std::min(static_cast<int>(walk.pixelsPerCell * (p.x - static_cast<float>(cx))), T - 1);
                r0 = std::min(static_cast<int>(walk.pixelsPerCell * (p.z - static_cast<float>(cz))), T - 1);
                c1 = c0 + 1;
                r1 = r0 + 1;
                // tileR2 100 lets that one pixel pass the distance test. With sPrime 0, falloff no
                // longer depends on distance.
                tileR2 = 100.0f;
                sPrime = 0.0f;
            }
            // Keeps the walk inside the tile's T pixels per side.
            c1 = std::min(c1, T);
            r1 = std::min(r1, T);
            // Touched means uploaded, even if no pixel of the tile changed.
            marks.touched()[static_cast<size_t>(tile)] = 1;
            for (int v = r0; v < r1; ++v) {
                // Sample positions count from the clipped overlap edge, one pixel's worth of cells
                // per step.
                const float gz = static_cast<float>(top) + static_cast<float>(v - r0) * walk.cellsPerPixel;
                const float dz = p.z - gz;
                for (int u = c0; u < c1; ++u) {
                    const float gx = static_cast<float>(L) + static_cast<float>(u - c0) * walk.cellsPerPixel;
                    const float dx = p.x - gx;
                    const float d2 = dz * dz + dx * dx;
                    if (d2 > tileR2) continue;
                    const float falloff = std::sin((1.0f - std::sqrt(d2) * sPrime / radius) * 90.0f * 0.017453292f);
                    // Samples the terrain at the pixel's centre. Only changed pixels mark borders,
                    // so unchanged copies are never pushed over their neighbours.
                    if (paint(tile, u, v, falloff, gx + halfPixel, gz + halfPixel, sPrime)) marks.mark(tile, u, v);
                }
            }
        }
    }
}

// Makes both copies of every shared border pixel the painters changed
// equal: the changed copy wins, and the tile to the left or above when both
// changed. Tiles whose copy changed are marked dirty.
void EqualiseBorders(TextureLayer* const* layers, int layerCount, const Walk& walk, BorderMarks& marks)
{
    const int D = walk.tiles;
    const int T = walk.size;
    // A single tile shares no borders.
    if (D < 2) return;
    // Copies the pixel in every layer given (both masks for eight details) and marks the receiving
    // tile dirty only where bytes actually differ.
    auto copyPixel = [&](int fromTile, int fu, int fv, int toTile, int tu, int tv) {
        for (int l = 0; l < layerCount; ++l) {
            TextureLayer& layer = *layers[l];
            const size_t bytes = static_cast<size_t>(layer.bytesPerPixel());
            const uint8_t* from = layer.tile(fromTile) + (static_cast<size_t>(fv) * T + fu) * bytes;
            uint8_t* to = layer.tile(toTile) + (static_cast<size_t>(tv) * T + tu) * bytes;
            if (std::memcmp(from, to, bytes) != 0) {
                std::memcpy(to, from, bytes);
                marks.dirty()[static_cast<size_t>(toTile)] = 1;
            }
        }
    };
    auto touched = [&](int tile) { return marks.touched()[static_cast<size_t>(tile)] != 0; };
    // Left and right neighbours first; the marks they set on the corner
    // pixels carry the result into the pass over upper and lower ones.
    for (int i = 0; i < D; ++i) {
        for (int j = 0; j + 1 < D; ++j) {
            const int a = i * D + j, b = a + 1;
            // A pair where neither tile was painted has no marks to act on.
            if (!touched(a) && !touched(b)) continue;
            uint8_t* right = marks.side(a, BorderMarks::Right);
            uint8_t* left = marks.side(b, BorderMarks::Left);
            for (int v = 0; v < T; ++v) {
                // When both copies changed, the left tile's wins.
                if (right[v]) {
                    copyPixel(a, T - 1, v, b, 0, v);
                    // Marking the receiving pixel lets a copied corner also count on that tile's
                    // top or bottom side in the next pass.
                    marks.mark(b, 0, v);
                } else if (left[v]) {
                    copyPixel(b, 0, v, a, T - 1, v);
                    marks.mark(a, T - 1, v);
                }
            }
        }
    }
    for (int i = 0; i + 1 < D; ++i) {
        for (int j = 0; j < D; ++j) {
            const int a = i * D + j, b = a + D;
            // Tiles made dirty by the horizontal pass join in, as their corners may have changed.
            if (!touched(a) && !touched(b) && !marks.dirty()[static_cast<size_t>(a)] &&
                !marks.dirty()[static_cast<size_t>(b)])
                continue;
            uint8_t* bottom = marks.side(a, BorderMarks::Bottom);
            uint8_t* topSide = marks.side(b, BorderMarks::Top);
            for (int u = 0; u < T; ++u) {
                // When both copies changed, the upper tile's wins.
                if (bottom[u]) {
                    copyPixel(a, u, T - 1, b, u, 0);
                } else if (topSide[u]) {
                    copyPixel(b, u, 0, a, u, T - 1);
                }
            }
        }
    }
}

// Uploads every tile the walk touched or the border pass changed, once.
void UploadChanged(TextureLayer* const* layers, int layerCount, BorderMarks& marks)
{
    for (int l = 0; l < layerCount; ++l) {
        for (int tile = 0; tile < layers[l]->tileCount(); ++tile) {
            // The marks are sized from the first layer's geometry; PaintDetail rejects masks whose
            // geometry differs.
            if (marks.touched()[static_cast<size_t>(tile)] || marks.dirty()[static_cast<size_t>(tile)])
                layers[l]->uploadTile(tile);
        }
    }
}

bool InsideMap(const Heightfield& field, Vec3 p)
{
    const float last = static_cast<float>(field.size() - 1);
    // Inclusive on both ends: vertex indices 0..n-1.
    return !field.empty() && p.x >= 0.0f && p.x <= last && p.z >= 0.0f && p.z <= last;
}

// float to an int in [lo, hi]; NaN gives lo.
inline int ClampToInt(float value, int lo, int hi)
{
    // The negated test also sends NaN to lo.
    if (!(value > static_cast<float>(lo))) return lo;
    if (value >= static_cast<float>(hi)) return hi;
    // Truncates toward zero: 3.7 gives 3.
    return static_cast<int>(value);
}

// The detail painter for `channels` weights in one or two masks.
void PaintDetail(TextureLayer* const* masks, int maskCount, const Heightfield& field, int slot, Vec3 p, float amount,
                 float limit, BrushSettings& settings)
{
    // Bands are rebuilt each call from the buttons, so settings carries them out for
    // ConstraintFactor.
    deriveSlopeBands(settings);
    const int channels = maskCount * 4;
    // channels is 4 or 8, so slot must name a weight that exists.
    if (slot < 0 || slot >= channels || !InsideMap(field, p) || !(settings.radius > 0.0f)) return;
    Walk walk;
    // Geometry comes from the first mask; every mask must match it.
    if (!MakeWalk(*masks[0], field, walk)) return;
    for (int m = 0; m < maskCount; ++m) {
        // Weights are four bytes a pixel; anything else is not a mask.
        if (masks[m]->bytesPerPixel() != 4 || masks[m]->tileSize() != walk.size ||
            masks[m]->tilesPerSide() != walk.tiles)
            return;
    }
    BorderMarks& marks = Marks();
    marks.reset(walk.tiles * walk.tiles, walk.size);
    // Amount 1 is a full 255 step of weight.
    const float amount255 = amount * 255.0f;
    const float capBase = limit * 255.0f;
    const float noise = settings.noise;
    // Mixing the slot into the noise index gives slots different patterns; row or column 0 always
    // reads entry 0.
    const uint32_t noiseStep = static_cast<uint32_t>(slot + 1);
    const Constraint kind{true, false};
    const size_t T = static_cast<size_t>(walk.size);

    WalkBrush(walk, p, settings.radius, settings.softness, marks,
              [&](int tile, int u, int v, float falloff, float sx, float sz, float sPrime) {
                  float c, cap;
                  if (!ConstraintFactor(field, settings, kind, capBase, sx, sz, sPrime, c, cap)) return false;
                  uint8_t* pixel[2];
                  int w[8];
                  for (int m = 0; m < maskCount; ++m) {
                      pixel[m] = masks[m]->tile(tile) + (static_cast<size_t>(v) * T + static_cast<size_t>(u)) * 4;
                      for (int k = 0; k < 4; ++k)
                          w[m * 4 + k] = pixel[m][k];
                  }
                  const int old = w[slot];
                  // The raw step is capped by the room left: falloff 1, c 1, amount 0.2 gives 51,
                  // but with old 230 only 25 fits.
                  int inc = ClampToInt(falloff * c * amount255, 0, 255 - old);
                  // Noise 0 leaves the step as it is; noise 1 scales it fully by a table entry in
                  // 0..0.999.
                  const float scaled =
                      (PaintNoise(noiseStep * static_cast<uint32_t>(u) * static_cast<uint32_t>(v)) * noise +
                       (1.0f - noise)) *
                      static_cast<float>(inc);
                  inc = ClampToInt(scaled, 0, 255);
                  // The cap bounds the total weight, not just the step.
                  if (static_cast<float>(old + inc) > cap) inc = ClampToInt(cap - static_cast<float>(old), 0, 255);
                  if (old + inc > 255) inc = 255 - old;
                  // A pixel whose step rounds to nothing stays unmarked, so its border copy is not
                  // pushed.
                  if (inc <= 0) return false;
                  w[slot] = old + inc;

                  int others = 0;
                  for (int k = 0; k < channels; ++k)
                      if (k != slot) others += w[k];
                  if (others > 0) {
                      int taken = 0;
                      for (int k = 0; k < channels; ++k) {
                          if (k == slot) continue;
                          // Never more than the weight holds: masks from other
                          // programs may not sum to 255.
                          int dec = std::min(w[k], inc * w[k] / others);
                          w[k] -= dec;
                          taken += dec;
                      }
                      // Integer division leaves a remainder, taken from the first non-zero weights
                      // in channel order. For example, step 10 with others 100 and 50 takes 6 and
                      // 3, and the last 1 comes from the first.
                      int rest = inc - taken;
                      for (int k = 0; k < channels && rest > 0; ++k) {
                          if (k == slot || w[k] == 0) continue;
                          int dec = std::min(rest, w[k]);
                          w[k] -= dec;
                          rest -= dec;
                      }
                  }
                  // All channels are written back, the reduced ones included.
                  for (int m = 0; m < maskCount; ++m)
                      for (int k = 0; k < 4; ++k)
                          pixel[m][k] = static_cast<uint8_t>(w[m * 4 + k]);
                  return true;
              });
    EqualiseBorders(masks, maskCount, walk, marks);
    UploadChanged(masks, maskCount, marks);
}

// Channel c (0..2) of a picture pixel as a byte; grey pictures give their
// value for every channel, 16-bit samples their high byte.
inline int PictureChannel(const uint8_t* pixel, int bytes, int c)
{
    // One and two bytes are grey; six and eight are three channels of two bytes each; three and
    // four are one byte a channel.
    switch (bytes) {
    case 1:
        return pixel[0];
    case 2:
        return pixel[1];
    case 6:
    case 8:
        return pixel[2 * c + 1];
    default:
        return pixel[c];
    }
}

// |colour packed as a signed 32-bit value| mod 1023. The packed value of
// a colour with alpha 128 and black RGB is 0x80000000, whose magnitude does
// not fit in 32 bits, so the magnitude is taken in 64 bits.
uint32_t ColourNoiseKey(const float colour[4])
{
    auto byte = [](float channel) { return static_cast<uint32_t>(ClampToInt(channel * 255.0f, 0, 255)); };
    // Packed as alpha, red, green, blue from the high byte down, each clamped to 0..255.
    const uint32_t packed = byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
    // Reinterpreted as signed, so colours with alpha 128 or more turn negative before the
    // magnitude is taken.
    int64_t value = static_cast<int32_t>(packed);
    if (value < 0) value = -value;
    return static_cast<uint32_t>(value % kPaintNoiseEntries);
}

// The colour painters' blend factor f of a pixel, before the noise.
inline float ColourFactor(float c, float amount, float falloff)
{
    // Below 0.2, and for NaN, the factor is dropped to nothing. Example: c 0.5 gives e 0.25, and
    // with amount 0.5 and falloff 1, f is 0.125; c 0.4 gives 0.16, which paints nothing.
    float e = c * c;
    if (!(e >= 0.2f)) e = 0.0f;
    return std::min(amount * e * falloff, 1.0f);
}

} // namespace

void initNoise(unsigned seed)
{
    // Reseeds the C generator and consumes its draws, which is why SeedBrushRandomness seeds it
    // again afterwards.
    std::srand(seed);
    for (float& entry : Noise().entries)
        entry = static_cast<float>(std::rand() % 1000) * 0.001f;
}

float PaintNoise(uint32_t k)
{
    // Any key is valid; it wraps round the table.
    return Noise().entries[k % kPaintNoiseEntries];
}

void deriveSlopeBands(BrushSettings& settings)
{
    // -1 marks a band as unused, and slopeWidth is always 25.
    settings.band1Min = settings.band1Max = settings.band2Min = settings.band2Max = -1.0f;
    settings.slopeWidth = 25.0f;
    if (!settings.slopeEnabled) return;
    int band = 0;
    // Each run of adjacent pressed buttons becomes one band, button b at slope b x 25, at most two
    // bands. For example, buttons on, on, off, on give 0..25 and 75..75.
    for (int button = 0; button < 4 && band < 2; ++button) {
        if (!settings.slopeButtons[button]) continue;
        int last = button;
        while (last + 1 < 4 && settings.slopeButtons[last + 1])
            ++last;
        float lo = static_cast<float>(button) * 25.0f;
        float hi = static_cast<float>(last) * 25.0f;
        if (band == 0) {
            settings.band1Min = lo;
            settings.band1Max = hi;
        } else {
            settings.band2Min = lo;
            settings.band2Max = hi;
        }
        ++band;
        // Resumes after the run; the loop's increment then skips the unpressed button that ended
        // it.
        button = last;
    }
}

void PaintDetail4(TextureLayers& layers, const Heightfield& field, int slot, Vec3 p, float amount, float limit,
                  BrushSettings& settings)
{
    TextureLayer* masks[1] = {&layers.detailMask1};
    PaintDetail(masks, 1, field, slot, p, amount, limit, settings);
}

void PaintDetail8(TextureLayers& layers, const Heightfield& field, int slot, Vec3 p, float amount, float limit,
                  BrushSettings& settings)
{
    // Without a second mask only slots 0..3 have weights; higher slots paint nothing.
    if (!layers.detailMask2.hasTiles()) {
        // A four-detail map has no weights for slots 5 to 8.
        if (slot < 4) PaintDetail4(layers, field, slot, p, amount, limit, settings);
        return;
    }
    TextureLayer* masks[2] = {&layers.detailMask1, &layers.detailMask2};
    PaintDetail(masks, 2, field, slot, p, amount, limit, settings);
}

void PaintColour(TextureLayers& layers, const Heightfield& field, const float colour[4], Vec3 p, float amount,
                 BrushSettings& settings)
{
    deriveSlopeBands(settings);
    TextureLayer* map[1] = {&layers.colourMap};
    Walk walk;
    if (!InsideMap(field, p) || !(settings.radius > 0.0f) || !MakeWalk(layers.colourMap, field, walk)) return;
    // The colour map must hold RGB bytes.
    if (layers.colourMap.bytesPerPixel() != 3) return;
    BorderMarks& marks = Marks();
    marks.reset(walk.tiles * walk.tiles, walk.size);
    const uint32_t key = ColourNoiseKey(colour);
    // Scaled by 256, so a full channel targets 256 and ClampToInt holds the result at 255.
    const float target[3] = {colour[0] * 256.0f, colour[1] * 256.0f, colour[2] * 256.0f};
    const float noise = settings.noise;
    const Constraint kind{false, true};
    const size_t T = static_cast<size_t>(walk.size);

    WalkBrush(
        walk, p, settings.radius, settings.softness, marks,
        [&](int tile, int u, int v, float falloff, float sx, float sz, float sPrime) {
            float c, cap;
            if (!ConstraintFactor(field, settings, kind, 255.0f, sx, sz, sPrime, c, cap)) return false;
            float f = ColourFactor(c, amount, falloff);
            // The key is added to u x v reduced mod the table size; PaintNoise wraps the sum
            // again.
            const uint32_t index = (key + static_cast<uint32_t>(u) * static_cast<uint32_t>(v) % kPaintNoiseEntries);
            f = (PaintNoise(index) * noise + (1.0f - noise)) * f;
            // A full blend is pulled back to 0.999; against a target of 256 that still reaches 255
            // from 0.
            if (f >= 1.0f) f -= 0.001f;
            uint8_t* pixel = layers.colourMap.tile(tile) + (static_cast<size_t>(v) * T + static_cast<size_t>(u)) * 3;
            bool changed = false;
            for (int k = 0; k < 3; ++k) {
                const uint8_t value =
                    static_cast<uint8_t>(ClampToInt((1.0f - f) * static_cast<float>(pixel[k]) + f * target[k], 0, 255));
                // Any changed channel counts, so the pixel's border copy is then equalised.
                changed |= value != pixel[k];
                pixel[k] = value;
            }
            return changed;
        });
    EqualiseBorders(map, 1, walk, marks);
    UploadChanged(map, 1, marks);
}

void PaintTexture(TextureLayers& layers, const Heightfield& field, const Image& picture, const float colour[4], Vec3 p,
                  float amount, BrushSettings& settings)
{
    deriveSlopeBands(settings);
    // Block-compressed pictures have no pixels to read.
    if (picture.m_compressedFormat != 0 || !picture.m_data || picture.m_width <= 0 || picture.m_height <= 0) return;
    const int bytes = picture.m_bytesPerPixel;
    // These are exactly the sizes PictureChannel reads.
    if (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4 && bytes != 6 && bytes != 8) return;
    const float scale = settings.scale;
    // The scale must be positive and finite, or no picture coordinate can be formed.
    if (!(scale > 0.0f) || !std::isfinite(scale)) return;
    TextureLayer* map[1] = {&layers.colourMap};
    Walk walk;
    if (!InsideMap(field, p) || !(settings.radius > 0.0f) || !MakeWalk(layers.colourMap, field, walk)) return;
    if (layers.colourMap.bytesPerPixel() != 3) return;
    BorderMarks& marks = Marks();
    marks.reset(walk.tiles * walk.tiles, walk.size);
    const float noise = settings.noise;
    const Constraint kind{false, true};
    const size_t T = static_cast<size_t>(walk.size);
    const int64_t width = picture.m_width, height = picture.m_height;

    WalkBrush(walk, p, settings.radius, settings.softness, marks,
              [&](int tile, int u, int v, float falloff, float sx, float sz, float sPrime) {
                  float c, cap;
                  if (!ConstraintFactor(field, settings, kind, 255.0f, sx, sz, sPrime, c, cap)) return false;
                  // Row and column of the tile among walk.tiles per side.
                  const int i = tile / walk.tiles, j = tile % walk.tiles;
                  // Picture coordinates come from the pixel's position across all tiles times the
                  // scale, floored.
                  const double px = std::floor(static_cast<double>(j * walk.size + u) * scale);
                  const double py = std::floor(static_cast<double>(i * walk.size + v) * scale);
                  // Keeps the conversion to a 64-bit integer in range.
                  if (px >= 9.0e18 || py >= 9.0e18) return false;
                  // Wraps so the picture repeats: scale 0.5 at global column 300 with width 128
                  // gives column 22.
                  const int64_t column = static_cast<int64_t>(px) % width;
                  const int64_t row = static_cast<int64_t>(py) % height;
                  const uint8_t* source = picture.m_data + (static_cast<size_t>(row) * static_cast<size_t>(width) +
                                                            static_cast<size_t>(column)) *
                                                               static_cast<size_t>(bytes);
                  float f = ColourFactor(c, amount, falloff);
                  // The noise index depends on the picture's first byte as well as the pixel
                  // position.
                  const uint32_t index = static_cast<uint32_t>(u) * static_cast<uint32_t>(v) + source[0];
                  f = (PaintNoise(index) * noise + (1.0f - noise)) * f;
                  if (f >= 1.0f) f -= 0.001f;
                  uint8_t* pixel =
                      layers.colourMap.tile(tile) + (static_cast<size_t>(v) * T + static_cast<size_t>(u)) * 3;
                  bool changed = false;
                  for (int k = 0; k < 3; ++k) {
                      const int picked = PictureChannel(source, bytes, k);
                      // Blends toward the picture channel tinted by the colour, not toward the
                      // colour itself.
                      const float value = f * colour[k] * static_cast<float>(picked) + (1.0f - f) * pixel[k];
                      // Rounds up when the pixel is below the picture channel and down otherwise.
                      // With pixel 100, picture 200, colour 1 and f 0.004, the value 100.4 becomes
                      // 101, a step even at tiny blends.
                      const float rounded = pixel[k] < picked ? std::ceil(value) : std::floor(value);
                      const uint8_t result = static_cast<uint8_t>(ClampToInt(rounded, 0, 255));
                      changed |= result != pixel[k];
                      pixel[k] = result;
                  }
                  return changed;
              });
    EqualiseBorders(map, 1, walk, marks);
    UploadChanged(map, 1, marks);
}
