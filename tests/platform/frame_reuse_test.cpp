// Which rectangle of a frame differs from the kept one: a short run of
// vertices (a text cursor) gives its rectangle; anything more, or anything
// else that changed, gives none, and the frame is drawn in full.
#include "platform/frame_reuse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

ImDrawVert Vertex(float x, float y, ImU32 colour = 0xff000000u)
{
    ImDrawVert vertex{};
    vertex.pos = ImVec2(x, y);
    vertex.col = colour;
    return vertex;
}

// A frame of draw lists holding the given vertices, one command each; every
// four vertices are one quad (two triangles) unless indices are given.
struct Frame {
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    ImDrawData data;

    explicit Frame(const std::vector<std::vector<ImDrawVert>>& vertices, ImVec4 clip = ImVec4(0, 0, 100, 100))
    {
        for (const auto& run : vertices) {
            auto list = std::make_unique<ImDrawList>(nullptr);
            for (const ImDrawVert& vertex : run)
                list->VtxBuffer.push_back(vertex);
            for (int quad = 0; quad + 4 <= static_cast<int>(run.size()); quad += 4)
                for (int corner : {0, 1, 2, 0, 2, 3})
                    list->IdxBuffer.push_back(static_cast<ImDrawIdx>(quad + corner));
            ImDrawCmd command;
            command.ClipRect = clip;
            command.ElemCount = static_cast<unsigned>(list->IdxBuffer.Size);
            list->CmdBuffer.push_back(command);
            pointers.push_back(list.get());
            lists.push_back(std::move(list));
        }
        data.Valid = true;
        data.CmdLists = pointers.data();
        data.CmdListsCount = static_cast<int>(pointers.size());
    }

    std::vector<DrawListCopy> copy() const
    {
        std::vector<DrawListCopy> copies;
        for (const auto& list : lists) {
            DrawListCopy copy;
            copy.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
            copy.indices.assign(list->IdxBuffer.begin(), list->IdxBuffer.end());
            copy.commands.assign(list->CmdBuffer.begin(), list->CmdBuffer.end());
            copies.push_back(copy);
        }
        return copies;
    }
};

const std::vector<ImDrawVert> kWindow = {Vertex(10, 10), Vertex(90, 10), Vertex(90, 90), Vertex(10, 90)};
const std::vector<ImDrawVert> kText = {Vertex(20, 20), Vertex(30, 20), Vertex(30, 30), Vertex(20, 30)};
// The cursor: a thin quad from (40, 20) to (41, 33).
const std::vector<ImDrawVert> kCursor = {Vertex(40, 20), Vertex(41, 20), Vertex(41, 33), Vertex(40, 33)};

std::vector<ImDrawVert> Join(std::initializer_list<std::vector<ImDrawVert>> parts)
{
    std::vector<ImDrawVert> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(FrameReuse, OnlyOneShortRunOfChangedVerticesGivesARectangle)
{
    const std::vector<ImDrawVert> movedText = {Vertex(20, 50), Vertex(30, 50), Vertex(30, 60), Vertex(20, 60)};
    const std::vector<ImDrawVert> greyWindow = {Vertex(10, 10, 0xff808080u), Vertex(90, 10), Vertex(90, 90),
                                                Vertex(10, 90)};
    struct Case {
        const char* what;
        std::vector<std::vector<ImDrawVert>> before, after;
        bool reusable;
        ImVec4 rectangle; // when reusable
    } cases[] = {
        {"nothing changed", {kWindow, kText}, {kWindow, kText}, true, ImVec4(0, 0, 0, 0)},
        {"the cursor came", {kWindow, kText}, {kWindow, Join({kText, kCursor})}, true, ImVec4(39, 19, 42, 34)},
        {"the cursor went", {Join({kWindow, kCursor, kText})}, {Join({kWindow, kText})}, true, ImVec4(39, 19, 42, 34)},
        // Whatever moved is inside the rectangle: where it was and where it is.
        {"the text moved as well",
         {kWindow, kText},
         {kWindow, Join({movedText, kCursor})},
         true,
         ImVec4(19, 19, 42, 61)},
        // Two changes in one list are one run from the first to the last.
        {"two changes in one list",
         {Join({kWindow, kText})},
         {Join({greyWindow, kText, kCursor})},
         true,
         ImVec4(9, 9, 91, 91)},
        {"changes in two lists", {kWindow, kText}, {greyWindow, Join({kText, kCursor})}, false, {}},
        {"a list more", {kWindow}, {kWindow, kCursor}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame before(c.before);
        Frame after(c.after);
        ImVec4 rectangle(-1, -1, -1, -1);
        ASSERT_EQ(ChangedRectangle(before.copy(), after.data, 32, rectangle), c.reusable);
        if (!c.reusable) continue;
        EXPECT_EQ(rectangle.x, c.rectangle.x);
        EXPECT_EQ(rectangle.y, c.rectangle.y);
        EXPECT_EQ(rectangle.z, c.rectangle.z);
        EXPECT_EQ(rectangle.w, c.rectangle.w);
    }
}

TEST(FrameReuse, TooManyVerticesOrOtherClippingIsAChange)
{
    // One corner of the window moved: its triangles also use corners that
    // did not, so the moved vertex alone does not bound what changed.
    const std::vector<ImDrawVert> stretched = {Vertex(10, 10), Vertex(90, 10), Vertex(95, 95), Vertex(10, 90)};
    const Frame window({kWindow});
    ImVec4 box;
    EXPECT_FALSE(ChangedRectangle(window.copy(), Frame({stretched}).data, 32, box));

    const Frame before({kWindow, kText});
    ImVec4 rectangle;
    const Frame withCursor({kWindow, Join({kText, kCursor})});
    EXPECT_FALSE(ChangedRectangle(before.copy(), withCursor.data, 3, rectangle));
    const Frame clippedElsewhere({kWindow, kText}, ImVec4(0, 0, 50, 50));
    EXPECT_FALSE(ChangedRectangle(before.copy(), clippedElsewhere.data, 32, rectangle));
    Frame otherTexture({kWindow, kText});
    otherTexture.lists[1]->CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(7));
    EXPECT_FALSE(ChangedRectangle(before.copy(), otherTexture.data, 32, rectangle));
}

TEST(FrameReuse, ClippingKeepsEveryCommandInsideTheRectangle)
{
    Frame frame({kWindow, kText}, ImVec4(0, 0, 100, 100));
    frame.lists[1]->CmdBuffer[0].ClipRect = ImVec4(60, 60, 80, 80); // outside the rectangle
    ClipDrawData(frame.data, ImVec4(39, 19, 42, 34));
    const ImVec4 inside = frame.lists[0]->CmdBuffer[0].ClipRect;
    EXPECT_EQ(inside.x, 39);
    EXPECT_EQ(inside.y, 19);
    EXPECT_EQ(inside.z, 42);
    EXPECT_EQ(inside.w, 34);
    const ImVec4 outside = frame.lists[1]->CmdBuffer[0].ClipRect;
    EXPECT_LE(outside.z, outside.x); // empty: draws nothing
    EXPECT_LE(outside.w, outside.y);
}

} // namespace
