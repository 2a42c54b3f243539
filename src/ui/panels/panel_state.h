// State the tool windows keep for the panels while they are shown, shared
// by the files that build them.
#pragma once

#include <string>

#include "ui/panels/tool_windows.h"

class Control;
class FloatSlider;
class IntSlider;
class ToolWindow;

// Copies the Terrain panel edits; the update carries them into the map.
struct ToolWindows::TerrainState {
    int lod = 8;
    float height = 1.0f;
    bool fog = false;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    double lastHeightChange = -1e9;
    IntSlider* lodSlider = nullptr;
    FloatSlider* farSlider = nullptr;
    Control* underground[3] = {};
};

// Copies the Lighting panel edits.
struct ToolWindows::LightingState {
    float vector[3] = {0.0f, 1.0f, 0.0f};
    float direction = 0.0f;
    float pitch = 90.0f;
    float greyAmbient = 0.0f;
    float greyLight = 0.0f;
    float shadowDist = 0.0f;
    float falloff = 0.0f;
    float blur = 0.0f;
    bool shadows = true;
    FloatSlider* directionSlider = nullptr;
    FloatSlider* pitchSlider = nullptr;
    FloatSlider* shadowDistSlider = nullptr;
    FloatSlider* falloffSlider = nullptr;
};

struct ToolWindows::SkyboxDialog {
    std::unique_ptr<ToolWindow> window;
    std::string names[6];
};

struct ToolWindows::KeysDialog {
    static constexpr int kKeys = 512;
    std::unique_ptr<ToolWindow> window;
    int editing = -1;
    bool wasDown[kKeys] = {};
};
