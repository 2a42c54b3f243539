// PNG reading and writing through libpng.
//
// libpng reports errors by longjmp. Each setjmp sits in a function whose
// own locals are not used after the jump; everything that must survive
// (the pixel buffer, the message) lives in a state record owned by the
// caller, which frees it. No C++ object with a destructor is alive in the
// frames the jump crosses.
#include "image/image.h"

#include "image/image_io.h"
#include "image/png_codec.h"
#include "image/png_plain_reader.h"
#include "shared/message_box.h"
#include "shared/progress_bar.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

struct PngReadState {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
    uint64_t compressedBytes = 0; // sum of the IDAT chunk lengths
    bool force8Bit = true;
    float progress = 0.0f;

    unsigned char* pixels = nullptr; // new[], owned by the caller
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    char message[160] = {};
};

struct PngWriteState {
    const unsigned char* pixels = nullptr;
    // Instead of pixels: fills row y (width * bytesPerPixel bytes, 16-bit
    // samples big-endian as the file stores them) into rowBuffer.
    const std::function<void(int, unsigned char*)>* fillRow = nullptr;
    unsigned char* rowBuffer = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    int bitDepth = 0;
    int pngColorType = 0;
    float progress = 0.0f;
    std::FILE* file = nullptr;
    char message[160] = {};
};

void StoreMessage(char* target, size_t capacity, const char* text)
{
    std::snprintf(target, capacity, "%s", text ? text : "unknown error");
}

void ReadError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    StoreMessage(state->message, sizeof state->message, text);
    png_longjmp(png, 1);
}

void WriteError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    StoreMessage(state->message, sizeof state->message, text);
    png_longjmp(png, 1);
}

// Warnings (odd colour profiles, unknown chunks) do not stop a load.
void IgnoreWarning(png_structp, png_const_charp) {}

constexpr png_uint_32 kMaxUsableSide = 16384;

void ReadFromMemory(png_structp png, png_bytep target, size_t count)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count > state->size - state->position) png_error(png, "the file ends early");
    std::memcpy(target, state->bytes + state->position, count);
    state->position += count;
}

// Sums the IDAT lengths so that a header promising far more pixels than the
// compressed data can hold is refused before its buffer is allocated.
uint64_t CompressedDataBytes(const unsigned char* bytes, size_t size)
{
    uint64_t total = 0;
    size_t position = 8;
    while (size - position >= 12) {
        uint32_t length = uint32_t(bytes[position]) << 24 | uint32_t(bytes[position + 1]) << 16 |
                          uint32_t(bytes[position + 2]) << 8 | bytes[position + 3];
        const unsigned char* type = bytes + position + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) total += length;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (length > size - position - 12) {
            total += size - position - 12; // a truncated last chunk
            break;
        }
        position += 12 + size_t(length);
    }
    return total;
}

bool DecodePng(PngReadState* state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, ReadError, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    state->position = 8;
    // No picture the program uses is wider than the largest texture it
    // makes; a header promising more is refused before any row is decoded.
    png_set_user_limits(png, kMaxUsableSide, kMaxUsableSide);
    // Text, profiles and the other ancillary chunks are never used: they
    // are skipped unread, and few of them are kept at all.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    png_set_chunk_cache_max(png, 128);
    // libpng allocates an ancillary chunk (text, profile) at the length its
    // header states before reading it, and inflates compressed ones up to
    // this limit; without one, a 100-byte file can ask for 2 GB. No chunk
    // can be longer than the file; 8 MB leaves room for inflated profiles.
    size_t chunkLimit = state->size + 1024;
    chunkLimit = chunkLimit < (8u << 20) ? (8u << 20) : chunkLimit > (64u << 20) ? (64u << 20) : chunkLimit;
    png_set_chunk_malloc_max(png, chunkLimit);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    uint64_t inputChannels = png_get_channels(png, info);

    // Every input becomes grey, RGB or RGBA of 8 or 16 bits per sample.
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY && hasTransparency)) {
        png_set_gray_to_rgb(png); // grey with alpha has no layout of its own
    }
    if (bitDepth == 16) {
        if (state->force8Bit) {
            png_set_strip_16(png);
        } else {
            png_set_swap(png); // memory holds little-endian samples
        }
    }
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int channels = png_get_channels(png, info);
    int outDepth = png_get_bit_depth(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    int bytesPerPixel = channels * outDepth / 8;
    if ((outDepth != 8 && outDepth != 16) || (channels != 1 && channels != 3 && channels != 4)) {
        png_error(png, "unsupported pixel layout");
    }
    uint64_t total = image_io::PixelBytes(width, height, bytesPerPixel);
    if (total == 0 || rowBytes != size_t(width) * size_t(bytesPerPixel)) png_error(png, "picture too large");
    // Deflate expands at most about 1032 to 1 (plus a margin for small
    // pictures): a header promising more rows than the compressed data can
    // hold is a truncated or forged file, refused before allocating.
    uint64_t rawBytes = ((uint64_t(width) * uint64_t(bitDepth) * uint64_t(inputChannels) + 7) / 8 + 1) * height;
    if (rawBytes / 1100 > state->compressedBytes + 1024) png_error(png, "the file ends early");

    state->pixels = image_io::AllocatePixels(total);
    if (!state->pixels) png_error(png, "out of memory");
    state->width = int(width);
    state->height = int(height);
    state->bytesPerPixel = bytesPerPixel;

    float step = state->progress != 0.0f ? state->progress / float(height) / float(passes) : 0.0f;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) {
            png_read_row(png, state->pixels + size_t(row) * rowBytes, nullptr);
            if (step != 0.0f) ProgressBar_Add(step);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool EncodePng(PngWriteState* state)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, WriteError, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, state->file);
    png_set_compression_level(png, 1);
    // One filter for every row instead of libpng's per-row trial of all five:
    // on 16-bit heightmaps "up" gives files as small as the trial (17.5 MB
    // for a 4097 map) while writing about a third faster, and it is the
    // cheapest filter to undo when the file is read again.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(state->width), png_uint_32(state->height), state->bitDepth, state->pngColorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (state->bitDepth == 16 && !state->fillRow) png_set_swap(png);

    size_t rowBytes = size_t(state->width) * size_t(state->bytesPerPixel);
    float step = state->progress != 0.0f ? state->progress / float(state->height) : 0.0f;
    for (int row = 0; row < state->height; ++row) {
        if (state->fillRow) {
            (*state->fillRow)(row, state->rowBuffer);
            png_write_row(png, state->rowBuffer);
        } else {
            png_write_row(png, state->pixels + size_t(row) * rowBytes);
        }
        if (step != 0.0f) ProgressBar_Add(step);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

const png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

enum class Decoded { Ok, NotPng, Damaged };

// The PNG in memory as pixels; progress advances the bar over the rows
// (0: no bar at all, as on worker threads). rearrangeable: null, or bytes
// when the caller is done with them after this (png_plain::Decode).
Decoded DecodeMemory(const unsigned char* bytes, size_t size, unsigned char* rearrangeable, bool force8Bit,
                     float progress, png_codec::Picture& out, std::string& problem)
{
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return Decoded::NotPng;
    // The files the program writes take the fast way; whatever it declines
    // libpng reads, and says what is wrong.
    if (png_plain::Decode(bytes, size, rearrangeable, force8Bit, progress, out)) return Decoded::Ok;
    PngReadState state;
    state.progress = progress;
    state.bytes = bytes;
    state.size = size;
    state.force8Bit = force8Bit;
    state.compressedBytes = CompressedDataBytes(bytes, size);
    if (!DecodePng(&state)) {
        delete[] state.pixels;
        problem = state.message;
        return Decoded::Damaged;
    }
    out.pixels.reset(state.pixels);
    out.width = state.width;
    out.height = state.height;
    out.bytesPerPixel = state.bytesPerPixel;
    return Decoded::Ok;
}

// PNG colour type and bit depth of an Image layout; false when the pixel
// size does not match the colour type (the buffer would be written short
// or read past its end).
bool PngLayout(int colorType, int bytesPerPixel, PngWriteState& state)
{
    int channels = 0;
    int bitDepth = 8;
    switch (colorType) {
    case Image::kGrey:
        state.pngColorType = PNG_COLOR_TYPE_GRAY, channels = 1, bitDepth = bytesPerPixel * 8;
        break;
    case Image::kRgb:
        state.pngColorType = PNG_COLOR_TYPE_RGB, channels = 3, bitDepth = bytesPerPixel / 3 * 8;
        break;
    case Image::kRgba:
        state.pngColorType = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4, bitDepth = bytesPerPixel / 4 * 8;
        break;
    default:
        return false;
    }
    state.bitDepth = bitDepth;
    return (bitDepth == 8 || bitDepth == 16) && channels * bitDepth / 8 == bytesPerPixel;
}

// Writes the pixels the state names to path; errno tells why it failed
// when the system knows.
bool WriteFile(const char* path, PngWriteState& state)
{
    if ((!state.pixels && !state.fillRow) || image_io::PixelBytes(state.width, state.height, state.bytesPerPixel) == 0)
        return false;
    std::unique_ptr<unsigned char[]> row;
    if (state.fillRow) {
        row.reset(new (std::nothrow) unsigned char[size_t(state.width) * size_t(state.bytesPerPixel)]);
        if (!row) return false;
        state.rowBuffer = row.get();
    }
    state.file = std::fopen(path, "wb");
    if (!state.file) return false;
    // libpng hands over each 8 KB data chunk in three small writes, and the
    // stdio buffer is one page: a 4097 map took 32,000 write calls. With a
    // buffer of our own (stdio ignores the size without one) it takes a few
    // hundred. The bytes are the same.
    constexpr size_t kBufferBytes = size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferBytes]);
    if (buffer) std::setvbuf(state.file, buffer.get(), _IOFBF, kBufferBytes);
    bool ok = EncodePng(&state);
    int error = ok ? 0 : errno;
    if (std::fflush(state.file) != 0 || std::ferror(state.file)) {
        if (ok) error = errno;
        ok = false;
    }
    if (std::fclose(state.file) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    // A half-written picture would later load as garbage or fail obscurely.
    if (!ok) {
        std::remove(path);
        errno = error;
    }
    return ok;
}

} // namespace

namespace png_codec {

ReadOutcome ReadPng(const char* path, bool force8Bit, image_io::FileBytes* fileBuffer)
{
    ReadOutcome outcome;
    image_io::FileBytes own;
    image_io::FileBytes& file = fileBuffer ? *fileBuffer : own;
    image_io::ReadStatus status =
        fileBuffer ? image_io::ReadWholeFileReusing(path, file) : image_io::ReadWholeFile(path, file);
    if (status != image_io::ReadStatus::Ok) {
        if (status != image_io::ReadStatus::CannotOpen) outcome.problem = "cannot be read";
        return outcome;
    }
    outcome.ok = DecodeMemory(file.data.get(), file.size, file.data.get(), force8Bit, 0.0f, outcome.picture,
                              outcome.problem) == Decoded::Ok;
    return outcome;
}

void ReportReadProblem(const char* path, const ReadOutcome& outcome)
{
    if (!outcome.ok && !outcome.problem.empty())
        ShowErrorBox("Incorrect PNG: %s: %s", path ? path : "", outcome.problem.c_str());
}

bool WritePng(const char* path, const unsigned char* pixels, int width, int height, int bytesPerPixel)
{
    // The colour type an Image derives from its pixel size.
    const int colorType = bytesPerPixel == 1 || bytesPerPixel == 2   ? Image::kGrey
                          : bytesPerPixel == 4 || bytesPerPixel == 8 ? Image::kRgba
                                                                     : Image::kRgb;
    PngWriteState state;
    if (!path || !PngLayout(colorType, bytesPerPixel, state)) return false;
    state.pixels = pixels;
    state.width = width;
    state.height = height;
    state.bytesPerPixel = bytesPerPixel;
    return WriteFile(path, state);
}

bool WritePngRows(const char* path, int width, int height, int bytesPerPixel,
                  const std::function<void(int row, unsigned char* bytes)>& fillRow)
{
    const int colorType = bytesPerPixel == 1 || bytesPerPixel == 2   ? Image::kGrey
                          : bytesPerPixel == 4 || bytesPerPixel == 8 ? Image::kRgba
                                                                     : Image::kRgb;
    PngWriteState state;
    if (!path || !fillRow || !PngLayout(colorType, bytesPerPixel, state)) return false;
    state.fillRow = &fillRow;
    state.width = width;
    state.height = height;
    state.bytesPerPixel = bytesPerPixel;
    return WriteFile(path, state);
}

} // namespace png_codec

bool Image::LoadPNG()
{
    image_io::FileBytes file;
    image_io::ReadStatus status = image_io::ReadWholeFile(m_fileName, file);
    if (status != image_io::ReadStatus::Ok) {
        // The pending progress is consumed whether or not the file opened.
        m_progressAmount = 0.0f;
        if (status != image_io::ReadStatus::CannotOpen) ShowErrorBox("Incorrect PNG: %s: cannot be read", m_fileName);
        return false;
    }
    return LoadPNG(file.data.get(), file.size, file.data.get());
}

bool Image::LoadPNG(const unsigned char* bytes, size_t size, unsigned char* rearrangeable)
{
    const float progress = m_progressAmount;
    m_progressAmount = 0.0f;
    png_codec::Picture picture;
    std::string problem;
    switch (DecodeMemory(bytes, size, rearrangeable, m_force8Bit, progress, picture, problem)) {
    case Decoded::NotPng:
        return false;
    case Decoded::Damaged:
        ShowErrorBox("Incorrect PNG: %s: %s", m_fileName ? m_fileName : "", problem.c_str());
        return false;
    case Decoded::Ok:
        break;
    }
    Adopt(picture.pixels.release(), picture.width, picture.height, picture.bytesPerPixel, 0, 0);
    return true;
}

bool Image::SavePNG()
{
    if (!m_fileName) return false;
    // A name already ending in ".png" in any case is kept: on a
    // case-sensitive file system "X.PNG" and "X.png" are different files.
    const char* dot = std::strrchr(m_fileName, '.');
    if (!image_io::HasExtension(m_fileName, ".png")) {
        size_t stem = dot ? size_t(dot - m_fileName) : std::strlen(m_fileName);
        char* name = new char[stem + 5];
        std::memcpy(name, m_fileName, stem);
        std::memcpy(name + stem, ".png", 5);
        delete[] m_fileName;
        m_fileName = name;
    }

    PngWriteState state;
    state.progress = m_progressAmount;
    m_progressAmount = 0.0f;
    if (!PngLayout(m_colorType, m_bytesPerPixel, state) || m_compressedFormat != 0) return false;
    state.pixels = m_data;
    state.width = m_width;
    state.height = m_height;
    state.bytesPerPixel = m_bytesPerPixel;
    const bool ok = WriteFile(m_fileName, state);
    m_progressAmount = 0.0f;
    return ok;
}
