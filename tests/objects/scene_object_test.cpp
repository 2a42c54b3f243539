/*
 * Tests SceneObject on its own and filed in an ObjectGrid. Angles set with SetAngles are written
 * as degrees without a minus sign, build the rotation part of `matrix` while the translation stays
 * in indices 12 to 14, and survive ExtractAngles back to the same rotation. ReadProperty fills
 * position, radius and angles from tokenized lines, and clones take increasing ids that
 * FindSceneObject resolves until the clone is destroyed. A filed object moves between the grid's
 * cell lists as SetPosition changes its cell, and it is dropped from every list when either the
 * object or the grid is destroyed.
 */
#include "objects/scene_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "objects/object_grid.h"
#include "props/property_table.h"

namespace {

// Captures what Write emits by writing to an anonymous temporary file, rewinding it and reading at
// most 255 bytes back. Output past that is cut off, which still covers the angles line these tests
// look for.
std::string written(const SceneObject& object)
{
    FILE* file = std::tmpfile();
    object.Write(file);
    std::rewind(file);
    char buffer[256] = {};
    size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, got);
}

// Tokenizes one line of text into the LineRecord that ReadProperty consumes.
LineRecord line(const char* text)
{
    LineRecord record;
    tokenizeLine(std::string(text), record);
    return record;
}

TEST(SceneObject, AnglesAreWrittenAsDegreesInOneTurn)
{
    // Each case gives the three input angles and the three values expected in the written text;
    // -90 must come out as 270 and -45 as 315, one full turn added.
    struct Case {
        float a, b, c;
        float written[3];
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},
        // A quarter turn back about the vertical axis: never negative.
        {0, -90, 0, {0, 270, 0}},
        {0, 90, 0, {0, 90, 0}},
        {30, 0, 0, {30, 0, 0}},
        {0, 0, -45, {0, 0, 315}},
    };
    for (const Case& c : cases) {
        SceneObject object;
        object.SetAngles(c.a, c.b, c.c);
        std::string text = written(object);
        size_t at = text.find("angles ");
        ASSERT_NE(at, std::string::npos) << text;
        // A minus sign anywhere after the "angles" keyword fails the case, so every written value
        // must already be wrapped into one positive turn.
        EXPECT_EQ(text.find('-', at), std::string::npos) << text;
        float angles[3] = {-1, -1, -1};
        ASSERT_EQ(std::sscanf(text.c_str() + at, "angles %f %f %f", &angles[0], &angles[1], &angles[2]), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(angles[i], c.written[i], 1e-3f) << c.a << " " << c.b << " " << c.c << ": " << text;
    }
}

TEST(SceneObject, SetAnglesBuildsTheRotation)
{
    SceneObject object;
    object.SetPosition(1, 2, 3);
    // With the translation in indices 12 to 14, a 90 degree turn about the vertical axis gives
    // index 2 = 1, index 8 = -1 and index 0 = cos 90 = 0.
    object.SetAngles(0, 90, 0);
    EXPECT_NEAR(object.matrix[2], 1.0f, 1e-6f);
    EXPECT_NEAR(object.matrix[8], -1.0f, 1e-6f);
    EXPECT_NEAR(object.matrix[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(object.matrix[12], 1.0f); // the translation stays
    EXPECT_FLOAT_EQ(object.matrix[14], 3.0f);
}

TEST(SceneObject, WrittenAnglesReadBackToTheSameRotation)
{
    // The samples include negative angles, values past 180 and a second angle of 89. ExtractAngles
    // need not return the given numbers, only angles that rebuild the same matrix, so the check is
    // on the matrix.
    const float samples[][3] = {{10, 20, 30}, {-40, 15, 100}, {170, -60, -20}, {0, 89, 0}, {45, 0, 200}};
    for (const auto& angles : samples) {
        SceneObject original;
        original.SetAngles(angles[0], angles[1], angles[2]);
        float stored[3];
        original.ExtractAngles(stored);
        SceneObject copy;
        copy.SetAngles(stored[0], stored[1], stored[2]);
        // Indices 0 to 10 cover the rotation part (0-2, 4-6, 8-10). Both objects sit at the
        // origin, so the translation is left out of the comparison.
        for (int i = 0; i < 11; ++i)
            EXPECT_NEAR(copy.matrix[i], original.matrix[i], 2e-5f) << i;
    }
}

TEST(SceneObject, ReadsItsOwnProperties)
{
    SceneObject object;
    // ReadProperty returns true for a key it handles and false for one it does not, such as mesh.
    EXPECT_TRUE(object.ReadProperty(line("position 4 5 6")));
    EXPECT_TRUE(object.ReadProperty(line("radius 2.5")));
    EXPECT_TRUE(object.ReadProperty(line("angles 0 270 0")));
    EXPECT_FALSE(object.ReadProperty(line("mesh \"tree.msh\"")));
    EXPECT_FLOAT_EQ(object.position[1], 5.0f);
    // Reading a position also moves the matrix: y lands in index 13.
    EXPECT_FLOAT_EQ(object.matrix[13], 5.0f);
    EXPECT_FLOAT_EQ(object.radius, 2.5f);
    // "angles 0 270 0" gives index 2 = -1, the mirror of the +90 case in
    // SetAnglesBuildsTheRotation.
    EXPECT_NEAR(object.matrix[2], -1.0f, 1e-6f);
    // A value that does not parse leaves that component alone.
    EXPECT_TRUE(object.ReadProperty(line("position 7 x")));
    // "position 7 x": the first component parses, the second does not and the third is missing, so
    // y and z keep 5 and 6.
    EXPECT_FLOAT_EQ(object.position[0], 7.0f);
    EXPECT_FLOAT_EQ(object.position[1], 5.0f);
    EXPECT_FLOAT_EQ(object.position[2], 6.0f);
}

TEST(SceneObject, ClonesTakeNewIdsAndAreIndependent)
{
    SceneObject original;
    // A fresh object has id -1. Each clone gets a non-negative id larger than the one before it.
    EXPECT_EQ(original.id(), -1);
    original.SetPosition(1, 1, 1);
    original.flags = SceneObject::kSpecialFlag;
    std::unique_ptr<SceneObject> a(original.Clone());
    std::unique_ptr<SceneObject> b(a->Clone());
    EXPECT_GE(a->id(), 0);
    EXPECT_GT(b->id(), a->id());
    // A clone is registered, so FindSceneObject finds it by id; after it is destroyed the lookup
    // returns null.
    EXPECT_EQ(FindSceneObject(a->id()), a.get());
    // The special flag is not carried over to the clone.
    EXPECT_EQ(a->flags, 0);
    a->SetPosition(9, 9, 9);
    // Moving a clone changes neither the original nor b, which was cloned from a before the move.
    EXPECT_FLOAT_EQ(original.position[0], 1.0f);
    EXPECT_FLOAT_EQ(b->position[0], 1.0f);
    int id = b->id();
    b.reset();
    EXPECT_EQ(FindSceneObject(id), nullptr);
}

TEST(ObjectGrid, FilesObjectsByCellAndMovesThem)
{
    // A 16-per-side grid, where the cell is floor(z) * 16 + floor(x). Both (3.5, 2.2) and (3.9,
    // 2.9) fall in 2 * 16 + 3 = 35.
    ObjectGrid grid(16);
    SceneObject a;
    SceneObject b;
    a.SetPosition(3.5f, 0, 2.2f);
    b.SetPosition(3.9f, 0, 2.9f);
    grid.file(a);
    grid.file(b);
    int cell = 2 * 16 + 3;
    EXPECT_EQ(a.cell(), cell);
    EXPECT_EQ(grid.objectsIn(cell).size(), 2u);
    // The order of the cell's list is checked too: after a moves within its cell, b is expected at
    // the front.
    a.SetPosition(3.1f, 5, 2.1f); // same cell: no list changes
    EXPECT_EQ(grid.objectsIn(cell).front(), &b);
    // x = 4.0 falls exactly in column 4, so a leaves cell 35 for cell 36.
    a.SetPosition(4.0f, 0, 2.0f); // across the boundary
    EXPECT_EQ(grid.objectsIn(cell).size(), 1u);
    EXPECT_EQ(grid.objectsIn(cell + 1).size(), 1u);
}

TEST(ObjectGrid, PositionsOutsideTheMapStayInTheGrid)
{
    // An 8 x 8 grid has 64 cells. Negative, past-the-edge, huge and NaN coordinates must all map
    // to one of them.
    ObjectGrid grid(8);
    SceneObject object;
    grid.file(object);
    const float positions[][2] = {{-5, -5}, {8, 8}, {1e9f, 3}, {NAN, 2}, {7.999f, -0.5f}};
    for (const auto& p : positions) {
        object.SetPosition(p[0], 0, p[1]);
        EXPECT_GE(object.cell(), 0);
        EXPECT_LT(object.cell(), 64);
    }
    // (-5, -5) clamps to cell 0, and (8, 8) on the far edge clamps to 7 * 8 + 7 = 63.
    object.SetPosition(-5, 0, -5);
    EXPECT_EQ(object.cell(), 0);
    object.SetPosition(8, 0, 8); // the far edge
    EXPECT_EQ(object.cell(), 63);
}

TEST(ObjectGrid, SpecialObjectsAreListedOnceAndForgottenWithTheObject)
{
    // Grid and object are both on the heap so that each can be destroyed first in turn.
    auto grid = std::make_unique<ObjectGrid>(4);
    auto special = std::make_unique<SceneObject>();
    special->flags = SceneObject::kSpecialFlag;
    special->SetPosition(0.5f, 0, 0.5f);
    grid->file(*special);
    // Moving a special object between cells keeps it listed once in specialObjects.
    special->SetPosition(2.5f, 0, 2.5f);
    EXPECT_EQ(grid->specialObjects().size(), 1u);
    // Destroying the object removes it from the special list and from its cell, 2 * 4 + 2 = 10.
    special.reset();
    EXPECT_TRUE(grid->specialObjects().empty());
    EXPECT_TRUE(grid->objectsIn(2 * 4 + 2).empty());
    // A grid that goes first leaves its objects unfiled, not dangling.
    SceneObject survivor;
    survivor.SetPosition(1, 0, 1);
    grid->file(survivor);
    grid.reset();
    // Once the grid is gone, the object's grid() is null and SetPosition only moves it.
    EXPECT_EQ(survivor.grid(), nullptr);
    survivor.SetPosition(2, 0, 2); // no grid now: just moves
    EXPECT_FLOAT_EQ(survivor.position[0], 2.0f);
}

TEST(SceneObject, MovesWithoutAMap)
{
    // An object never filed in a grid still updates its translation (index 12) on SetPosition.
    SceneObject object;
    object.SetPosition(-5, 0, -5);
    EXPECT_EQ(object.grid(), nullptr);
    EXPECT_FLOAT_EQ(object.matrix[12], -5.0f);
}

} // namespace
