// FrameReuse: draws a frame that differs from the last one only in a few
// pixels (a text cursor blinking on or off) by copying the last frame and
// drawing the user interface again inside the changed rectangle only.
//
// A software renderer pays for every pixel of every layer, and a dialog
// frame covers the whole window two or three times over (the scene under
// it, the dimming, the dialog), so a blink that redrew all of it cost
// tens of milliseconds twice a second. The copy is taken after each frame
// drawn in full; a later frame is compared with it vertex by vertex, and
// when the two differ in one short stretch of vertices (the cursor's few)
// only that stretch's rectangle is drawn again, over the copy.
//
// Drawing again over the copy is exact only when the lowest layer under
// the rectangle is opaque: the caller promises that an opaque picture
// covers the whole frame first (the scene as a picture, under a dialog).
// The comparison itself is pure and tested headless (ChangedRectangle).
#pragma once

#include "platform/frame_picture.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

// The vertices, indices and draw commands of one draw list of a frame.
struct DrawListCopy {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<ImDrawCmd> commands;
};

// The rectangle (x0, y0, x1, y1 in display pixels, whole pixels, with a
// pixel of margin) that covers every vertex by which frame differs from
// before, when they differ in at most maxVertices vertices, all in one
// run of one draw list whose triangles use no vertex outside the run
// (whole shapes came or went: a cursor, a glyph), and nothing else (the
// lists, their commands' clipping and textures are the same). False
// otherwise. An unchanged frame gives true and an empty rectangle.
bool ChangedRectangle(const std::vector<DrawListCopy>& before, const ImDrawData& frame, int maxVertices,
                      ImVec4& rectangle);

// Limits every draw command of frame to rectangle (commands outside it
// draw nothing).
void ClipDrawData(ImDrawData& frame, const ImVec4& rectangle);

class FrameReuse {
public:
    FrameReuse() = default;
    FrameReuse(const FrameReuse&) = delete;
    FrameReuse& operator=(const FrameReuse&) = delete;
    // The owner calls forget() while its GL context is current; without
    // one the texture goes with the context.
    ~FrameReuse() = default;

    // Before the frame's user interface is drawn: true when it may be drawn
    // as the copy plus its changed rectangle; the copy is then already in
    // the back buffer and frame clipped to the rectangle.
    bool drawChangesOnly(ImDrawData& frame, int width, int height);
    // After a frame drawn in full: keeps it (the back buffer and frame's
    // vertices) for the frames after.
    void keep(const ImDrawData& frame, int width, int height);
    void forget();
    // Drops the copy without GL calls (the context is gone).
    void abandon();

private:
    FramePicture m_picture;
    std::vector<DrawListCopy> m_lists;
};
