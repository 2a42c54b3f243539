#include "camera/cursor_pick.h"

#include "camera/camera.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"

#include <gtest/gtest.h>

namespace {

// A 65 map at height 20 with one low sample in the far corner, so the
// block spans heights 0 to 20.
void makeShelf(Heightfield& field)
{
    NewMapParameters params;
    params.size = 65;
    ASSERT_TRUE(field.Create(params));
    for (int z = 0; z < 65; ++z) {
        for (int x = 0; x < 65; ++x)
            field.setHeight(x, z, x == 64 && z == 64 ? 0.0f : 20.0f);
    }
    field.UpdateRegion(0, 0, 64, 64);
    field.UpdateErrors(0, 0, 64, 64);
}

Camera cameraAt(Vec3 eye, Vec3 target)
{
    Camera camera;
    camera.SetProjection(640, 480);
    camera.position = eye;
    camera.LookAt(target, {0.0f, 1.0f, 0.0f});
    return camera;
}

} // namespace

TEST(CursorPick, SurfaceSideAndSkyPicksAndTheFocusTheyGive)
{
    Heightfield field;
    makeShelf(field);

    // From above: the surface under the screen centre, which becomes the focus.
    Camera above = cameraAt({20, 60, 40}, {30, 20, 30});
    CursorPick pick = PickUnderCursor(field, above, 320, 240);
    ASSERT_TRUE(pick.surfaceHit);
    EXPECT_TRUE(pick.onTerrain);
    EXPECT_NEAR(pick.point.x, 30.0f, 1e-2f);
    EXPECT_NEAR(pick.point.y, 20.0f, 1e-3f);
    EXPECT_NEAR(pick.point.z, 30.0f, 1e-2f);
    Vec3 focus = FocusPointFor(pick, field.size());
    EXPECT_EQ(focus, pick.point);

    // From beside the map, below the ground line, looking slightly down: the
    // ray enters the block through its west side (x = 0) under the surface.
    // The brush gets that point; the focus stays at the map centre.
    Camera beside = cameraAt({-10, 15, 32}, {0, 14, 32});
    pick = PickUnderCursor(field, beside, 320, 240);
    EXPECT_TRUE(pick.onTerrain);
    EXPECT_FALSE(pick.surfaceHit);
    EXPECT_NEAR(pick.point.x, 0.0f, 1e-4f);
    EXPECT_NEAR(pick.point.y, 14.0f, 1e-3f);
    EXPECT_NEAR(pick.point.z, 32.0f, 1e-3f);
    EXPECT_EQ(FocusPointFor(pick, field.size()), (Vec3{32, 0, 32}));

    // The same camera looking up sees sky: nothing is picked.
    Camera sky = cameraAt({-10, 15, 32}, {0, 25, 32});
    pick = PickUnderCursor(field, sky, 320, 240);
    EXPECT_FALSE(pick.onTerrain);
    EXPECT_EQ(pick.point, (Vec3{-1, -1, -1}));
    EXPECT_EQ(FocusPointFor(pick, field.size()), (Vec3{32, 0, 32}));

    // No map, no pick.
    Heightfield none;
    EXPECT_FALSE(PickUnderCursor(none, above, 320, 240).onTerrain);
}
