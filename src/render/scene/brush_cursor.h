// The brush cursor in the 3D view: what the tool controller decided to show
// (ToolController::cursorView), drawn over the terrain in world units
// (x column, z row, y height).
//
// The circle follows the ground: a loop of line segments at the terrain's
// height under each point, lifted a little so the ground does not hide it.
// The vertex sphere and the ramp guide are drawn as the tools describe
// them. Needs a current context; leaves lighting off, texturing on, depth
// writes on, white, line width 3.
#pragma once

#include "tools/tool_controller.h"

class Camera;
class GlTexture;
class Heightfield;
class Mesh;
class TerrainDrawer;
struct TerrainScene;

void DrawBrushCursor(const ToolController::CursorView& view, const Heightfield& field);

// The brush circle as the terrain shows it: circle (the brush picture)
// projected onto the ground over the square of side 2 x radius, in red.
void DrawBrushDecal(TerrainDrawer& drawer, const TerrainScene& scene, GlTexture& circle,
                    const ToolController::CursorView& view);

// Lighting mode's light arrow: 20 units in front of the eye, turned with
// the camera, its z axis along direction (a unit vector toward the
// light), a quarter size: the arrow mesh (when there is one) and a line
// 100 units along the light. Restores the camera's model-view matrix.
void DrawLightGizmo(const Camera& camera, const float direction[3], const Mesh* arrow);
