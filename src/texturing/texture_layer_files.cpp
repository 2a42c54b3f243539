// Reading and writing a texture layer's tile pictures.
#include "image/png_codec.h"
#include "image/png_read_ahead.h"
#include "props/file_transaction.h"
#include "props/file_writes.h"
#include "shared/content_hash.h"
#include "shared/message_box.h"
#include "shared/regular_file.h"
#include "texturing/texture_layer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

const char* formatName(LayerFormat format)
{
    switch (format) {
    case LayerFormat::Colour:
        return "colour map";
    case LayerFormat::Mask:
        return "detail mask";
    case LayerFormat::Lightmap:
        return "lightmap";
    case LayerFormat::Any:
        break;
    }
    return "texture layer";
}

// The pixel size a layer of this format keeps for a picture of `bytes`
// bytes per pixel (8 bits per channel after the reader), or 0 when it
// cannot take it. wanted is the size earlier tiles fixed, 0 for the first.
int acceptedBytes(LayerFormat format, int bytes, int wanted)
{
    if (wanted) {
        // Later tiles follow the first; a mask never takes anything but
        // four weights (a guessed fourth weight would repaint the ground).
        if (format == LayerFormat::Mask) return bytes == 4 ? 4 : 0;
        return wanted;
    }
    switch (format) {
    case LayerFormat::Colour:
        return 3;
    case LayerFormat::Mask:
        return bytes == 4 ? 4 : 0;
    case LayerFormat::Lightmap:
        return bytes == 1 || bytes == 2 ? 1 : 3;
    case LayerFormat::Any:
        return bytes == 1 || bytes == 2 ? 1 : bytes == 3 || bytes == 6 ? 3 : 4;
    }
    return 0;
}

// Channel c of a source pixel as an 8-bit value; 16-bit samples (2, 6 and
// 8 bytes per pixel, little-endian) keep their high byte.
inline uint8_t channel(const uint8_t* pixel, int bytes, int c)
{
    switch (bytes) {
    case 1:
        return pixel[0];
    case 2:
        return pixel[1];
    case 3:
        return pixel[c];
    case 4:
        return pixel[c];
    case 6:
        return pixel[2 * c + 1];
    case 8:
        return pixel[2 * c + 1];
    }
    return 0;
}

inline int channelsOf(int bytes)
{
    return bytes == 1 || bytes == 2 ? 1 : bytes == 3 || bytes == 6 ? 3 : 4;
}

// Converts count pixels between layouts: grey spreads to every colour
// channel, colour becomes grey by luminance, a missing alpha is opaque.
void convertPixels(const uint8_t* from, int fromBytes, uint8_t* to, int toBytes, size_t count)
{
    const int channels = channelsOf(fromBytes);
    for (size_t p = 0; p < count; ++p, from += fromBytes, to += toBytes) {
        uint8_t r = channel(from, fromBytes, 0);
        uint8_t g = channels == 1 ? r : channel(from, fromBytes, 1);
        uint8_t b = channels == 1 ? r : channel(from, fromBytes, 2);
        uint8_t a = channels == 4 ? channel(from, fromBytes, 3) : 255;
        if (toBytes == 1) {
            to[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
        } else {
            to[0] = r;
            to[1] = g;
            to[2] = b;
            if (toBytes == 4) to[3] = a;
        }
    }
}

} // namespace

// Returns false with problem left empty when the file is absent, so load can tell a missing tile
// (quiet) from one that is there but unusable (problem set). converted is only ever set to true
// here, never cleared, so it gathers across all tiles of one load.
bool TextureLayer::readTile(int index, const std::string& path, PngReadAhead* pictures, std::string& problem,
                            bool& converted)
{
    if (!fileExists(path)) return false;
    png_codec::ReadOutcome read = PngReadAhead::Read(pictures, path, true);
    // The reader's own report runs before ok is checked, so a damaged file gets it as well as the
    // problem text below.
    png_codec::ReportReadProblem(path.c_str(), read);
    png_codec::Picture& picture = read.picture;
    if (!read.ok) {
        problem = path + " cannot be read (it is damaged or not a picture)";
        return false;
    }
    // Size is checked before format, so a wrong-sized picture is reported by its dimensions even
    // when its pixel layout would also be refused.
    if (picture.width != m_tileSize || picture.height != m_tileSize) {
        problem = path + " is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                  " pixels, the map's tiles are " + std::to_string(m_tileSize) + " x " + std::to_string(m_tileSize);
        return false;
    }
    const int bytes = picture.bytesPerPixel;
    // Tile 0 passes 0 so it chooses the layout; every later tile passes the layout tile 0 fixed.
    const int keep = acceptedBytes(m_format, bytes, index == 0 ? 0 : m_bytesPerPixel);
    if (keep == 0 || (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4 && bytes != 6 && bytes != 8)) {
        problem = path + " has " + std::to_string(bytes) + " bytes per pixel, a " + formatName(m_format) + " needs " +
                  std::to_string(m_format == LayerFormat::Mask ? 4 : m_bytesPerPixel);
        return false;
    }
    // From here the layer's layout is fixed for this load, and later tiles are checked and
    // converted against it.
    m_bytesPerPixel = keep;
    if (bytes == keep) {
        // The decoded picture is the tile, byte for byte: keep its buffer.
        m_tiles[static_cast<size_t>(index)] = std::move(picture.pixels);
        return true;
    }
    // Holds m_tileSize * m_tileSize pixels at keep bytes each; for example, a 256-pixel colour
    // tile read as RGBA becomes 65536 pixels of 3 bytes.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[tileBytes()]);
    convertPixels(picture.pixels.get(), bytes, pixels.get(), keep, static_cast<size_t>(m_tileSize) * m_tileSize);
    converted = true;
    m_tiles[static_cast<size_t>(index)] = std::move(pixels);
    return true;
}

// Clears the layer and lays out its tiles for size, then reads and uploads each tile in index
// order. The first tile that fails stops the load. Only a file that exists but cannot be used
// raises the warning and sets the unreadable flag; a missing file fails quietly.
bool TextureLayer::load(const char* fileName, int size, PngReadAhead* pictures)
{
    release();
    m_lastLoadUnreadable = false;
    m_fileName = fileName ? fileName : "";
    if (!layOut(size)) return false;
    // Zero lets readTile treat tile 0 as the first and let it choose the layout.
    m_bytesPerPixel = 0;
    m_tiles.clear();
    m_tiles.resize(static_cast<size_t>(m_tileCount));
    generateTextures();
    std::string problem;
    bool converted = false;
    for (int index = 0; index < m_tileCount; ++index) {
        if (!readTile(index, tileFileName(m_fileName.c_str(), index), pictures, problem, converted)) {
            if (!problem.empty()) {
                m_lastLoadUnreadable = true;
                const std::string text = std::string("The ") + formatName(m_format) + " was not loaded: " + problem +
                                         ". A blank layer is used instead; the file is kept unless you paint on "
                                         "the layer.";
                ShowMessageBox("Map", text.c_str(), MessageIcon::Warning);
            }
            // release clears the name as well, so it is saved and put back; the caller then builds
            // a blank layer that still carries this layer's file name.
            String name = m_fileName;
            release();
            m_fileName = name;
            return false;
        }
        // Each tile is uploaded as soon as it is read, before the next file is decoded.
        selectTile(index);
        uploadCurrent();
    }
    // A single notice for the whole layer, giving the layout the first tile chose, however many
    // tiles were converted.
    if (converted) {
        const std::string text = std::string("The ") + formatName(m_format) + " tiles of " + m_fileName.c_str() +
                                 " were converted to " + std::to_string(m_bytesPerPixel) + " bytes per pixel.";
        ShowMessageBox("Map", text.c_str(), MessageIcon::Information);
    }
    selectTile(0);
    return true;
}

bool TextureLayer::writeTile(int index, const std::string& path) const
{
    // Pictures are written as PNG whatever the name, and a staged name
    // always ends in ".png"; any other name is written beside it and renamed.
    const bool pngName = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    const std::string written = pngName ? path : path + ".png";
    bool ok = png_codec::WritePng(written.c_str(), tile(index), m_tileSize, m_tileSize, m_bytesPerPixel);
    if (ok && !pngName && std::rename(written.c_str(), path.c_str()) != 0) {
        // remove may overwrite errno, so the rename's error is saved and put back for the caller
        // to report.
        const int error = errno;
        std::remove(written.c_str());
        errno = error;
        ok = false;
    }
    return ok;
}

// Two tiles whose pixel bytes are equal but whose tile size or layout differ get different values,
// because both are hashed ahead of the pixels.
uint64_t TextureLayer::tileFingerprint(int index) const
{
    // What writeTile's bytes depend on: the encoder's input and its layout.
    return ContentHash()
        .text("png tile 1")
        .value(m_tileSize)
        .value(m_bytesPerPixel)
        .bytes(tile(index), tileBytes())
        .result();
}

// Hashes every tile in index order. keepUnreadableFiles records it for the blank layer, so
// planSave can tell whether anything was painted since.
uint64_t TextureLayer::pixelChecksum() const
{
    ContentHash hash;
    for (const auto& pixels : m_tiles)
        hash.bytes(pixels.get(), tileBytes());
    return hash.result();
}

// For each tile name of this layer's grid, records the name if the file exists. The blank checksum
// is taken at the end, after the caller has created the blank layer.
void TextureLayer::keepUnreadableFiles(const char* fileName)
{
    // Tile names follow the layout the map's divisions give, whether or not
    // the blank layer has tiles.
    const int saved = m_tileCount;
    // For example, divisions 2 gives 16 names. The real tile count is put back after the loop.
    m_tileCount = 1 << (2 * m_divisions);
    m_keptFiles.assign(static_cast<size_t>(m_tileCount), std::string());
    bool any = false;
    for (int index = 0; index < m_tileCount; ++index) {
        std::string name = tileFileName(fileName, index);
        if (fileExists(name)) {
            m_keptFiles[static_cast<size_t>(index)] = name;
            any = true;
        }
    }
    m_tileCount = saved;
    // An empty list means nothing is kept, so planSave then writes the layer as usual.
    if (!any) m_keptFiles.clear();
    m_blankChecksum = pixelChecksum();
}

// Copies from onto the transaction's staged name for target, in 64 KiB chunks. A short read ends
// the loop, and ferror decides whether it was the end of the file or an error. The first errno is
// kept. A failed fclose on the output counts only if the copy had succeeded. The failure is
// recorded in the transaction, with EIO when errno was 0.
bool TextureLayer::stageCopy(const std::string& from, const std::string& target, FileTransaction& transaction)
{
    const std::string staged = transaction.stage(target);
    FILE* in = OpenRegularFile(from.c_str());
    FILE* out = in ? std::fopen(staged.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buffer[1 << 16];
    while (ok) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got > 0 && std::fwrite(buffer, 1, got, out) != got) ok = false;
        if (got < sizeof buffer) {
            ok = ok && !std::ferror(in);
            break;
        }
    }
    int error = ok ? 0 : errno;
    if (out && std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (in) std::fclose(in);
    if (!ok) transaction.fail(target, error ? error : EIO);
    return ok;
}

void TextureLayer::finishSave()
{
    // Kept files are dropped only after a committed save that wrote painted tiles over them;
    // otherwise they stay for the next save.
    if (m_replacingKeptFiles) m_keptFiles.clear();
    m_replacingKeptFiles = false;
}

bool TextureLayer::save(FileTransaction* transaction)
{
    std::vector<FileWrite> writes;
    if (!planSave(transaction, writes)) return false;
    return WriteFiles(writes, transaction);
}

// Without a transaction, kept files play no part and every tile is planned as a write. With one,
// an unpainted blank layer plans no tile writes at all, so it never replaces the unreadable file.
// A painted one first stages a copy of each kept file, then plans its tiles over the originals.
bool TextureLayer::planSave(FileTransaction* transaction, std::vector<FileWrite>& writes)
{
    m_saveNotes.clear();
    m_replacingKeptFiles = false;
    if (!m_keptFiles.empty() && transaction) {
        const bool painted = pixelChecksum() != m_blankChecksum;
        for (size_t index = 0; index < m_keptFiles.size(); ++index) {
            const std::string& kept = m_keptFiles[index];
            if (kept.empty()) continue;
            std::string target = tileFileName(m_fileName.c_str(), static_cast<int>(index));
            if (!painted) {
                // The blank stand-in is not the user's work: the file stays,
                // or goes along under the new name of a "Save As".
                if (target != kept && !stageCopy(kept, target, *transaction)) return false;
                continue;
            }
            // Drops the last four characters, the extension; for example, "map_c0.png" becomes
            // "map_c0.unreadable.png".
            std::string copy = kept.substr(0, kept.size() - 4) + ".unreadable.png";
            if (!stageCopy(kept, copy, *transaction)) return false;
            m_saveNotes += (m_saveNotes.empty() ? "" : "\n") + kept + " could not be read; the painted " +
                           formatName(m_format) + " was saved in its place and the file kept as " + copy + ".";
        }
        if (!painted) return true;
        m_replacingKeptFiles = true;
    }
    for (int index = 0; index < static_cast<int>(m_tiles.size()); ++index) {
        // The writes capture this and index, so the layer has to stay alive and unchanged until
        // WriteFiles has run them.
        writes.push_back({tileFileName(m_fileName.c_str(), index),
                          [this, index](const std::string& path) { return writeTile(index, path); }, tileBytes(),
                          [this, index] { return tileFingerprint(index); }});
    }
    return true;
}
