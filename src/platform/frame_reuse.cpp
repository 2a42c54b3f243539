/*
 * Decides whether an ImGui frame can be drawn as the last full frame's picture plus one small
 * rectangle, and sets that up. After a full draw, keep copies the back buffer and each draw list's
 * vertices, indices and commands. drawChangesOnly compares the next frame with that copy through
 * ChangedRectangle. When the comparison passes, it draws the picture and narrows every command's
 * clip rectangle with ClipDrawData, so the renderer redraws only inside it. Any difference the
 * comparison cannot bound gives false, and the caller draws in full.
 */
#include "platform/frame_reuse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool sameVertex(const ImDrawVert& a, const ImDrawVert& b)
{
    // Compared byte for byte, so position, texture coordinate and colour must all match.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameRect(const ImVec4& a, const ImVec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Every triangle that uses a vertex of [first, first + count) uses only
// those: the run is whole shapes, and its rectangle covers all they drew.
bool wholeShapes(const ImDrawIdx* indices, size_t indexCount, const ImDrawCmd* commands, size_t commandCount,
                 size_t first, size_t count)
{
    auto inRun = [&](size_t vertex) { return vertex >= first && vertex < first + count; };
    for (size_t c = 0; c < commandCount; ++c) {
        const ImDrawCmd& command = commands[c];
        // A command whose indices run past the buffer cannot be checked, so the run is rejected.
        if (command.IdxOffset + command.ElemCount > indexCount) return false;
        for (unsigned k = 0; k + 3 <= command.ElemCount; k += 3) {
            const ImDrawIdx* triangle = indices + command.IdxOffset + k;
            const bool a = inRun(command.VtxOffset + triangle[0]);
            const bool b = inRun(command.VtxOffset + triangle[1]);
            const bool c2 = inRun(command.VtxOffset + triangle[2]);
            // A triangle with some corners in the run and some outside, such as (12, 13, 14)
            // against the run [10, 14), ties the run to a shape that did not change.
            if ((a || b || c2) && !(a && b && c2)) return false;
        }
    }
    return true;
}

void include(ImVec4& box, const ImVec2& point)
{
    box.x = std::min(box.x, point.x);
    box.y = std::min(box.y, point.y);
    box.z = std::max(box.z, point.x);
    box.w = std::max(box.w, point.y);
}

} // namespace

bool ChangedRectangle(const std::vector<DrawListCopy>& before, const ImDrawData& frame, int maxVertices,
                      ImVec4& rectangle)
{
    // A different number of lists means the frame's structure changed, and no rectangle can bound
    // that.
    if (!frame.Valid || static_cast<size_t>(frame.CmdListsCount) != before.size()) return false;
    // Inverted sentinels, so the first include sets every side.
    ImVec4 box(1e30f, 1e30f, -1e30f, -1e30f);
    bool changedList = false;
    for (int n = 0; n < frame.CmdListsCount; ++n) {
        const ImDrawList& list = *frame.CmdLists[n];
        const DrawListCopy& old = before[static_cast<size_t>(n)];
        if (static_cast<size_t>(list.CmdBuffer.Size) != old.commands.size()) return false;
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& command = list.CmdBuffer[c];
            const ImDrawCmd& was = old.commands[static_cast<size_t>(c)];
            // A callback could draw anything, and a different clip rectangle or texture changes
            // pixels that no vertex comparison sees.
            if (command.UserCallback || was.UserCallback || !sameRect(command.ClipRect, was.ClipRect) ||
                command.TextureId != was.TextureId)
                return false;
        }
        // The common beginning and end; what lies between differs.
        const size_t oldCount = old.vertices.size();
        const size_t newCount = static_cast<size_t>(list.VtxBuffer.Size);
        const size_t shorter = std::min(oldCount, newCount);
        size_t head = 0;
        while (head < shorter && sameVertex(old.vertices[head], list.VtxBuffer[static_cast<int>(head)]))
            ++head;
        size_t tail = 0;
        // tail stops at shorter - head so the common start and end never overlap: with 100 old and
        // 104 new vertices, head 60 and tail 40 give runs of 0 and 4, a cursor drawn in.
        while (tail < shorter - head &&
               sameVertex(old.vertices[oldCount - 1 - tail], list.VtxBuffer[static_cast<int>(newCount - 1 - tail)]))
            ++tail;
        const size_t oldRun = oldCount - head - tail;
        const size_t newRun = newCount - head - tail;
        if (oldRun == 0 && newRun == 0) continue;
        // A second changed list, or a run longer than a blink's, breaks the one-run rule.
        if (changedList || oldRun + newRun > static_cast<size_t>(maxVertices)) return false;
        if (!wholeShapes(old.indices.data(), old.indices.size(), old.commands.data(), old.commands.size(), head,
                         oldRun) ||
            !wholeShapes(list.IdxBuffer.Data, static_cast<size_t>(list.IdxBuffer.Size), list.CmdBuffer.Data,
                         static_cast<size_t>(list.CmdBuffer.Size), head, newRun))
            return false;
        changedList = true;
        // Both the old run (what disappears) and the new run (what appears) must be painted again,
        // so the box covers both.
        for (size_t i = head; i < head + oldRun; ++i)
            include(box, old.vertices[i].pos);
        for (size_t i = head; i < head + newRun; ++i)
            include(box, list.VtxBuffer[static_cast<int>(i)].pos);
    }
    if (!changedList) {
        // An empty rectangle clips every command away, leaving the kept picture as the whole
        // frame.
        rectangle = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
        return true;
    }
    // Whole pixels, with one of margin for the edges' smoothing.
    rectangle =
        ImVec4(std::floor(box.x) - 1.0f, std::floor(box.y) - 1.0f, std::ceil(box.z) + 1.0f, std::ceil(box.w) + 1.0f);
    return true;
}

void ClipDrawData(ImDrawData& frame, const ImVec4& rectangle)
{
    for (int n = 0; n < frame.CmdListsCount; ++n) {
        for (ImDrawCmd& command : frame.CmdLists[n]->CmdBuffer) {
            ImVec4& clip = command.ClipRect;
            // The clip is intersected with rectangle: (0, 0, 800, 600) with (9, 20, 14, 40) gives
            // (9, 20, 14, 40); (100, 100, 200, 200) gives z = 14 < x = 100, which the lines below
            // turn into (100, 100, 100, 100).
            clip.x = std::max(clip.x, rectangle.x);
            clip.y = std::max(clip.y, rectangle.y);
            clip.z = std::min(clip.z, rectangle.z);
            clip.w = std::min(clip.w, rectangle.w);
            // An empty rectangle draws nothing; keep it empty, not inverted.
            if (clip.z < clip.x) clip.z = clip.x;
            if (clip.w < clip.y) clip.w = clip.y;
        }
    }
}

bool FrameReuse::drawChangesOnly(ImDrawData& frame, int width, int height)
{
    // A blink changes the cursor's few vertices: four for a plain line,
    // a dozen with smoothed edges. More than that is a real change.
    constexpr int kMaxChangedVertices = 32;
    // The picture must match the frame's size, since it is drawn over the whole viewport.
    if (!m_picture.fits(width, height)) return false;
    // The rectangle is in display coordinates, which equal framebuffer pixels only with origin 0
    // and scale 1.
    if (frame.DisplayPos.x != 0.0f || frame.DisplayPos.y != 0.0f) return false;
    if (frame.FramebufferScale.x != 1.0f || frame.FramebufferScale.y != 1.0f) return false;
    ImVec4 rectangle;
    if (!ChangedRectangle(m_lists, frame, kMaxChangedVertices, rectangle)) return false;
    // The picture goes into the back buffer before the clipped frame is rendered over it.
    m_picture.draw();
    ClipDrawData(frame, rectangle);
    return true;
}

void FrameReuse::keep(const ImDrawData& frame, int width, int height)
{
    if (!frame.Valid || width <= 0 || height <= 0) {
        // Nothing partial stays: an invalid frame or a failed take drops both picture and lists,
        // so the next drawChangesOnly answers false.
        forget();
        return;
    }
    if (!m_picture.take(width, height)) {
        forget();
        return;
    }
    // assign replaces any earlier copy with one DrawListCopy per list, in the frame's order,
    // matching the index n that ChangedRectangle uses.
    m_lists.assign(static_cast<size_t>(frame.CmdListsCount), DrawListCopy());
    for (int n = 0; n < frame.CmdListsCount; ++n) {
        const ImDrawList& list = *frame.CmdLists[n];
        DrawListCopy& copy = m_lists[static_cast<size_t>(n)];
        copy.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
        copy.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
        copy.commands.assign(list.CmdBuffer.Data, list.CmdBuffer.Data + list.CmdBuffer.Size);
    }
}

void FrameReuse::forget()
{
    m_picture.forget();
    m_lists.clear();
}

void FrameReuse::abandon()
{
    m_picture.abandon();
    m_lists.clear();
}
