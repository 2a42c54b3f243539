// The camera as the terrain's level of detail sees it: the eye and the
// far-plane corners of the frustum as they stand (Refresh first).
#pragma once

#include "camera/camera.h"
#include "terrain/lod/terrain_lod.h"

inline LodView LodViewOf(const Camera& camera)
{
    const Frustum& f = camera.frustum;
    return LodView{
        camera.position,
        {f.points[kFarTopLeft], f.points[kFarTopRight], f.points[kFarBottomLeft], f.points[kFarBottomRight]}};
}
