// The PNG writer of earlier versions, kept as the yardstick for files
// that must not change by a single byte.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>

namespace reference_png {

// The writer every saved map picture came from before pictures were
// written on several threads: libpng row by row at zlib level 1, the "up"
// filter on every row, 16-bit samples swapped from little-endian memory,
// default stdio buffering. Files written now must equal its files byte for
// byte, or maps saved before and after would differ for no reason.
inline bool Write(const std::string& path, const unsigned char* pixels, int width, int height, int bytesPerPixel)
{
    const int channels = bytesPerPixel == 1 || bytesPerPixel == 2   ? 1
                         : bytesPerPixel == 3 || bytesPerPixel == 6 ? 3
                                                                    : 4;
    const int colorType = channels == 1   ? PNG_COLOR_TYPE_GRAY
                          : channels == 3 ? PNG_COLOR_TYPE_RGB
                                          : PNG_COLOR_TYPE_RGB_ALPHA;
    const int bitDepth = bytesPerPixel / channels * 8;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (bitDepth == 16) png_set_swap(png);
    for (int row = 0; row < height; ++row)
        png_write_row(png, pixels + size_t(row) * size_t(width) * size_t(bytesPerPixel));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace reference_png
