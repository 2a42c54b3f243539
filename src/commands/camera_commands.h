// The Camera menu: "Fast", "Normal" and "Slow" with one check mark among
// them, the "Stick to Ground", "WASD keys" and "Reverse Mouse" switches
// with theirs, and "Home Position" and "Overhead Position" (presets 1 and
// 5, for the open map).
#pragma once

#include <functional>

class Camera;
class CommandList;
struct CameraPresets;
struct CameraTerrain;

// The open map as the camera sees it, asked for when a preset is chosen.
using CameraTerrainSource = std::function<CameraTerrain()>;

// Binds the camera items and sets their check marks from the camera.
void BindCameraCommands(CommandList& commands, Camera& camera, CameraPresets& presets,
                        CameraTerrainSource currentTerrain);
