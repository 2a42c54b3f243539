// Test helpers for the level of detail: maps, camera views, and the
// triangles a build draws, with the checks for cracks.
#pragma once

#include "../../../bench/bench_terrain.h"
#include "camera/camera.h"
#include "camera/lod_view.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace lod_test {

inline bool FillMap(Heightfield& field, int n, int divisions, const std::vector<float>& heights, float scale)
{
    NewMapParameters params;
    params.size = n;
    params.divisions = divisions;
    if (!field.Create(params)) return false;
    field.heightScale = scale;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x)
            field.setHeight(x, z, heights[static_cast<size_t>(z) * n + x]);
    }
    field.UpdateRegion(0, 0, n - 1, n - 1);
    field.UpdateErrors(0, 0, n - 1, n - 1);
    return true;
}

inline bool FractalMap(Heightfield& field, int n, int divisions, float scale = 65.0f)
{
    return FillMap(field, n, divisions, bench_terrain::FractalHeights(n, scale, 1234u), scale);
}

// The Fuji heights in metres (257 or 513 samples a side), divided by
// `shrink`: 10 keeps the real shape with steep flanks in grid units.
inline bool FujiMap(Heightfield& field, int n, int divisions, float shrink)
{
    std::string path = std::string(GLEBORA_SHARED_DATA) + "/fuji_" + std::to_string(n) + "_f32.raw";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<float> heights(static_cast<size_t>(n) * n);
    size_t read = std::fread(heights.data(), sizeof(float), heights.size(), file);
    std::fclose(file);
    if (read != heights.size()) return false;
    for (float& h : heights)
        h /= shrink;
    return FillMap(field, n, divisions, heights, 4000.0f / shrink);
}

inline LodView ViewFrom(Vec3 eye, Vec3 look, int width = 800, int height = 600)
{
    Camera camera;
    camera.position = eye;
    camera.SetProjection(width, height);
    camera.LookAt(look, {0.0f, 1.0f, 0.0f});
    return LodViewOf(camera);
}

struct Triangle {
    int v[3];   // grid vertex ids z * n + x
    float area; // signed, in the xz-plane
};

// The triangles of every strip and fan as GL draws them (odd strip
// triangles flipped back to the strip's winding).
inline std::vector<Triangle> DrawnTriangles(const TerrainLod& lod, int n)
{
    const std::vector<Vec3>& v = lod.vertices();
    auto id = [&](int i) {
        return static_cast<int>(v[static_cast<size_t>(i)].z) * n + static_cast<int>(v[static_cast<size_t>(i)].x);
    };
    auto make = [&](int a, int b, int c) {
        Vec3 p = v[static_cast<size_t>(a)], q = v[static_cast<size_t>(b)], r = v[static_cast<size_t>(c)];
        float area = 0.5f * ((q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x));
        return Triangle{{id(a), id(b), id(c)}, area};
    };
    std::vector<Triangle> out;
    for (const LodDrawRange& range : lod.drawRanges()) {
        if (range.kind == LodDrawRange::kStrip) {
            for (int i = 0; i + 2 < range.count; ++i) {
                int a = range.first + i;
                out.push_back(i % 2 == 0 ? make(a, a + 1, a + 2) : make(a + 1, a, a + 2));
            }
        } else {
            for (int i = 1; i + 1 < range.count; ++i)
                out.push_back(make(range.first, range.first + i, range.first + i + 1));
        }
    }
    return out;
}

// Whether (x, z) lies inside the convex footprint by more than margin.
inline bool DeepInside(const std::vector<Vec3>& polygon, float x, float z, float margin)
{
    const size_t count = polygon.size();
    if (count < 3) return false;
    float area = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        Vec3 a = polygon[i], b = polygon[(i + 1) % count];
        area += a.x * b.z - b.x * a.z;
    }
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    for (size_t i = 0; i < count; ++i) {
        Vec3 a = polygon[i], b = polygon[(i + 1) % count];
        float ex = b.x - a.x, ez = b.z - a.z;
        float length = std::sqrt(ex * ex + ez * ez);
        if (length == 0.0f) continue;
        float distance = sign * (ex * (z - a.z) - ez * (x - a.x)) / length;
        if (distance <= margin) return false;
    }
    return true;
}

// Empty when the drawn surface is watertight over the visible area: all
// triangles turn the same way, every edge is used at most twice and then
// once in each direction (the two triangles share both end points), and
// no edge used once passes through the inside of the footprint on the map (a crack,
// a hole or a T-junction would). Otherwise the first fault, in words.
inline std::string WatertightFault(const TerrainLod& lod, int n)
{
    std::vector<Triangle> triangles = DrawnTriangles(lod, n);
    if (triangles.empty()) return "no triangles";
    std::unordered_map<uint64_t, int> directed;
    directed.reserve(triangles.size() * 3);
    auto key = [](int a, int b) {
        return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
    };
    const bool clockwise = triangles[0].area < 0.0f;
    for (const Triangle& t : triangles) {
        if (t.area == 0.0f) return "a degenerate triangle";
        if ((t.area < 0.0f) != clockwise) return "a triangle turned the other way";
        for (int k = 0; k < 3; ++k) {
            int& uses = directed[key(t.v[k], t.v[(k + 1) % 3])];
            if (++uses > 1) return "an edge used twice in one direction";
        }
    }
    for (const auto& [edge, uses] : directed) {
        const int first = static_cast<int>(edge >> 32);
        const int second = static_cast<int>(edge & 0xffffffffu);
        if (directed.count(key(second, first))) continue;
        const float ax = static_cast<float>(first % n), az = static_cast<float>(first / n);
        const float bx = static_cast<float>(second % n), bz = static_cast<float>(second / n);
        const float len = static_cast<float>(n - 1);
        for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
            const float x = ax + (bx - ax) * t, z = az + (bz - az) * t;
            const bool onMap = x > 0.001f && z > 0.001f && x < len - 0.001f && z < len - 0.001f;
            if (onMap && DeepInside(lod.footprint(), x, z, 0.001f)) {
                char text[160];
                std::snprintf(text, sizeof text, "open edge (%g, %g) - (%g, %g) inside the visible area", ax, az, bx,
                              bz);
                return text;
            }
        }
    }
    return "";
}

} // namespace lod_test
