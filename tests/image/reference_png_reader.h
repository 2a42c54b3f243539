// libpng alone, row by row, as the program read every PNG before plain
// files took a faster way: the yardstick those files must decode to. Also
// a writer of PNG files in memory in any layout libpng offers (filters,
// interlacing, chunk sizes), for the readers' tests.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace reference_png {

struct Decoded {
    bool ok = false;
    std::string message; // libpng's words when not ok
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};

namespace detail {
struct Source {
    const unsigned char* bytes;
    size_t size;
    size_t position;
};
inline void ReadFromMemory(png_structp png, png_bytep target, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->size - source->position) png_error(png, "the file ends early");
    std::memcpy(target, source->bytes + source->position, count);
    source->position += count;
}
inline void Silent(png_structp, png_const_charp) {}
inline void Fail(png_structp png, png_const_charp text)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = text ? text : "";
    png_longjmp(png, 1);
}
inline void WriteToVector(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
inline void NoFlush(png_structp) {}
} // namespace detail

// Grey, RGB or RGBA of 8 or 16 bits as the program's readers lay them out:
// 16-bit samples little-endian, or cut to their high byte with force8Bit.
// Files with other layouts, or above 16384 pixels a side, are not ok.
inline Decoded Read(const unsigned char* bytes, size_t size, bool force8Bit)
{
    Decoded result;
    detail::Source source{bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result.message, detail::Fail, detail::Silent);
    png_infop info = png_create_info_struct(png);
    Decoded* out = &result;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out->pixels.clear();
        return Decoded{false, out->message, {}, 0, 0, 0};
    }
    std::vector<unsigned char>* pixels = &result.pixels;
    png_set_read_fn(png, &source, detail::ReadFromMemory);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if ((depth != 8 && depth != 16) ||
        (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) ||
        png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_error(png, "layout");
    }
    if (depth == 16) {
        if (force8Bit)
            png_set_strip_16(png);
        else
            png_set_swap(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels->resize(rowBytes * size_t(height));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_read_row(png, pixels->data() + size_t(y) * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    result.width = width;
    result.height = height;
    result.bytesPerPixel = int(rowBytes / size_t(width));
    return result;
}

struct Layout {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    int filters = PNG_FILTER_UP; // PNG_FILTER_* bits, or PNG_ALL_FILTERS
    bool interlaced = false;
    size_t dataChunkBytes = 8192; // the size of each image data chunk
    int compressionLevel = 1;
};

// pixels: rows of samples as the file stores them (16-bit big-endian).
inline std::vector<unsigned char> Encode(const unsigned char* pixels, int width, int height, const Layout& layout)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, detail::Silent);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char>* result = &out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        result->clear();
        return std::vector<unsigned char>();
    }
    png_set_write_fn(png, &out, detail::WriteToVector, detail::NoFlush);
    png_set_compression_level(png, layout.compressionLevel);
    png_set_compression_buffer_size(png, layout.dataChunkBytes);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = size_t(width) * size_t(channels) * size_t(layout.bitDepth) / 8;
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, pixels + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace reference_png
