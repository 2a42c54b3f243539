// Objects stand on the terrain: one translation unit that uses the scene
// objects and the heightfield together, as placing an object does.
#include "objects/scene_object.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ObjectOnTerrain, StandsOnTheGroundAndFacesAlongTheSlope)
{
    Heightfield field;
    NewMapParameters params;
    params.size = 33;
    ASSERT_TRUE(field.Create(params));
    // A plane rising 0.5 per cell along x.
    for (int z = 0; z < field.size(); ++z)
        for (int x = 0; x < field.size(); ++x)
            field.setHeight(x, z, 0.5f * static_cast<float>(x));
    field.UpdateRegion(0, 0, 32, 32);

    SceneObject object;
    const Vec3 ground{10.25f, field.GetHeight(10.25f, 7.5f), 7.5f};
    object.SetPosition(ground.x, ground.y, ground.z);
    EXPECT_EQ(object.GetPosition(), ground);
    EXPECT_FLOAT_EQ(object.GetTop().y, ground.y + object.radius);

    // Facing down the slope: the object's third axis is the terrain
    // normal's horizontal part, and the translation stays.
    const Vec3 normal = field.GetNormal(ground.x, ground.z);
    object.SetDirection(Vec3{normal.x, 0.0f, normal.z});
    EXPECT_NEAR(object.matrix[8], -1.0f, 1e-6f);
    EXPECT_NEAR(object.matrix[10], 0.0f, 1e-6f);
    EXPECT_EQ(object.GetPosition(), ground);
}

} // namespace
