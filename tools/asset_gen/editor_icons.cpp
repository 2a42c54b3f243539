// The buttons' icons under Data/EditorUI: the six tool modes, the eight
// terraform tools, the four slope buttons and the browse button. Each is a
// 32 x 32 picture: a rounded tile in its group's colour with a small
// drawing or a short word on it.
#include <cmath>
#include <string>

#include "assets.h"
#include "canvas.h"

namespace {

// Every icon is a square of this many pixels.
constexpr int kSize = 32;
const Rgba kWhite{1, 1, 1, 1};

// Starts from full transparency and fills a tile inset by one pixel on each side, with corner
// radius 5, in the group colour.
Canvas Tile(Rgba colour)
{
    Canvas canvas(kSize, kSize, Rgba{0, 0, 0, 0});
    canvas.fillRoundRect(1, 1, kSize - 1, kSize - 1, 5, colour);
    return canvas;
}

void Word(Canvas& canvas, const char* text, int y = 20)
{
    // Centres the text across the tile at scale 1; y goes to drawText unchanged and is 20 unless
    // given.
    canvas.drawText((kSize - Canvas::textWidth(text, 1)) / 2, y, text, 1, kWhite);
}

// A thick line from (x0, y0) to (x1, y1).
void Line(Canvas& canvas, float x0, float y0, float x1, float y1, float width, Rgba colour)
{
    // Stamps filled circles of half the width at about two per pixel of length: a 22-pixel line
    // gives 45 steps and 46 circles, and a zero-length line still stamps at its one point.
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int steps = static_cast<int>(length * 2.0f) + 1;
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        canvas.fillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width * 0.5f, colour);
    }
}

// An arrow along its shaft from the tail to the tip.
void Arrow(Canvas& canvas, float x0, float y0, float x1, float y1)
{
    Line(canvas, x0, y0, x1, y1, 3.0f, kWhite);
    // Each barb turns 2.5 radians, about 143 degrees, from the shaft's direction, so both run 7
    // pixels back from the tip.
    const float angle = std::atan2(y1 - y0, x1 - x0);
    for (float side : {2.5f, -2.5f}) {
        const float a = angle + side;
        Line(canvas, x1, y1, x1 + std::cos(a) * 7.0f, y1 + std::sin(a) * 7.0f, 3.0f, kWhite);
    }
}

void Hills(Canvas& canvas, Rgba colour)
{
    // Two overlapping circles form the hilltops, and the rectangle fills between and below them to
    // the tile's bottom.
    canvas.fillCircle(11, 24, 9, colour);
    canvas.fillCircle(22, 26, 8, colour);
    canvas.fillRect(2, 24, 30, 30, colour);
}

bool Save(const Canvas& canvas, const std::string& folder, const char* name)
{
    // The name is joined to the folder with a slash and written by savePng, with 4 passed as
    // given.
    return canvas.savePng((folder + "/" + name).c_str(), 4);
}

} // namespace

bool WriteEditorIcons(const std::string& folder)
{
    // Each Save runs before the &&, so a failed icon does not stop the rest from being written,
    // and ok stays false once any fails.
    bool ok = true;
    const Rgba mode{0.22f, 0.36f, 0.55f, 1};
    const Rgba tool{0.45f, 0.33f, 0.20f, 1};
    const Rgba slope{0.30f, 0.42f, 0.30f, 1};

    Canvas terrain = Tile(mode);
    Hills(terrain, Rgba{0.35f, 0.75f, 0.35f, 1});
    Word(terrain, "MAP", 4);
    ok = Save(terrain, folder, "terrain.tga") && ok;

    Canvas terraform = Tile(mode);
    Hills(terraform, Rgba{0.70f, 0.52f, 0.30f, 1});
    Arrow(terraform, 16, 17, 16, 4);
    ok = Save(terraform, folder, "terraform.tga") && ok;

    Canvas paint = Tile(mode);
    paint.fillCircle(10, 11, 5, Rgba{0.9f, 0.25f, 0.2f, 1});
    paint.fillCircle(21, 11, 5, Rgba{0.95f, 0.85f, 0.2f, 1});
    paint.fillCircle(16, 21, 5, Rgba{0.25f, 0.5f, 0.95f, 1});
    ok = Save(paint, folder, "paint.tga") && ok;

    Canvas detail = Tile(mode);
    // A 4 by 4 checkerboard of 5-pixel cells from (6, 6), filling the cells where x + y is even: 8
    // of the 16.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2 == 0)
                detail.fillRect(6 + x * 5, 6 + y * 5, 11 + x * 5, 11 + y * 5, Rgba{0.8f, 0.75f, 0.6f, 1});
    Word(detail, "TEX", 25);
    ok = Save(detail, folder, "detail.tga") && ok;

    Canvas lighting = Tile(mode);
    for (int i = 0; i < 8; ++i) {
        // 0.7853982 is pi / 4, so eight rays 45 degrees apart run from radius 9 to 13 around the
        // disc of radius 6.
        const float a = static_cast<float>(i) * 0.7853982f;
        Line(lighting, 16 + std::cos(a) * 9, 16 + std::sin(a) * 9, 16 + std::cos(a) * 13, 16 + std::sin(a) * 13, 2,
             Rgba{1, 0.9f, 0.3f, 1});
    }
    lighting.fillCircle(16, 16, 6, Rgba{1, 0.85f, 0.25f, 1});
    ok = Save(lighting, folder, "lighting.tga") && ok;

    Canvas water = Tile(mode);
    // Three wavy rows at y 10, 16 and 22, each a chain of small dots following a sine of amplitude
    // 2 across x 4 to 27.
    for (int row = 0; row < 3; ++row) {
        const float y = 10.0f + static_cast<float>(row) * 6.0f;
        for (int x = 4; x < 28; ++x)
            water.fillCircle(static_cast<float>(x), y + std::sin(static_cast<float>(x) * 0.6f) * 2.0f, 1.2f,
                             Rgba{0.5f, 0.8f, 1, 1});
    }
    ok = Save(water, folder, "water.tga") && ok;

    struct Tool {
        const char* file;
        const char* word;
    };
    Canvas raise = Tile(tool);
    Arrow(raise, 16, 24, 16, 6);
    ok = Save(raise, folder, "raise.tga") && ok;
    Canvas lower = Tile(tool);
    Arrow(lower, 16, 6, 16, 24);
    ok = Save(lower, folder, "lower.tga") && ok;
    Canvas level = Tile(tool);
    Line(level, 5, 16, 27, 16, 3, kWhite);
    Word(level, "LEVEL", 22);
    ok = Save(level, folder, "level.tga") && ok;
    Canvas ramp = Tile(tool);
    Line(ramp, 5, 25, 27, 8, 3, kWhite);
    ok = Save(ramp, folder, "ramp.tga") && ok;
    Canvas push = Tile(tool);
    Arrow(push, 6, 16, 26, 16);
    ok = Save(push, folder, "push.tga") && ok;
    // These three tools have no drawing, only a word at y 13.
    const Tool words[] = {{"grab.tga", "GRAB"}, {"smooth.tga", "SMTH"}, {"erode.tga", "ERODE"}};
    for (const Tool& t : words) {
        Canvas canvas = Tile(tool);
        Word(canvas, t.word, 13);
        ok = Save(canvas, folder, t.file) && ok;
    }

    // Slope buttons: a line at 0, 25, 50 and 75 degrees.
    for (int i = 0; i < 4; ++i) {
        Canvas canvas = Tile(slope);
        // 0.017453292 converts degrees to radians, giving steps of 25 degrees; the line rises from
        // (6, 26) with length 22, since y decreases upward.
        const float a = static_cast<float>(i) * 25.0f * 0.017453292f;
        Line(canvas, 6, 26, 6 + std::cos(a) * 22, 26 - std::sin(a) * 22, 3, kWhite);
        // Names run slope1 to slope4.
        const std::string name = "slope" + std::to_string(i + 1) + ".tga";
        ok = Save(canvas, folder, name.c_str()) && ok;
    }

    Canvas browse = Tile(Rgba{0.4f, 0.4f, 0.45f, 1});
    // A folder shape: a body from y 11 to 25 with a tab on its top left.
    browse.fillRect(6, 11, 26, 25, Rgba{0.95f, 0.8f, 0.35f, 1});
    browse.fillRect(6, 8, 14, 11, Rgba{0.95f, 0.8f, 0.35f, 1});
    ok = Save(browse, folder, "browse.tga") && ok;
    return ok;
}
