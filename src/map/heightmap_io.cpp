/*
 * Writes a heightfield as a picture or an OBJ mesh. Pictures quantise each height to steps of
 * heightScale divided by 256 or 65536; PNG rows are produced one at a time as the encoder asks for
 * them, other formats go through one whole little-endian buffer handed to Image. The OBJ writer
 * formats vertex and face lines into a string that is flushed to the file as it grows.
 * ExportHeightmap picks the writer from the extension and writes to the path FileTransaction
 * stages, whose commit decides the result.
 */
#include "map/heightmap_io.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image/image.h"
#include "image/png_codec.h"
#include "map/map_paths.h"
#include "props/file_transaction.h"
#include "shared/content_hash.h"
#include "shared/progress_bar.h"
#include "terrain/heightfield.h"

namespace {

// Quantises to 0..maxValue; NaN becomes 0.
unsigned quantise(float height, float step, unsigned maxValue)
{
    // A height scale so small that its step is zero puts every height
    // above the ground at the top.
    if (!(step > 0.0f)) return height > 0.0f ? maxValue : 0;
    // Truncates rather than rounds. With heightScale 100 at 16 bits the step is 100/65536, so a
    // height of 50 gives 32768; a height of 100 gives 65536 and is clamped to 65535; negative
    // heights and NaN fail the next test and give 0.
    float value = height / step;
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(maxValue)) return maxValue;
    return static_cast<unsigned>(value);
}

bool writePicture(const Heightfield& heightfield, const char* path, int bytesPerSample)
{
    int n = heightfield.size();
    if (n <= 0) return false;
    const float* heights = heightfield.heights();
    // One step is a 256th or 65536th of heightScale, so heights from 0 up to heightScale span the
    // whole sample range.
    const float step = heightfield.heightScale / (bytesPerSample == 2 ? 65536.0f : 256.0f);
    const unsigned maxValue = bytesPerSample == 2 ? 65535 : 255;
    if (HasExtension(path, ".png")) {
        // A map save writes its heightmap on a worker thread: rows are
        // quantised as the encoder takes them (big-endian, as the file
        // stores them), and nothing touches shared state.
        return png_codec::WritePngRows(path, n, n, bytesPerSample, [&](int row, unsigned char* bytes) {
            const float* line = heights + static_cast<size_t>(row) * static_cast<size_t>(n);
            for (int x = 0; x < n; ++x) {
                const unsigned value = quantise(line[x], step, maxValue);
                if (bytesPerSample == 2) {
                    bytes[2 * x] = static_cast<unsigned char>(value >> 8);
                    bytes[2 * x + 1] = static_cast<unsigned char>(value & 0xFF);
                } else {
                    bytes[x] = static_cast<unsigned char>(value);
                }
            }
        });
    }
    // The non-PNG path stores 16-bit samples low byte first, the opposite of the PNG rows above.
    size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    auto* pixels = new unsigned char[count * static_cast<size_t>(bytesPerSample)];
    for (size_t i = 0; i < count; ++i) {
        unsigned value = quantise(heights[i], step, maxValue);
        if (bytesPerSample == 2) {
            pixels[2 * i] = static_cast<unsigned char>(value & 0xFF);
            pixels[2 * i + 1] = static_cast<unsigned char>(value >> 8);
        } else {
            pixels[i] = static_cast<unsigned char>(value);
        }
    }
    Image picture(pixels, n, n, bytesPerSample, path);
    return picture.Save();
}

// The buffer is checked only after a whole row, so it can grow past this size by up to one row
// before it is written.
constexpr size_t kObjFlushBytes = 1 << 20;

// "%.4f" as printf writes it (both round the exact binary value).
void appendFixed4(std::string& out, double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    out.append(text, result.ptr);
}

void appendNumber(std::string& out, long value)
{
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendFace(std::string& out, long a, long b, long c)
{
    out += "f ";
    appendNumber(out, a);
    out += ' ';
    appendNumber(out, b);
    out += ' ';
    appendNumber(out, c);
    out += '\n';
}

// The progress bar over a long export; its value moves in whole percents,
// so asking every row costs nothing.
class ObjProgress {
public:
    ObjProgress() { ProgressBar_Create(); }
    ~ObjProgress() { ProgressBar_Destroy(); }
    ObjProgress(const ObjProgress&) = delete;
    ObjProgress& operator=(const ObjProgress&) = delete;
    // Row done of rows maps to from plus its share of the way: the vertex pass fills 0 to 35 and
    // the face pass 35 to 100, so the last face row with n 4097 sets exactly 100.
    void row(int done, int rows, float from, float share)
    {
        if (rows > 0) ProgressBar_Set(from + share * static_cast<float>(done + 1) / static_cast<float>(rows));
    }
};

} // namespace

bool WriteHeightmapPicture16(const Heightfield& heightfield, const char* path)
{
    return writePicture(heightfield, path, 2);
}

// Hashes a format text, the side, the scale's bytes and every float height, so any change to the
// side, the scale or a single height gives a different fingerprint; with a side of 0 or less no
// heights are hashed.
uint64_t HeightmapPicture16Fingerprint(const Heightfield& heightfield)
{
    const int n = heightfield.size();
    const float scale = heightfield.heightScale;
    const size_t samples = n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(n) : 0;
    return ContentHash()
        .text("heightmap png16 1")
        .value(n)
        .bytes(&scale, sizeof scale)
        .bytes(heightfield.heights(), samples * sizeof(float))
        .result();
}

bool WriteHeightmapPicture8(const Heightfield& heightfield, const char* path)
{
    return writePicture(heightfield, path, 1);
}

bool WriteObj(const Heightfield& heightfield, const char* path, String* error)
{
    int n = heightfield.size();
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        if (error) error->format("Could not open %s for writing: %s.", path, std::strerror(errno));
        return false;
    }
    // A 4097 map is 16.8 million vertex lines and 33.5 million faces (well
    // over a gigabyte): lines are formatted into one buffer by hand, and
    // the progress bar moves with every few rows.
    ObjProgress progress;
    std::string buffer;
    buffer.reserve(kObjFlushBytes + 256);
    bool ok = true;
    // After the first failed write ok stays false, and the buffer is still cleared so the loops
    // stop without growing it further.
    auto flush = [&] {
        if (ok && !buffer.empty()) ok = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
        buffer.clear();
    };
    buffer += "#terrain\n\n g terrain\n";
    const float* heights = heightfield.heights();
    for (int z = 0; z < n && ok; ++z) {
        for (int x = 0; x < n; ++x) {
            buffer += "v ";
            appendFixed4(buffer, double(x));
            buffer += ' ';
            appendFixed4(buffer, double(heights[static_cast<size_t>(z) * n + x]));
            buffer += ' ';
            appendFixed4(buffer, double(z));
            buffer += '\n';
        }
        if (buffer.size() >= kObjFlushBytes) flush();
        progress.row(z, n, 0.0f, 35.0f);
    }
    for (int z = 0; z < n - 1 && ok; ++z) {
        for (int x = 0; x < n - 1; ++x) {
            // OBJ vertices are numbered from 1 in row order, so a is the vertex at x, z, b its
            // right neighbour, c the one below and d the diagonal; with n 3 at x 0, z 0 they are
            // 1, 2, 4 and 5, giving triangles 1 4 2 and 2 4 5.
            long a = static_cast<long>(n) * z + x + 1;
            long b = a + 1;
            long c = a + n;
            long d = c + 1;
            appendFace(buffer, a, c, b);
            appendFace(buffer, b, c, d);
        }
        if (buffer.size() >= kObjFlushBytes) flush();
        progress.row(z, n - 1, 35.0f, 65.0f);
    }
    flush();
    // errno is taken right after the last write, before fflush and fclose can change it; when no
    // call set it the message falls back to EIO.
    int reason = ok ? 0 : errno;
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    if (!ok && !reason) reason = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (!ok && error) error->format("Could not write %s: %s.", path, std::strerror(reason ? reason : EIO));
    return ok;
}

// Names the format ExportHeightmap would write for the extension, or null for any extension it
// refuses.
const char* HeightmapExportKind(const char* path)
{
    if (HasExtension(path, ".png")) return "16-bit PNG";
    if (HasExtension(path, ".tga")) return "8-bit TGA";
    if (HasExtension(path, ".obj")) return "OBJ mesh";
    return nullptr;
}

bool ExportHeightmap(const Heightfield& heightfield, const char* path, String* error)
{
    const char* extension = FileExtension(path);
    if (!extension) {
        if (error) error->format("%s has no extension; use .png, .tga or .obj.", path);
        return false;
    }
    const bool png = HasExtension(path, ".png");
    const bool obj = HasExtension(path, ".obj");
    if (!png && !obj && !HasExtension(path, ".tga")) {
        if (error) error->format("Heightmaps cannot be written as %s pictures; use .png, .tga or .obj.", extension);
        return false;
    }
    // Written beside the target and renamed over it only when complete, so a
    // full disk never costs the user the previous export.
    FileTransaction file;
    const std::string staged = file.stage(path);
    String writeError;
    // Cleared first, so the errno passed to file.fail comes from this write, with EIO when the
    // writer failed without setting it.
    errno = 0;
    bool written = obj   ? WriteObj(heightfield, staged.c_str(), &writeError)
                   : png ? WriteHeightmapPicture16(heightfield, staged.c_str())
                         : WriteHeightmapPicture8(heightfield, staged.c_str());
    if (!written) file.fail(path, errno ? errno : EIO);
    if (!file.commit()) {
        if (error) {
            const std::string& reason = file.failedReason();
            error->format("Could not write %s%s%s.", path, reason.empty() ? "" : ": ", reason.c_str());
        }
        return false;
    }
    return true;
}
