#include "terrain/heightfield.h"

#include "shared/background_tasks.h"
#include "shared/progress_bar.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

bool isGridSide(int n)
{
    return n >= 3 && ((n - 1) & (n - 2)) == 0;
}

int log2Exact(int value)
{
    int result = 0;
    while ((1 << result) < value)
        ++result;
    return result;
}

// Heights outside [0, height scale] must not overflow or wrap the byte:
// the ray walks would skip a cell whose byte wrapped to a small value.
// Heights far beyond the int range (a plug-in's or a file's 1e30) would
// make the conversion undefined; they are bounded first, NaN becomes 0.
inline int clampedInt(float value)
{
    constexpr float kLimit = 2.0e9f;
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

inline uint8_t cellByte(float highest, float k)
{
    float v = std::ceil(highest * k);
    if (v >= 255.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return static_cast<uint8_t>(v);
}

// Midpoint errors this small are noise from float rounding; storing them as
// zero lets the level of detail skip morphing on flat ground.
inline float errorValue(float e)
{
    return std::fabs(e) <= 0.01f ? 0.0f : e;
}

} // namespace

Heightfield::Heightfield() : m_lod(std::make_unique<TerrainLod>(*this)) {}

Heightfield::~Heightfield() = default;

void Heightfield::freeArrays()
{
    m_cellMax.reset();
    m_cellMaxBlocks.clear();
    m_vertices.reset();
    m_heights.reset();
    setSampledGrid(kZeroGrid, 2);
    m_errors.reset();
    m_extremes.clear();
    m_lod->Clear();
    m_size = m_cells = m_levels = m_patchCells = 0;
    m_maxHeight = m_minHeight = 0;
    m_minPosition = m_maxPosition = {0.0f, 0.0f, 0.0f};
    for (Vec3& corner : m_outline)
        corner = {0.0f, 0.0f, 0.0f};
}

void Heightfield::Reset()
{
    freeArrays();
    heightScale = kDefaultHeightScale;
    divisions = 0;
    renderUnderGround = true;
    underGroundStretch = true;
    underGroundScale = 10.0f;
}

void Heightfield::setGridSizes(int n)
{
    m_size = n;
    m_cells = n - 1;
    m_levels = log2Exact(n - 1);
    m_patchCells = (n - 1) >> divisions;
}

bool Heightfield::allocate(int n, String* error)
{
    size_t samples = static_cast<size_t>(n) * n;
    size_t cellCount = static_cast<size_t>(n - 1) * (n - 1);
    // Every entry is written before it is read, so the arrays are not
    // zero-filled first: that would touch 350 MB twice on a 4097 map.
    m_vertices = AllocateBigArray<Vec3>(samples);
    m_heights = AllocateBigArray<float>(samples);
    m_errors = AllocateBigArray<float>(samples);
    m_cellMax = AllocateBigArray<uint8_t>(cellCount);
    if (!m_vertices || !m_heights || !m_errors || !m_cellMax || !m_cellMaxBlocks.allocate(n - 1)) {
        freeArrays();
        if (error) error->format("Not enough memory for a %d x %d map.", n, n);
        return false;
    }
    setSampledGrid(m_heights.get(), n);
    return true;
}

void Heightfield::setSampledGrid(const float* heights, int n)
{
    m_sampled = heights;
    m_sampledSide = static_cast<uint32_t>(n);
    m_sampledTop = static_cast<float>(n - 1);
}

bool Heightfield::Create(const NewMapParameters& params, String* error)
{
    int n = params.size;
    if (!isGridSide(n) || n > kMaxMapSize) {
        if (error) error->format("A map side must be 2^k + 1 samples, at most %d; %d is not.", kMaxMapSize, n);
        return false;
    }
    if (params.divisions < 0 || params.divisions > kMaxDivisions || ((n - 1) >> params.divisions) < 1) {
        if (error) error->format("A %d x %d map cannot be split into %d patch levels.", n, n, params.divisions);
        return false;
    }
    if (params.source && !checkPicture(*params.source, error)) return false;

    Reset();
    divisions = params.divisions;
    setGridSizes(n);
    if (!allocate(n, error)) return false;
    ProgressBar_Set(10.0f);

    if (params.source) {
        fillFromPicture(*params.source);
    } else {
        float flat = heightScale * 0.25f;
        size_t samples = static_cast<size_t>(n) * n;
        std::fill_n(m_heights.get(), samples, flat);
        for (int z = 0; z < n; ++z) {
            Vec3* row = m_vertices.get() + static_cast<size_t>(z) * n;
            for (int x = 0; x < n; ++x)
                row[x] = {static_cast<float>(x), flat, static_cast<float>(z)};
        }
    }
    finishBuild();
    ProgressBar_Set(30.0f);
    return true;
}

// The steps after the heights are in place, shared by Create and
// LoadHeightmap: the same results as UpdateRegion and UpdateErrors over the
// whole map, computed by bands of rows on every core. On a big map this is
// also the first touch of the cell and error arrays, which the kernel
// clears page by page: that is shared out too.
void Heightfield::finishBuild()
{
    const int n = m_size;
    m_extremes.begin(n);
    // A multiple of the blocks of the extremes (16 rows) and of the cell
    // maxima (32 rows), so that no two bands write the same block.
    constexpr int kBandRows = 256;
    static_assert(kBandRows % HeightExtremes::kBlockSide == 0 && kBandRows % (1 << CellMaxBlocks::kCoarseShift) == 0);
    const int bands = (n + kBandRows - 1) / kBandRows;
    if (bands < 2) {
        derivedRows(0, n);
    } else {
        std::vector<BackgroundTasks::Task> tasks;
        for (int band = 0; band < bands; ++band)
            tasks.emplace_back([this, band, n] { derivedRows(band * kBandRows, std::min((band + 1) * kBandRows, n)); });
        BackgroundTasks work(std::move(tasks));
        for (int band = 0; band < bands; ++band)
            work.wait(static_cast<size_t>(band));
    }
    m_extremes.finish();
    refreshBounds();
    ProgressBar_Set(20.0f);
    m_lod->Resize();
}

// Sample rows [z0, z1): their extremes blocks (z0 on a block boundary),
// the cells whose top row they are, and their midpoint errors.
void Heightfield::derivedRows(int z0, int z1)
{
    constexpr int kSide = HeightExtremes::kBlockSide;
    m_extremes.scanBlockRows(m_heights.get(), z0 / kSide, (z1 + kSide - 1) / kSide);
    const int cellEnd = std::min(z1, m_size - 1);
    if (z0 < cellEnd) updateCellMax(0, z0, m_size - 1, cellEnd);
    allErrorsRows(z0, z1);
}

// Every midpoint error of sample rows [z0, z1), each from its own formula:
// the error UpdateErrors over the whole map leaves at that sample, computed
// the same way to the bit. A sample is the midpoint of a block edge or
// diagonal at the level of the lowest set bit d of x | z: of the row when
// x's lowest bit is below z's, of the column when above, of the diagonal
// from (x + d, z - d) to (x - d, z + d) when equal. The four corners are
// nobody's midpoint; their error is 0.
void Heightfield::allErrorsRows(int z0, int z1)
{
    const int n = m_size;
    const int last = n - 1;
    const float* h = m_heights.get();
    for (int z = z0; z < z1; ++z) {
        const float* row = h + static_cast<size_t>(z) * n;
        float* e = m_errors.get() + static_cast<size_t>(z) * n;
        const bool edge = z == 0 || z == last;
        // Along the row: every x whose lowest bit is below z's.
        const int dz = edge ? last : (z & -z);
        for (int d = 1; d < dz; d <<= 1)
            for (int x = d; x < last; x += 2 * d)
                e[x] = errorValue((row[x - d] + row[x + d]) * 0.5f - row[x]);
        if (edge) {
            e[0] = e[last] = 0.0f;
            continue;
        }
        const float* above = row - static_cast<size_t>(dz) * n;
        const float* below = row + static_cast<size_t>(dz) * n;
        for (int x = dz; x < last; x += 2 * dz)
            e[x] = errorValue((above[x + dz] + below[x - dz]) * 0.5f - row[x]);
        for (int x = 0; x <= last; x += 2 * dz)
            e[x] = errorValue((above[x] + below[x]) * 0.5f - row[x]);
    }
}

void Heightfield::UpdateRegion(int x0, int z0, int x1, int z1)
{
    if (m_size == 0) return;
    int last = m_size - 1;
    x0 = std::clamp(x0, 0, last);
    z0 = std::clamp(z0, 0, last);
    x1 = std::clamp(x1, 0, last);
    z1 = std::clamp(z1, 0, last);
    if (x1 < x0 || z1 < z0) return;

    prefetchRect(x0, z0, x1, z1);
    m_extremes.update(m_heights.get(), x0, z0, x1, z1);
    refreshBounds();
    updateCellMax(x0, z0, x1, z1);
}

// A brush rectangle on a large map is a few dozen short rows, each on its
// own page of every grid, that the caches have usually not seen since the
// last stroke there. Asking for all of them up front lets the misses
// overlap instead of arriving one row at a time. The midpoint errors are
// included because UpdateErrors follows every UpdateRegion.
void Heightfield::prefetchRect(int x0, int z0, int x1, int z1) const
{
    constexpr int kLine = 64;
    const size_t n = static_cast<size_t>(m_size);
    const int cellsPerRow = m_cells;
    auto fetchRow = [](const void* begin, const void* end, bool write) {
        auto p = reinterpret_cast<uintptr_t>(begin) & ~static_cast<uintptr_t>(kLine - 1);
        const auto last = reinterpret_cast<uintptr_t>(end);
        for (; p <= last; p += kLine) {
            if (write)
                __builtin_prefetch(reinterpret_cast<const void*>(p), 1);
            else
                __builtin_prefetch(reinterpret_cast<const void*>(p), 0);
        }
    };
    for (int z = z0; z <= z1; ++z) {
        const size_t row = static_cast<size_t>(z) * n;
        fetchRow(m_heights.get() + row + x0, m_heights.get() + row + x1, false);
        fetchRow(m_errors.get() + row + x0, m_errors.get() + row + x1, true);
        if (z < z1 && x0 < x1) {
            const uint8_t* bytes = m_cellMax.get() + static_cast<size_t>(z) * cellsPerRow;
            fetchRow(bytes + x0, bytes + x1 - 1, true);
        }
    }
}

void Heightfield::updateCellMax(int x0, int z0, int x1, int z1)
{
    int n = m_size;
    float k = heightScale > 0.0f ? 255.0f / heightScale : 0.0f;
    int cellsPerRow = m_cells;
    const float* h = m_heights.get();
    for (int z = z0; z < z1; ++z) {
        const float* top = h + static_cast<size_t>(z) * n;
        const float* bottom = top + n;
        uint8_t* bytes = m_cellMax.get() + static_cast<size_t>(z) * cellsPerRow;
        for (int x = x0; x < x1; ++x) {
            float m = std::max(std::max(top[x], top[x + 1]), std::max(bottom[x], bottom[x + 1]));
            bytes[x] = cellByte(m, k);
        }
    }
    m_cellMaxBlocks.update(m_cellMax.get(), x0, z0, x1, z1);
}

void Heightfield::refreshBounds()
{
    int n = m_size;
    int last = n - 1;
    m_minHeight = clampedInt(std::floor(m_extremes.lowest()));
    m_maxHeight = clampedInt(m_extremes.highest());
    int lo = m_extremes.lowestIndex();
    int hi = m_extremes.highestIndex();
    m_minPosition = {static_cast<float>(lo % n), static_cast<float>(m_minHeight), static_cast<float>(lo / n)};
    m_maxPosition = {static_cast<float>(hi % n), static_cast<float>(m_maxHeight), static_cast<float>(hi / n)};
    float minY = static_cast<float>(m_minHeight);
    m_outline[0] = {0.0f, minY, 0.0f};
    m_outline[1] = {static_cast<float>(last), minY, 0.0f};
    m_outline[2] = {static_cast<float>(last), minY, static_cast<float>(last)};
    m_outline[3] = {0.0f, minY, static_cast<float>(last)};
}

void Heightfield::HeightsChanged(int x0, int z0, int x1, int z1)
{
    if (m_size == 0) return;
    const int last = m_size - 1;
    x0 = std::clamp(x0 - 1, 0, last);
    z0 = std::clamp(z0 - 1, 0, last);
    x1 = std::clamp(x1 + 1, 0, last);
    z1 = std::clamp(z1 + 1, 0, last);
    UpdateRegion(x0, z0, x1, z1);
    UpdateErrors(x0, z0, x1, z1);
}

void Heightfield::UpdateErrors(int x0, int z0, int x1, int z1, int level)
{
    if (m_size == 0) return;
    int last = m_size - 1;
    x0 = std::clamp(x0, 0, last);
    z0 = std::clamp(z0, 0, last);
    x1 = std::clamp(x1, 0, last);
    z1 = std::clamp(z1, 0, last);
    if (x1 < x0 || z1 < z0) return;
    errorsBand(0, std::clamp(level, 0, m_levels), x0, z0, x1, z1);
}

// One band of blocks of side c = 2^level whose top row is a. A midpoint
// error is a function of three samples: the midpoint and the two ends of
// its edge or diagonal. Only the errors with one of those samples in the
// rectangle can change, so only those are recomputed; on a large map that
// skips nearly all of the coarse levels, whose blocks reach far beyond a
// brush.
void Heightfield::errorsBand(int a, int level, int x0, int z0, int x1, int z1)
{
    int c = 1 << level;
    if (level == 0 || a > z1 || a + c < z0) return;
    int d = c / 2;
    errorsBand(a, level - 1, x0, z0, x1, z1);
    errorsBand(a + d, level - 1, x0, z0, x1, z1);

    auto inRows = [z0, z1](int z) { return z >= z0 && z <= z1; };
    auto inColumns = [x0, x1](int x) { return x >= x0 && x <= x1; };
    const bool topRow = inRows(a);
    const bool middleRow = inRows(a + d);
    const bool bottomRow = inRows(a + c);
    // Every error of the band has its samples on rows a, a + d and a + c.
    if (!topRow && !middleRow && !bottomRow) return;

    int n = m_size;
    const float* h = m_heights.get();
    float* e = m_errors.get();
    auto at = [n](int x, int z) { return static_cast<size_t>(z) * n + x; };
    int first = x0 > 0 ? ((x0 - 1) >> level) << level : 0;
    int lastBlock = std::min((x1 >> level) << level, n - 1 - c);
    for (int hx = first; hx <= lastBlock; hx += c) {
        const bool left = inColumns(hx);
        const bool middle = inColumns(hx + d);
        const bool right = inColumns(hx + c);
        if (!left && !middle && !right) continue;
        if (left) e[at(hx, a + d)] = errorValue((h[at(hx, a)] + h[at(hx, a + c)]) * 0.5f - h[at(hx, a + d)]);
        if (topRow) e[at(hx + d, a)] = errorValue((h[at(hx, a)] + h[at(hx + c, a)]) * 0.5f - h[at(hx + d, a)]);
        if ((right && topRow) || (left && bottomRow) || (middle && middleRow))
            e[at(hx + d, a + d)] = errorValue((h[at(hx + c, a)] + h[at(hx, a + c)]) * 0.5f - h[at(hx + d, a + d)]);
        if (bottomRow)
            e[at(hx + d, a + c)] = errorValue((h[at(hx, a + c)] + h[at(hx + c, a + c)]) * 0.5f - h[at(hx + d, a + c)]);
    }
    if (lastBlock >= first) {
        int right = lastBlock + c;
        if (inColumns(right))
            e[at(right, a + d)] = errorValue((h[at(right, a)] + h[at(right, a + c)]) * 0.5f - h[at(right, a + d)]);
    }
}

bool Heightfield::SetHeightScale(float newScale)
{
    if (!(newScale > 0.0f) || !std::isfinite(newScale)) return false;
    if (m_size == 0) {
        heightScale = newScale;
        return true;
    }
    float factor = newScale / heightScale;
    size_t samples = static_cast<size_t>(m_size) * m_size;
    float* h = m_heights.get();
    Vec3* v = m_vertices.get();
    for (size_t i = 0; i < samples; ++i) {
        h[i] *= factor;
        v[i].y = h[i];
    }
    heightScale = newScale;
    // The cell maximum bytes are relative to the scale and stay valid; the
    // bounds are rescanned so they stay exact.
    m_extremes.build(h, m_size);
    refreshBounds();
    int last = m_size - 1;
    UpdateErrors(0, 0, last, last, m_levels);
    return true;
}

void Heightfield::GetHeights(std::span<const float> xs, std::span<const float> zs, std::span<float> out) const
{
    const size_t count = std::min({xs.size(), zs.size(), out.size()});
    // A software pipeline over groups of samples: each group's cells are
    // found and both of their rows requested kLead groups before the group
    // is interpolated, so the memory system always has the next misses
    // queued instead of draining at the end of a chunk. Finding the cells
    // is a plain loop over a group, which the compiler turns into vector
    // code. About 50 samples ahead is what one core keeps going on a 4097
    // map, measured; more only waits in the queue.
    constexpr size_t kGroup = 16;
    constexpr size_t kLead = 3;
    constexpr size_t kRing = kGroup * (kLead + 1);
    uint32_t index[kRing];
    float fxs[kRing];
    float fzs[kRing];
    const float* h = m_sampled;
    const uint32_t side = m_sampledSide;
    const size_t row = side;
    const float top = m_sampledTop;
    const float high = top - 0.001f;
    const size_t groups = (count + kGroup - 1) / kGroup;
    for (size_t g = 0; g < groups + kLead; ++g) {
        if (g < groups) {
            const size_t begin = g * kGroup;
            const size_t m = std::min(kGroup, count - begin);
            const size_t slot = (g % (kLead + 1)) * kGroup;
            const float* gx = xs.data() + begin;
            const float* gz = zs.data() + begin;
            // cellPoint, with the clamp as two selects whose comparisons are
            // both made for every sample: the compiler then turns the loop
            // into vector code, which it does not for the nested form.
            for (size_t k = 0; k < m; ++k) {
                float x = gx[k] > 0.0f ? gx[k] : 0.001f;
                float z = gz[k] > 0.0f ? gz[k] : 0.001f;
                x = gx[k] >= top ? high : x;
                z = gz[k] >= top ? high : z;
                const int cx = static_cast<int>(x);
                const int cz = static_cast<int>(z);
                index[slot + k] = static_cast<uint32_t>(cz) * side + static_cast<uint32_t>(cx);
                fxs[slot + k] = x - static_cast<float>(cx);
                fzs[slot + k] = z - static_cast<float>(cz);
            }
            for (size_t k = 0; k < m; ++k) {
                __builtin_prefetch(h + index[slot + k]);
                __builtin_prefetch(h + index[slot + k] + row);
            }
        }
        if (g >= kLead) {
            const size_t done = g - kLead;
            const size_t begin = done * kGroup;
            const size_t m = std::min(kGroup, count - begin);
            const size_t slot = (done % (kLead + 1)) * kGroup;
            // The cells are in the cache by now. Their corners are copied
            // out first, so that the interpolation is a plain loop over
            // arrays that the compiler turns into vector code, computing
            // both triangles and choosing without a branch; random points
            // would mispredict one half of the time.
            float c00[kGroup];
            float c10[kGroup];
            float c01[kGroup];
            float c11[kGroup];
            for (size_t k = 0; k < m; ++k) {
                const float* c = h + index[slot + k];
                c00[k] = c[0];
                c10[k] = c[1];
                c01[k] = c[row];
                c11[k] = c[row + 1];
            }
            const float* gfx = fxs + slot;
            const float* gfz = fzs + slot;
            float* groupOut = out.data() + begin;
            for (size_t k = 0; k < m; ++k) {
                const float fx = gfx[k];
                const float fz = gfz[k];
                const float upper = c01[k] + (c10[k] - c11[k]) * (1.0f - fz) + fx * (c11[k] - c01[k]);
                const float lower = c00[k] + (c01[k] - c00[k]) * fz + fx * (c10[k] - c00[k]);
                // Chosen by bits: as a plain ?: the compiler would compute
                // only the triangle it needs, behind a branch.
                const uint32_t upperMask = 0u - static_cast<uint32_t>(fx + fz >= 1.0f);
                groupOut[k] = std::bit_cast<float>((std::bit_cast<uint32_t>(upper) & upperMask) |
                                                   (std::bit_cast<uint32_t>(lower) & ~upperMask));
            }
        }
    }
}

Vec3 Heightfield::GetNormal(float x, float z) const
{
    if (m_size == 0) return {0.0f, 1.0f, 0.0f};
    const float top = static_cast<float>(m_size - 1);
    x = x >= top ? top - 0.001f : (x > 0.0f ? x : 0.001f);
    z = z >= top ? top - 0.001f : (z > 0.0f ? z : 0.001f);
    int cx = static_cast<int>(x);
    int cz = static_cast<int>(z);
    float fx = x - static_cast<float>(cx);
    float fz = z - static_cast<float>(cz);
    const float* h = m_heights.get() + static_cast<size_t>(cz) * m_size + cx;
    float h00 = h[0];
    float h10 = h[1];
    float h01 = h[m_size];
    float h11 = h[m_size + 1];
    // Cross products of the triangle's edges, taken in the order that
    // points up: lower (x,z),(x+1,z),(x,z+1); upper (x+1,z),(x,z+1),(x+1,z+1).
    Vec3 n = fx + fz >= 1.0f ? Vec3{h01 - h11, 1.0f, h10 - h11} : Vec3{h00 - h10, 1.0f, h00 - h01};
    return Normalize(n);
}

float Heightfield::GetSlope(float x, float z) const
{
    float ny = std::clamp(GetNormal(x, z).y, -1.0f, 1.0f);
    return std::acos(ny) * (180.0f / 3.14159265358979f);
}
