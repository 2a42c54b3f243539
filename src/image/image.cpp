/*
 * Manages an Image's pixel buffer and file name. Both are owned through new[]; the destructor,
 * Unload and Adopt free them, and copies are deep. Load and LoadFromMemory copy the name first,
 * then LoadByName picks a BMP, TGA, PNG or DDS loader by extension, and a failed load drops the
 * name. Pixel lookups wrap any coordinate into the image. DXT-compressed data is sized by 4 x 4
 * blocks over its mip levels and is left out of row-based operations. The static_asserts pin the
 * field layout.
 */
#include "image/image.h"

#include "image/image_io.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// The field offsets are part of the plug-in binary interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(Image, m_data) == 4 && offsetof(Image, m_width) == 8 && offsetof(Image, m_height) == 12 &&
              offsetof(Image, m_bytesPerPixel) == 16 && offsetof(Image, m_colorType) == 20 &&
              offsetof(Image, m_fileName) == 24 && offsetof(Image, m_compressedFormat) == 28 &&
              offsetof(Image, m_mipMapCount) == 32 && offsetof(Image, m_force8Bit) == 36 && sizeof(Image) == 40);
#else
// Pointers take 8 bytes here, so m_fileName spans 32..39. Adding, removing or reordering a field
// stops compilation at these checks.
static_assert(offsetof(Image, m_data) == 8 && offsetof(Image, m_width) == 16 && offsetof(Image, m_height) == 20 &&
              offsetof(Image, m_bytesPerPixel) == 24 && offsetof(Image, m_colorType) == 28 &&
              offsetof(Image, m_fileName) == 32 && offsetof(Image, m_compressedFormat) == 40 &&
              offsetof(Image, m_mipMapCount) == 44 && offsetof(Image, m_force8Bit) == 48 && sizeof(Image) == 56);
#endif
#pragma GCC diagnostic pop

// Shared by all images. AddProgress overwrites it rather than adding to it.
float Image::m_progressAmount = 0.0f;

namespace {

// nullptr stays nullptr. The caller owns the copy and frees it with delete[].
char* CopyText(const char* text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// trunc(q) mod side for any q, as a valid index; the usual case (a
// non-negative quotient inside int range) stays on the fast path.
int WrapIndex(float q, int side)
{
    // For example, q = 7.9 and side 4 give 7 % 4 = 3. For q = -1.5, trunc gives -1, fmod gives -1,
    // and adding side gives 3. NaN and infinities map to 0.
    if (q >= 0.0f && q < 2147483648.0f) return static_cast<int>(q) % side;
    if (!std::isfinite(q)) return 0;
    double r = std::fmod(std::trunc(double(q)), double(side));
    if (r < 0) r += side;
    int index = static_cast<int>(r);
    return index < side ? index : 0;
}

} // namespace

Image::Image()
    : m_data(nullptr), m_width(0), m_height(0), m_bytesPerPixel(0), m_colorType(kRgb), m_fileName(nullptr),
      m_compressedFormat(0), m_mipMapCount(0), m_force8Bit(true)
{
}

// Takes ownership of pixels, which the destructor frees with delete[]. Only the name is copied,
// and the colour type follows bytesPerPixel.
Image::Image(unsigned char* pixels, int width, int height, int bytesPerPixel, const char* fileName)
    : m_data(pixels), m_width(width), m_height(height), m_bytesPerPixel(bytesPerPixel), m_colorType(kRgb),
      m_fileName(CopyText(fileName)), m_compressedFormat(0), m_mipMapCount(0), m_force8Bit(true)
{
    SetColorType();
}

Image::Image(const Image& other)
    : m_data(nullptr), m_width(other.m_width), m_height(other.m_height), m_bytesPerPixel(other.m_bytesPerPixel),
      m_colorType(other.m_colorType), m_fileName(CopyText(other.m_fileName)),
      m_compressedFormat(other.m_compressedFormat), m_mipMapCount(other.m_mipMapCount), m_force8Bit(other.m_force8Bit)
{
    // Compressed data is smaller than width * height * bytes per pixel, so
    // the size comes from the chain, not from the pixel count.
    size_t size = other.GetDataSize();
    // A source with no data, or with a size of 0, gives a copy whose m_data is null but whose
    // dimensions are kept.
    if (other.m_data && size > 0) {
        m_data = new unsigned char[size];
        std::memcpy(m_data, other.m_data, size);
    }
}

Image& Image::operator=(const Image& other)
{
    if (this == &other) return *this;
    // The copy is made before anything is freed, so a failed allocation leaves *this unchanged.
    // After Unload, the swaps hand the temporary nulls, so its destructor frees nothing.
    Image copy(other);
    Unload();
    std::swap(m_data, copy.m_data);
    std::swap(m_fileName, copy.m_fileName);
    m_width = other.m_width;
    m_height = other.m_height;
    m_bytesPerPixel = other.m_bytesPerPixel;
    m_colorType = other.m_colorType;
    m_compressedFormat = other.m_compressedFormat;
    m_mipMapCount = other.m_mipMapCount;
    m_force8Bit = other.m_force8Bit;
    return *this;
}

Image::~Image()
{
    delete[] m_data;
    delete[] m_fileName;
}

void Image::Set(unsigned char* pixels, int width, int height, int bytesPerPixel, const char* fileName)
{
    // A null fileName keeps the current name, and the colour type is worked out again from the new
    // byte count.
    m_data = pixels;
    if (fileName) {
        char* copy = CopyText(fileName); // before releasing: fileName may be m_fileName
        delete[] m_fileName;
        m_fileName = copy;
    }
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    SetColorType();
}

void Image::Unload()
{
    // Frees the data and the name but keeps the dimensions and the format fields.
    delete[] m_data;
    m_data = nullptr;
    delete[] m_fileName;
    m_fileName = nullptr;
}

bool Image::Load(const char* fileName)
{
    if (!fileName) return false;
    // The copy must come first, because Unload deletes m_fileName.
    char* name = CopyText(fileName); // fileName may be our own m_fileName
    if (m_data) Unload();
    delete[] m_fileName;
    m_fileName = name;
    return LoadByName(nullptr, 0);
}

bool Image::LoadFromMemory(const void* bytes, size_t size, const char* fileName)
{
    if (!fileName) return false;
    // A null bytes pointer becomes this non-null one with size 0. LoadByName then takes the
    // in-memory path and never opens a file named fileName.
    static const unsigned char kEmpty[1] = {0};
    char* name = CopyText(fileName);
    if (m_data) Unload();
    delete[] m_fileName;
    m_fileName = name;
    return LoadByName(bytes ? static_cast<const unsigned char*>(bytes) : kEmpty, bytes ? size : 0);
}

// bytes == nullptr: read the file named m_fileName.
bool Image::LoadByName(const unsigned char* bytes, size_t size)
{
    using image_io::HasExtension;
    bool ok = false;
    // Extensions are tried in order; an unknown one leaves ok false.
    if (HasExtension(m_fileName, ".bmp")) {
        ok = bytes ? LoadBMP(bytes, size) : LoadBMP();
    } else if (HasExtension(m_fileName, ".tga")) {
        ok = bytes ? LoadTGA(bytes, size) : LoadTGA();
    } else if (HasExtension(m_fileName, ".png")) {
        ok = bytes ? LoadPNG(bytes, size) : LoadPNG();
    } else if (HasExtension(m_fileName, ".dds")) {
        ok = bytes ? LoadDDS(bytes, size) : LoadDDS();
    }
    if (!ok) {
        // After a failed load m_fileName is null, so Save returns false until a new name is set.
        delete[] m_fileName;
        m_fileName = nullptr;
    }
    return ok;
}

bool Image::Save()
{
    // Only uncompressed data under a .tga or .png name can be written; .bmp and .dds names return
    // false.
    if (!m_fileName || !std::strchr(m_fileName, '.')) return false;
    if (m_compressedFormat != 0 || !m_data) return false;
    if (image_io::HasExtension(m_fileName, ".tga")) return SaveTGA();
    if (image_io::HasExtension(m_fileName, ".png")) return SavePNG();
    return false;
}

void Image::FlipVertical()
{
    // Compressed blocks are not rows of pixels; flipping them by rows
    // would also run past the (smaller) block buffer.
    if (!m_data || m_compressedFormat != 0) return;
    uint64_t bytes = image_io::PixelBytes(m_width, m_height, m_bytesPerPixel);
    if (bytes == 0) return;
    // Swapped in place: no allocation that could fail, and a lent buffer
    // stays the lender's.
    size_t rowBytes = size_t(m_width) * size_t(m_bytesPerPixel);
    unsigned char* top = m_data;
    // For a height of 3, rows 0 and 2 swap. The middle row stays, because top then equals bottom.
    unsigned char* bottom = m_data + size_t(m_height - 1) * rowBytes;
    while (top < bottom) {
        for (size_t i = 0; i < rowBytes; ++i)
            std::swap(top[i], bottom[i]);
        top += rowBytes;
        bottom -= rowBytes;
    }
}

unsigned char* Image::GetPixel(int x, int y, float scale)
{
    // An empty or compressed image returns m_data itself (possibly null) without addressing a
    // pixel.
    if (!m_data || m_compressedFormat != 0 || m_width <= 0 || m_height <= 0) return m_data;
    // A scale that is not a positive number addresses as scale 1.
    if (!(scale > 0.0f)) scale = 1.0f;
    // Coordinates tile the image. With width 256 and scale 2, x = 600 gives 300 % 256 = 44; with
    // scale 1, x = -3 gives 253.
    int column = WrapIndex(float(x) / scale, m_width);
    int row = WrapIndex(float(y) / scale, m_height);
    return m_data + (size_t(row) * size_t(m_width) + size_t(column)) * size_t(m_bytesPerPixel);
}

unsigned char* Image::GetPixelf(float u, float v, float scale)
{
    if (!m_data || m_compressedFormat != 0 || m_width <= 0 || m_height <= 0) return m_data;
    if (!(scale > 0.0f)) scale = 1.0f;
    // u and v count whole images. u = 1.25 on a width of 64 gives 80, which wraps to column 16.
    int column = WrapIndex(float(m_width) * u / scale, m_width);
    int row = WrapIndex(float(m_height) * v / scale, m_height);
    return m_data + (size_t(row) * size_t(m_width) + size_t(column)) * size_t(m_bytesPerPixel);
}

int Image::GetBitDepthPerChannel()
{
    // For example, 6 bytes of RGB give 16 bits per channel, and 2 bytes of grey give 16.
    switch (m_colorType) {
    case kGrey:
        return m_bytesPerPixel * 8;
    case kRgb:
        return (m_bytesPerPixel / 3) * 8;
    case kRgba:
        return (m_bytesPerPixel / 4) * 8;
    default:
        return 8;
    }
}

void Image::Force8BitDepth(bool force)
{
    m_force8Bit = force;
}

void Image::AddProgress(float amount)
{
    m_progressAmount = amount;
}

size_t Image::GetDataSize() const
{
    if (!m_data) return 0;
    if (m_compressedFormat != 0) {
        // Compressed data is sized from its format and mip count, not from bytes per pixel.
        return size_t(CompressedDataSize(m_width, m_height, m_compressedFormat, m_mipMapCount));
    }
    if (m_width <= 0 || m_height <= 0 || m_bytesPerPixel <= 0) return 0;
    return size_t(m_width) * size_t(m_height) * size_t(m_bytesPerPixel);
}

uint64_t Image::CompressedDataSize(int64_t width, int64_t height, int format, int mipMapCount)
{
    // DXT1 stores 8 bytes per 4 x 4 block, DXT3 and DXT5 16; any other format gives 0. For a 10 x
    // 6 DXT1 image with 3 levels: 3 * 2 blocks * 8 = 48, then 5 x 3 gives 16, then 2 x 1 gives 8,
    // for 72 in all.
    uint64_t blockBytes = format == kFormatDxt1 ? 8 : (format == kFormatDxt3 || format == kFormatDxt5) ? 16 : 0;
    if (blockBytes == 0 || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return 0;
    int levels = mipMapCount > 1 ? mipMapCount : 1;
    uint64_t w = uint64_t(width);
    uint64_t h = uint64_t(height);
    uint64_t total = 0;
    for (int level = 0; level < levels; ++level) {
        total += ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        // The loop stops after the 1 x 1 level even when mipMapCount claims more.
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

void Image::SetColorType()
{
    // Sizes 1 and 2 are grey and 4 and 8 are RGBA; every other count, including 0, counts as RGB.
    switch (m_bytesPerPixel) {
    case 1:
    case 2:
        m_colorType = kGrey;
        break;
    case 4:
    case 8:
        m_colorType = kRgba;
        break;
    default:
        m_colorType = kRgb;
        break;
    }
}

void Image::Adopt(unsigned char* pixels, int width, int height, int bytesPerPixel, int compressedFormat,
                  int mipMapCount)
{
    // Frees the previous buffer and takes ownership of pixels. The file name is left as it is.
    delete[] m_data;
    m_data = pixels;
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    m_compressedFormat = compressedFormat;
    m_mipMapCount = mipMapCount;
    SetColorType();
}
