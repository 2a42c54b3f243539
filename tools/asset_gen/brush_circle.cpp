// The brush cursor's picture: a white ring at the edge of the square over
// transparency, and a dot at the centre. The terrain projects it onto the
// ground in the brush colour, so the ring's outer edge is the brush's reach.
#include <cmath>
#include <cstring>
#include <string>

#include "assets.h"
#include "image/image.h"

bool WriteBrushCircle(const std::string& path)
{
    constexpr int kSide = 128;
    constexpr float kCentre = (kSide - 1) * 0.5f;
    constexpr float kRing = 3.0f; // line width in texels
    auto* pixels = new unsigned char[kSide * kSide * 4];
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float d = std::hypot(static_cast<float>(x) - kCentre, static_cast<float>(y) - kCentre);
            // Anti-aliased coverage of the ring just inside the edge and of
            // a dot of radius 2 at the centre.
            const float ring = std::fmin(std::fmax(kRing - std::fabs(d - (kCentre - kRing)), 0.0f), 1.0f);
            const float dot = std::fmin(std::fmax(2.5f - d, 0.0f), 1.0f);
            unsigned char* p = pixels + (static_cast<size_t>(y) * kSide + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::fmax(ring, dot) * 255.0f + 0.5f);
        }
    }
    Image image(pixels, kSide, kSide, 4, path.c_str());
    return image.Save();
}
