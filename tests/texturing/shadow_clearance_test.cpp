// ShadowClearance may only ever call a ray clear that the exact walk finds
// no hit for; it must call many rays clear where the light allows, and
// refuse lights and starts it cannot judge.
#include "texturing/shadow_clearance.h"

#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "terrain/terrain_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A 129 map of hills: smooth swells with a little roughness, a wall steeper
// than any sun and single-vertex spikes, so that rays graze, clear and hit.
void MakeHills(Heightfield& field)
{
    NewMapParameters params;
    params.size = 129;
    params.divisions = 1;
    ASSERT_TRUE(field.Create(params));
    field.heightScale = 80.0f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(0.0f, 0.3f);
    for (int z = 0; z < 129; ++z) {
        for (int x = 0; x < 129; ++x) {
            float h = 20.0f + 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f) + noise(rng);
            if ((x * 7 + z * 3) % 211 == 0) h += 25.0f;
            if (std::abs(x - z - 10) < 2) h += 15.0f;
            field.setHeight(x, z, h);
        }
    }
    field.UpdateRegion(0, 0, 128, 128);
    field.UpdateErrors(0, 0, 128, 128);
}

Vec3 Unit(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

struct Box {
    const char* name;
    float x0, z0, x1, z1;
};

} // namespace

TEST(ShadowClearance, NoClearRayMeetsTheTerrain)
{
    Heightfield field;
    MakeHills(field);
    struct Light {
        const char* name;
        Vec3 direction;
        float distance;
    };
    const Light lights[] = {
        {"default", Unit(0.0f, 0.4472136f, 0.8944272f), 40.0f},
        {"very low sun from the west", Unit(-0.99f, 0.04f, 0.1f), 60.0f},
        {"diagonal toward -z", Unit(0.62f, 0.5f, -0.6f), 40.0f},
        {"exact diagonal", Unit(1.0f, 0.7f, 1.0f), 30.0f},
        {"nearly overhead", Unit(0.01f, 1.0f, 0.02f), 40.0f},
        {"straight overhead", {0.0f, 1.0f, 0.0f}, 40.0f},
        {"short rays", Unit(0.3f, 0.5f, -0.8f), 3.0f},
    };
    // The whole map, a corner at the map's edges and an inner strip.
    const Box boxes[] = {
        {"whole map", 0.0f, 0.0f, 128.0f, 128.0f},
        {"corner", 0.0f, 118.0f, 10.0f, 128.0f},
        {"strip", 30.0f, 60.0f, 100.0f, 61.5f},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    TerrainRay ray(field);
    int allHits = 0;
    for (const Light& light : lights) {
        for (const Box& box : boxes) {
            SCOPED_TRACE(light.name);
            SCOPED_TRACE(box.name);
            ShadowClearance clearance;
            ASSERT_TRUE(clearance.prepare(field, light.direction, light.distance, box.x0, box.z0, box.x1, box.z1));
            int clear = 0, hits = 0;
            const int rays = 20000;
            for (int i = 0; i < rays; ++i) {
                const float x = box.x0 + unit(rng) * (box.x1 - box.x0), z = box.z0 + unit(rng) * (box.z1 - box.z0);
                // On the ground as the lightmap starts its rays, and above it.
                const float lift = i % 4 == 0 ? 3.0f * unit(rng) : 0.002f;
                const Vec3 start = {x, field.GetHeight(x, z) + lift, z};
                const Vec3 end = start + light.direction * light.distance;
                ASSERT_TRUE(ray.SetSegment(start, end));
                const bool hit = ray.FirstHit();
                hits += hit;
                if (!clearance.clear(start, end)) continue;
                ++clear;
                ASSERT_FALSE(hit) << "ray " << i << " from (" << x << ", " << start.y << ", " << z << ")";
            }
            // The same by whole rows of starts, as a lightmap asks.
            std::vector<float> xs(64), ys(64);
            std::vector<uint8_t> rowClear(64);
            for (int i = 0; i < 64; ++i)
                xs[static_cast<size_t>(i)] = box.x0 + (box.x1 - box.x0) * static_cast<float>(i) / 63.0f;
            clearance.setColumns(xs.data(), 64, light.direction * light.distance);
            for (int row = 0; row < 40; ++row) {
                const float z = box.z0 + (box.z1 - box.z0) * static_cast<float>(row) / 39.0f;
                for (int i = 0; i < 64; ++i)
                    ys[static_cast<size_t>(i)] = field.GetHeight(xs[static_cast<size_t>(i)], z) + 0.002f;
                clearance.clearRow(z, ys.data(), rowClear.data());
                for (int i = 0; i < 64; ++i) {
                    const Vec3 start = {xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], z};
                    ASSERT_TRUE(ray.SetSegment(start, start + light.direction * light.distance));
                    if (rowClear[static_cast<size_t>(i)]) {
                        ++clear;
                        ASSERT_FALSE(ray.FirstHit()) << "row start (" << start.x << ", " << start.y << ", " << z << ")";
                    }
                }
            }
            // Over the whole map many rays that miss are found clear (most,
            // but for the grazing low sun); near the edges many rays leave
            // the map early and are walked.
            allHits += hits;
            if (box.x1 - box.x0 > 100.0f) {
                EXPECT_GT(clear, (rays - hits) / 4);
            }
        }
    }
}

TEST(ShadowClearance, RefusesWhatItCannotJudge)
{
    Heightfield field;
    MakeHills(field);
    ShadowClearance clearance;
    // Light below the horizon: rays fall, and the bound is for rising rays.
    EXPECT_FALSE(clearance.prepare(field, Unit(0.3f, -0.2f, 0.9f), 40.0f, 0.0f, 0.0f, 128.0f, 128.0f));
    // A component too small to move a segment's end: some segments walk it
    // slanted as a zero, others not.
    EXPECT_FALSE(clearance.prepare(field, {1e-7f, 0.5f, 0.8f}, 40.0f, 0.0f, 0.0f, 128.0f, 128.0f));
    EXPECT_FALSE(clearance.clear({60.0f, 500.0f, 60.0f}, {60.0f, 520.0f, 90.0f}));
    // No distance, or a box off the map.
    EXPECT_FALSE(clearance.prepare(field, Unit(0.0f, 0.5f, 0.8f), 0.0f, 0.0f, 0.0f, 128.0f, 128.0f));
    EXPECT_FALSE(clearance.prepare(field, Unit(0.0f, 0.5f, 0.8f), 40.0f, -5.0f, 0.0f, 128.0f, 128.0f));

    // Starts outside the prepared box and segments that leave the map are
    // never judged, however high above the ground.
    ASSERT_TRUE(clearance.prepare(field, Unit(0.0f, 0.5f, 0.8f), 40.0f, 40.0f, 40.0f, 60.0f, 60.0f));
    const Vec3 up = Unit(0.0f, 0.5f, 0.8f) * 40.0f;
    EXPECT_TRUE(clearance.clear({50.0f, 500.0f, 50.0f}, Vec3{50.0f, 500.0f, 50.0f} + up));
    EXPECT_FALSE(clearance.clear({70.0f, 500.0f, 50.0f}, Vec3{70.0f, 500.0f, 50.0f} + up));
    EXPECT_FALSE(clearance.clear({50.0f, 500.0f, 100.0f}, Vec3{50.0f, 500.0f, 100.0f} + up));
    ASSERT_TRUE(clearance.prepare(field, Unit(0.0f, 0.5f, 0.8f), 40.0f, 0.0f, 100.0f, 128.0f, 128.0f));
    EXPECT_TRUE(clearance.clear({50.0f, 500.0f, 110.0f}, Vec3{50.0f, 500.0f, 110.0f} + up));
    EXPECT_FALSE(clearance.clear({50.0f, 500.0f, 124.0f}, Vec3{50.0f, 500.0f, 124.0f} + up));
}
