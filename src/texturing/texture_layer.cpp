/*
 * Keeps one terrain texture layer as square tiles in memory, each with its own GPU texture fed
 * through the TextureUploader. layOut derives the tile grid from a requested size, allocateTiles
 * and generateTextures build the buffers and texture names, and uploadTile pushes a changed tile
 * to its texture. split and assemble convert between a whole-layer picture and the tiles, writing
 * or reading the border pixels that neighbouring tiles share. colourAt, pixelRectOf and the
 * snapshot family map heightfield coordinates to pixels; forEachTileIn's row-major walk fixes the
 * byte layout that snapshot, growSnapshot, restore and bytesIn all share. setGrid must come before
 * create, because layOut reads the divisions.
 */
#include "texturing/texture_layer.h"

#include "shared/grid_rect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A rectangle whose four bounds are all zero counts as no rectangle; other inverted rectangles are
// caught later by pixelRectOf's final check.
bool isEmpty(const GridRect& rect)
{
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

} // namespace

TextureLayer::TextureLayer(LayerFormat format) : m_format(format) {}

TextureLayer::~TextureLayer()
{
    deleteTextures();
}

void TextureLayer::setGrid(int samples, int divisions)
{
    m_samples = std::max(0, samples);
    // Divisions are held to 0..2, so a layer has at most 4 x 4 tiles.
    m_divisions = std::clamp(divisions, 0, 2);
}

void TextureLayer::release()
{
    deleteTextures();
    m_tiles.clear();
    m_currentPixels = nullptr;
    m_currentTexture = 0;
    m_currentTile = 0;
    m_tileCount = 0;
    m_layerSize = 0;
    m_fileName = "";
    m_keptFiles.clear();
    m_replacingKeptFiles = false;
}

// Example: divisions 1 and size 512 give 2 tiles per side, T = 256 and S = 2 x 255 + 1 = 511. Any
// remainder of size / perSide is dropped, and the lower bound keeps T at 2 or more, so the step T
// - 1 is never zero.
bool TextureLayer::layOut(int size)
{
    int perSide = 1 << m_divisions;
    if (size < 2 * perSide || size > kMaxLayerSize) return false;
    m_tilesPerSide = perSide;
    m_tileSize = size / perSide;
    m_layerSize = perSide * (m_tileSize - 1) + 1;
    m_tileCount = perSide * perSide;
    return true;
}

void TextureLayer::allocateTiles(uint8_t fillByte)
{
    // Clearing first frees the previous buffers; tileBytes() already uses the T and C set by
    // layOut and create.
    m_tiles.clear();
    m_tiles.reserve(static_cast<size_t>(m_tileCount));
    for (int index = 0; index < m_tileCount; ++index) {
        m_tiles.emplace_back(new uint8_t[tileBytes()]);
        std::memset(m_tiles.back().get(), fillByte, tileBytes());
    }
    // Textures may not exist yet, so the current texture stays 0 until generateTextures refreshes
    // it.
    selectTile(0);
}

void TextureLayer::generateTextures()
{
    TextureUploader& uploader = GetTextureUploader();
    m_textures.assign(static_cast<size_t>(m_tileCount), 0);
    for (TextureName& name : m_textures)
        name = uploader.createTexture();
    // selectTile ran before any names existed, so the current tile's texture is picked up again
    // here.
    m_currentTexture = m_textures.empty() ? 0 : m_textures[static_cast<size_t>(m_currentTile)];
}

void TextureLayer::deleteTextures()
{
    TextureUploader& uploader = GetTextureUploader();
    for (TextureName name : m_textures)
        uploader.deleteTexture(name);
    m_textures.clear();
    m_currentTexture = 0;
}

void TextureLayer::create(int size, int bytesPerPixel)
{
    // release resets the tiles and sizes but not m_samples or m_divisions, so the grid set by
    // setGrid survives.
    release();
    if (!layOut(size)) {
        // Callers validate sizes; a bad one still gets a usable layer.
        layOut(512);
    }
    m_bytesPerPixel = bytesPerPixel;
    // Every byte is 255. Because uploadTile selects each tile in turn, the last tile is the
    // current one when create returns.
    allocateTiles(255);
    generateTextures();
    for (int index = 0; index < m_tileCount; ++index)
        uploadTile(index);
}

void TextureLayer::split(const uint8_t* whole)
{
    if (!whole || m_tiles.empty()) return;
    const size_t rowBytes = static_cast<size_t>(m_tileSize) * m_bytesPerPixel;
    // With one tile S equals T (1 x (T - 1) + 1). The copy is skipped when both pointers are the
    // same buffer, because memcpy on overlapping memory is undefined.
    if (m_tileCount == 1) {
        if (whole != m_tiles[0].get()) std::memcpy(m_tiles[0].get(), whole, tileBytes());
        return;
    }
    // Tiles start T - 1 pixels apart, so each border column is copied into both neighbours. With T
    // = 256, tile column 1 reads whole-layer columns 255..510.
    const int step = m_tileSize - 1;
    for (int i = 0; i < m_tilesPerSide; ++i) {
        for (int j = 0; j < m_tilesPerSide; ++j) {
            uint8_t* target = tile(i * m_tilesPerSide + j);
            for (int v = 0; v < m_tileSize; ++v) {
                size_t source =
                    (static_cast<size_t>(i * step + v) * m_layerSize + static_cast<size_t>(j * step)) * m_bytesPerPixel;
                std::memcpy(target + static_cast<size_t>(v) * rowBytes, whole + source, rowBytes);
            }
        }
    }
}

uint8_t* TextureLayer::assemble()
{
    if (m_tiles.empty()) return nullptr;
    // The single tile's own buffer is returned, not a copy; releaseAssembled knows not to delete
    // it.
    if (m_tileCount == 1) return m_tiles[0].get();
    const size_t pixelBytes = static_cast<size_t>(m_bytesPerPixel);
    uint8_t* whole = new uint8_t[static_cast<size_t>(m_layerSize) * m_layerSize * pixelBytes];
    const int step = m_tileSize - 1;
    // A shared border pixel comes from the tile to the left or above, the
    // same rule the painters use to keep both copies equal.
    for (int i = 0; i < m_tilesPerSide; ++i) {
        for (int j = 0; j < m_tilesPerSide; ++j) {
            const uint8_t* source = tile(i * m_tilesPerSide + j);
            int firstRow = i > 0 ? 1 : 0;
            int firstColumn = j > 0 ? 1 : 0;
            // Tiles after the first column skip their first column, and tiles after the first row
            // skip their first row. Each whole-layer pixel is therefore written exactly once.
            size_t spanBytes = static_cast<size_t>(m_tileSize - firstColumn) * pixelBytes;
            for (int v = firstRow; v < m_tileSize; ++v) {
                size_t to =
                    (static_cast<size_t>(i * step + v) * m_layerSize + static_cast<size_t>(j * step + firstColumn)) *
                    pixelBytes;
                size_t from = (static_cast<size_t>(v) * m_tileSize + static_cast<size_t>(firstColumn)) * pixelBytes;
                std::memcpy(whole + to, source + from, spanBytes);
            }
        }
    }
    return whole;
}

void TextureLayer::releaseAssembled(uint8_t* whole)
{
    if (!whole) return;
    // Freeing tile 0's buffer here would leave m_tiles owning freed memory.
    if (!m_tiles.empty() && whole == m_tiles[0].get()) return;
    delete[] whole;
}

void TextureLayer::replaceFrom(const uint8_t* whole)
{
    split(whole);
    rebuildTextures();
}

void TextureLayer::rebuildTextures()
{
    // Names are deleted and regenerated before every tile is uploaded again; the last tile ends up
    // current.
    deleteTextures();
    generateTextures();
    for (int index = 0; index < m_tileCount; ++index)
        uploadTile(index);
}

void TextureLayer::selectTile(int index)
{
    // An out-of-range index leaves the current selection unchanged.
    if (index < 0 || index >= m_tileCount) return;
    m_currentTile = index;
    m_currentPixels = m_tiles.empty() ? nullptr : m_tiles[static_cast<size_t>(index)].get();
    m_currentTexture = m_textures.empty() ? 0 : m_textures[static_cast<size_t>(index)];
}

void TextureLayer::bindTile(int index)
{
    selectTile(index);
    GetTextureUploader().bindTexture(m_currentTexture);
}

void TextureLayer::uploadCurrent()
{
    if (!m_currentPixels) return;
    GetTextureUploader().uploadTile(m_currentTexture, m_currentPixels, m_tileSize, m_bytesPerPixel);
}

void TextureLayer::fill(uint32_t value)
{
    uint8_t pixel[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    // Capping at 4 keeps the copy inside pixel[4]. A one-byte layer takes only the low byte.
    const int bytes = std::min(m_bytesPerPixel, 4);
    const size_t pixels = static_cast<size_t>(m_tileSize) * m_tileSize;
    for (int index = 0; index < m_tileCount; ++index) {
        uint8_t* out = tile(index);
        if (bytes == 4) {
            for (size_t p = 0; p < pixels; ++p)
                std::memcpy(out + p * 4, pixel, 4);
        } else {
            for (size_t p = 0; p < pixels; ++p)
                std::memcpy(out + p * static_cast<size_t>(bytes), pixel, static_cast<size_t>(bytes));
        }
        uploadTile(index);
    }
}

bool TextureLayer::colourAt(float x, float z, float rgba[4]) const
{
    const int n = m_samples;
    if (m_tiles.empty() || n < 2) return false;
    const float last = static_cast<float>(n - 1);
    // Written as a negation so that NaN coordinates are also rejected.
    if (!(x >= 0.0f && x <= last && z >= 0.0f && z <= last)) return false;
    // The floor of 1 avoids a zero divisor when N - 1 is smaller than 2^divisions.
    const int patch = std::max(1, (n - 1) >> m_divisions);
    // At x or z = N - 1 the patch index is one past the last tile; such
    // points read the last tile's edge pixel.
    const int column = std::min(static_cast<int>(x) / patch, m_tilesPerSide - 1);
    const int row = std::min(static_cast<int>(z) / patch, m_tilesPerSide - 1);
    const float perCell = static_cast<float>(m_tileSize) / static_cast<float>(patch);
    // Example: N = 257, divisions 1, T = 256 gives patch 128 and perCell 2. Then x = 200 falls in
    // column 1 with u = (200 - 128) x 2 = 144. At x = 256 the column is capped to 1 and u = 256 is
    // clamped to 255.
    int u = static_cast<int>((x - static_cast<float>(patch * column)) * perCell);
    int v = static_cast<int>((z - static_cast<float>(patch * row)) * perCell);
    u = std::clamp(u, 0, m_tileSize - 1);
    v = std::clamp(v, 0, m_tileSize - 1);
    const uint8_t* pixel = tile(row * m_tilesPerSide + column) +
                           (static_cast<size_t>(v) * m_tileSize + static_cast<size_t>(u)) * m_bytesPerPixel;
    // Scales byte 255 to about 1.0.
    constexpr float kByteToUnit = 0.003921569f;
    if (m_bytesPerPixel >= 3) {
        rgba[0] = pixel[0] * kByteToUnit;
        rgba[1] = pixel[1] * kByteToUnit;
        rgba[2] = pixel[2] * kByteToUnit;
    } else {
        rgba[0] = rgba[1] = rgba[2] = pixel[0] * kByteToUnit;
    }
    rgba[3] = 1.0f;
    return true;
}

bool TextureLayer::pixelRectOf(const GridRect& rect, PixelRect& pixels) const
{
    const int n = m_samples;
    if (m_tiles.empty() || n <= 0 || isEmpty(rect)) return false;
    auto toPixel = [&](int bound) {
        // The 64-bit value keeps bound x S from overflowing. Example: N = 257, S = 511 maps bound
        // 128 to 65408 / 257 = 254, and bound 257 maps to 511, which is then cut to 510.
        int64_t clamped = std::clamp(bound, 0, n);
        return static_cast<int>(clamped * m_layerSize / n);
    };
    pixels.left = toPixel(rect.left);
    pixels.top = toPixel(rect.top);
    pixels.right = std::min(toPixel(rect.right), m_layerSize - 1);
    pixels.bottom = std::min(toPixel(rect.bottom), m_layerSize - 1);
    return pixels.left <= pixels.right && pixels.top <= pixels.bottom;
}

template <class Visit> void TextureLayer::forEachTileIn(const PixelRect& pixels, Visit&& visit) const
{
    const int step = m_tileSize - 1;
    for (int i = 0; i < m_tilesPerSide; ++i) {
        for (int j = 0; j < m_tilesPerSide; ++j) {
            // Tile j spans columns j(T-1) through j(T-1)+T-1 inclusive. A pixel on a shared border
            // therefore belongs to two tiles, and both are visited.
            PixelRect part{std::max(pixels.left, j * step), std::max(pixels.top, i * step),
                           std::min(pixels.right, j * step + step), std::min(pixels.bottom, i * step + step)};
            if (part.left > part.right || part.top > part.bottom) continue;
            visit(i * m_tilesPerSide + j, part);
        }
    }
}

size_t TextureLayer::bytesIn(const PixelRect& pixels) const
{
    size_t total = 0;
    forEachTileIn(pixels, [&](int, const PixelRect& part) {
        // Shared border pixels are counted once for each tile that holds them, matching the copy
        // layout.
        total += static_cast<size_t>(part.right - part.left + 1) * static_cast<size_t>(part.bottom - part.top + 1) *
                 static_cast<size_t>(m_bytesPerPixel);
    });
    return total;
}

size_t TextureLayer::snapshotSize(const GridRect& rect) const
{
    PixelRect pixels;
    return pixelRectOf(rect, pixels) ? bytesIn(pixels) : 0;
}

std::vector<uint8_t> TextureLayer::snapshot(const GridRect& rect) const
{
    std::vector<uint8_t> copy;
    PixelRect pixels;
    if (!pixelRectOf(rect, pixels)) return copy;
    copy.resize(bytesIn(pixels));
    uint8_t* out = copy.data();
    const int step = m_tileSize - 1;
    const size_t pixelBytes = static_cast<size_t>(m_bytesPerPixel);
    forEachTileIn(pixels, [&](int index, const PixelRect& part) {
        const uint8_t* source = tile(index);
        // x0 and y0 are the tile's origin in whole-layer pixels and convert the part's bounds to
        // tile-local offsets.
        const int x0 = (index % m_tilesPerSide) * step;
        const int y0 = (index / m_tilesPerSide) * step;
        const size_t span = static_cast<size_t>(part.right - part.left + 1) * pixelBytes;
        for (int y = part.top; y <= part.bottom; ++y) {
            std::memcpy(out,
                        source + (static_cast<size_t>(y - y0) * m_tileSize + static_cast<size_t>(part.left - x0)) *
                                     pixelBytes,
                        span);
            out += span;
        }
    });
    return copy;
}

std::vector<uint8_t> TextureLayer::growSnapshot(const GridRect& newRect, const GridRect& oldRect,
                                                std::vector<uint8_t>&& oldCopy) const
{
    std::vector<uint8_t> old = std::move(oldCopy);
    PixelRect oldPixels;
    // An old copy whose size does not match its rectangle is ignored, and the result is simply a
    // fresh snapshot.
    bool haveOld = pixelRectOf(oldRect, oldPixels) && old.size() == bytesIn(oldPixels);
    GridRect both = newRect;
    if (isEmpty(newRect)) {
        both = oldRect;
    } else if (!isEmpty(oldRect)) {
        both.left = std::min(newRect.left, oldRect.left);
        both.top = std::min(newRect.top, oldRect.top);
        both.right = std::max(newRect.right, oldRect.right);
        both.bottom = std::max(newRect.bottom, oldRect.bottom);
    }
    std::vector<uint8_t> copy = snapshot(both);
    // Without a usable old copy, the current pixels of the union are all that is returned.
    if (!haveOld || copy.empty()) return copy;

    PixelRect pixels;
    // The result is not checked because a non-empty snapshot of both proves the mapping succeeds.
    pixelRectOf(both, pixels);
    // Where each tile's part of the old copy starts.
    std::vector<size_t> oldOffset(static_cast<size_t>(m_tileCount), 0);
    // {1, 1, 0, 0} has left greater than right and marks a tile that has no part in the old copy.
    std::vector<PixelRect> oldPart(static_cast<size_t>(m_tileCount), PixelRect{1, 1, 0, 0});
    const size_t pixelBytes = static_cast<size_t>(m_bytesPerPixel);
    size_t offset = 0;
    // Offsets accumulate in the same row-major order snapshot used, so they locate each tile's
    // block in the old copy.
    forEachTileIn(oldPixels, [&](int index, const PixelRect& part) {
        oldOffset[static_cast<size_t>(index)] = offset;
        oldPart[static_cast<size_t>(index)] = part;
        offset += static_cast<size_t>(part.right - part.left + 1) * static_cast<size_t>(part.bottom - part.top + 1) *
                  pixelBytes;
    });
    uint8_t* out = copy.data();
    forEachTileIn(pixels, [&](int index, const PixelRect& part) {
        // The union's pixel rectangle contains the old one and the mapping is monotone, so was
        // always lies inside part.
        const PixelRect& was = oldPart[static_cast<size_t>(index)];
        const size_t width = static_cast<size_t>(part.right - part.left + 1);
        const size_t oldWidth = static_cast<size_t>(was.right - was.left + 1);
        for (int y = part.top; y <= part.bottom; ++y) {
            if (was.left <= was.right && y >= was.top && y <= was.bottom) {
                const uint8_t* from = old.data() + oldOffset[static_cast<size_t>(index)] +
                                      static_cast<size_t>(y - was.top) * oldWidth * pixelBytes;
                std::memcpy(out + static_cast<size_t>(was.left - part.left) * pixelBytes, from, oldWidth * pixelBytes);
            }
            // The output advances by the full new width on every row, whether or not that row was
            // overlaid with old pixels.
            out += width * pixelBytes;
        }
    });
    return copy;
}

bool TextureLayer::restore(const GridRect& rect, const std::vector<uint8_t>& copy)
{
    PixelRect pixels;
    // Sizes are checked before any write, so a copy that does not fit leaves the tiles untouched.
    if (!pixelRectOf(rect, pixels) || copy.size() != bytesIn(pixels)) return false;
    const uint8_t* in = copy.data();
    const int step = m_tileSize - 1;
    const size_t pixelBytes = static_cast<size_t>(m_bytesPerPixel);
    forEachTileIn(pixels, [&](int index, const PixelRect& part) {
        uint8_t* target = m_tiles[static_cast<size_t>(index)].get();
        const int x0 = (index % m_tilesPerSide) * step;
        const int y0 = (index / m_tilesPerSide) * step;
        const size_t span = static_cast<size_t>(part.right - part.left + 1) * pixelBytes;
        // Each tile's block is written separately, so both copies of a shared border pixel are
        // restored.
        for (int y = part.top; y <= part.bottom; ++y) {
            std::memcpy(target + (static_cast<size_t>(y - y0) * m_tileSize + static_cast<size_t>(part.left - x0)) *
                                     pixelBytes,
                        in, span);
            in += span;
        }
    });
    // Uploads after all writes, so a tile is sent once.
    forEachTileIn(pixels, [&](int index, const PixelRect&) { uploadTile(index); });
    return true;
}

void TextureLayer::readBack(uint8_t* destination) const
{
    if (!destination || !m_currentPixels) return;
    // The GPU copy is used when the uploader can read the texture back; otherwise the memory tile
    // is copied.
    if (GetTextureUploader().readBack(m_currentTexture, m_tileSize, m_bytesPerPixel, destination)) return;
    std::memcpy(destination, m_currentPixels, tileBytes());
}

std::string TextureLayer::tileFileName(const char* base, int index) const
{
    return TileFileName(base, index, m_tileCount);
}

std::string TextureLayer::TileFileName(const char* base, int index, int tileCount)
{
    char name[32];
    std::string text(base ? base : "");
    // Example: base "terrain" gives "terrain3.png" for tile 3 of a layer with several tiles, and
    // "terrain.png" when there is only one tile. A null base is treated as empty.
    if (tileCount > 1) {
        std::snprintf(name, sizeof name, "%i.png", index);
        text += name;
    } else {
        text += ".png";
    }
    return text;
}
