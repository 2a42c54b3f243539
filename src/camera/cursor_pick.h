// The terrain point under the cursor, as the frame picks it for the brush
// and the camera's focus.
//
// The pick segment runs from the camera's near point to its far point under
// the cursor pixel and is walked over the terrain (TerrainRay::Trace). A ray
// that misses the surface from outside the map block, pointing down, may
// still enter the block through one of its four sides below the ground
// line: that point is picked too, so the brush can reach the map's edge
// from a camera beside it. Only a true surface hit moves the focus.
#pragma once

#include "shared/vec3.h"

class Camera;
class Heightfield;

struct CursorPick {
    Vec3 point = {-1.0f, -1.0f, -1.0f}; // (-1, -1, -1) when nothing is under the cursor
    bool onTerrain = false;             // point is a picked point
    bool surfaceHit = false;            // the ray met the surface itself, not a side
};

// Picks under window pixel (sx, sy), y counted from the top row.
CursorPick PickUnderCursor(const Heightfield& field, const Camera& camera, float sx, float sy);

// The camera's focus for a pick: a surface hit, else the map centre at
// height 0, (N/2, 0, N/2).
Vec3 FocusPointFor(const CursorPick& pick, int mapSize);
