/*
 * Moves the camera to preset views and records the last one in index, which later next and
 * previous requests step from.
 */
#include "camera/camera_presets.h"

#include "camera/camera.h"

void CameraPresets::Choose(int preset, Camera& camera, const CameraTerrain& terrain)
{
    if (terrain.size <= 0 || preset < 1 || preset > Camera::kPresetCount) return;
    index = preset;
    camera.ViewPreset(preset, terrain);
}

void CameraPresets::RunRequests(Camera& camera, bool homeKeyHeld, const CameraTerrain& terrain)
{
    if (terrain.size <= 0) return;
    if (homeKeyHeld) Choose(1, camera, terrain);
    // Next and previous in the same frame cancel to a step of 0; both flags clear either way.
    int step = (nextRequested ? 1 : 0) - (previousRequested ? 1 : 0);
    nextRequested = false;
    previousRequested = false;
    if (step != 0) Choose(Camera::StepPreset(index, step), camera, terrain);
}
