// The five preset views and the requests that move between them.
//
// Preset 1 is the home position, 2 to 4 look at the map centre from the
// other diagonals and 5 is the overhead view. The menu chooses 1 or 5; the
// tool windows request the next or the previous preset; holding the Home
// key keeps the camera at preset 1. Requests wait for the frame, which runs
// them once a map is open.
#pragma once

class Camera;
struct CameraTerrain;

struct CameraPresets {
    int index = 1; // the preset last moved to, 1..5
    bool nextRequested = false;
    bool previousRequested = false;

    // Moves to `preset` and makes it the current one; nothing without a map
    // or for a number outside 1..5.
    void Choose(int preset, Camera& camera, const CameraTerrain& terrain);
    // The frame's step: the Home key, then a pending next or previous request.
    void RunRequests(Camera& camera, bool homeKeyHeld, const CameraTerrain& terrain);
};
