// FramePicture: the finished frame in the back buffer, kept as a texture
// so that it can be shown again without drawing the scene anew: under a
// progress bar while long work blocks the loop, under a dialog, and under
// the few pixels a blinking cursor changes.
#pragma once

#include <imgui.h>

class FramePicture {
public:
    FramePicture() = default;
    FramePicture(const FramePicture&) = delete;
    FramePicture& operator=(const FramePicture&) = delete;
    // The owner calls forget() while its GL context is current; without
    // one the texture goes with the context.
    ~FramePicture() = default;

    // Copies the back buffer's width x height pixels (the frame just
    // drawn, before its swap); false, and nothing kept, on a GL error.
    bool take(int width, int height);
    void forget();
    // Drops the picture without GL calls (the context is gone).
    void abandon();

    bool kept() const { return m_texture != 0; }
    bool fits(int width, int height) const { return kept() && width == m_width && height == m_height; }

    // Adds the picture to list over [0, size] (rows bottom-up as the frame
    // stores them); opaque, so nothing under it shows through.
    void addTo(ImDrawList& list, ImVec2 size) const;
    // Draws the picture into the back buffer, texel for texel over the
    // whole frame, replacing what is there; GL state is left as it was.
    void draw() const;

private:
    unsigned m_texture = 0;
    int m_width = 0;
    int m_height = 0;
};
