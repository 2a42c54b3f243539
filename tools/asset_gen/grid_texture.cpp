// The grid overlay's texture: one cell of the terrain grid, a light line
// along its left and top edges over transparency, as DXT1 blocks with
// one-bit alpha and a full mipmap chain. Each level is drawn afresh with a
// line of a sixteenth of its side (at least one texel), so the grid stays
// a thin, even line at every distance instead of fading into a grey haze.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets.h"

namespace {

constexpr int kSide = 64;

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Whether texel (x, y) of a level of side `side` is on the line.
bool OnLine(int x, int y, int side)
{
    const int width = side / 16 > 0 ? side / 16 : 1;
    return x < width || y < width;
}

// One 4 x 4 block: colour 0 = colour 1 selects the mode whose index 3 is
// transparent black; index 0 is the line colour.
void AppendLevel(std::vector<uint8_t>& out, int side)
{
    const uint16_t line = (28 << 11) | (58 << 5) | 28; // light grey in 5:6:5
    const int blocks = side < 4 ? 1 : side / 4;
    for (int by = 0; by < blocks; ++by)
        for (int bx = 0; bx < blocks; ++bx) {
            out.push_back(static_cast<uint8_t>(line & 0xff));
            out.push_back(static_cast<uint8_t>(line >> 8));
            out.push_back(static_cast<uint8_t>(line & 0xff));
            out.push_back(static_cast<uint8_t>(line >> 8));
            uint32_t indices = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int tx = bx * 4 + x;
                    const int ty = by * 4 + y;
                    const bool inside = tx < side && ty < side;
                    const uint32_t index = inside && OnLine(tx, ty, side) ? 0u : 3u;
                    indices |= index << (2 * (y * 4 + x));
                }
            Put32(out, indices);
        }
}

} // namespace

bool WriteGridTexture(const std::string& path)
{
    int levels = 0;
    for (int side = kSide; side >= 1; side /= 2)
        ++levels;
    std::vector<uint8_t> file = {'D', 'D', 'S', ' '};
    Put32(file, 124);                                          // header size
    Put32(file, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // caps, height, width, pixel format, mips, linear size
    Put32(file, kSide);                                        // height
    Put32(file, kSide);                                        // width
    Put32(file, (kSide / 4) * (kSide / 4) * 8);                // top level bytes
    Put32(file, 0);                                            // depth
    Put32(file, static_cast<uint32_t>(levels));                // mip count
    for (int i = 0; i < 11; ++i)
        Put32(file, 0); // reserved
    Put32(file, 32);    // pixel format size
    Put32(file, 0x4);   // four-character code follows
    file.insert(file.end(), {'D', 'X', 'T', '1'});
    for (int i = 0; i < 5; ++i)
        Put32(file, 0);                   // bit counts and masks
    Put32(file, 0x1000 | 0x8 | 0x400000); // texture, complex, mipmap
    for (int i = 0; i < 4; ++i)
        Put32(file, 0); // caps 2..4, reserved
    for (int side = kSide; side >= 1; side /= 2)
        AppendLevel(file, side);

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}
