// ToolWindows: the editor's four floating tool windows and what they show.
//
// "Tool Control" shows the panel of the active tool mode (Terrain,
// Terraform, Color, Detail, Lighting, Water), "Material" the paint colour
// picker and texture button, "Toolbar" the six mode buttons and "Palette"
// the 28 stored colours. The windows are made once, hidden, at the
// positions saved in Glebora.ini; the application shows them with the
// first map and asks them to save their positions at shutdown.
//
// The panels bind their controls to the tool controller's records and to
// the scene values the application owns (passed in PanelContext); a panel's
// per-frame update carries what changed into the map. Handlers that need a
// dialog (file choosers) are deferred to the next update, which runs
// outside the user-interface frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "props/material.h"
#include "tools/tool_controller.h"

class Button;
class Camera;
class ColourBox;
class ColourButton;
class Control;
class FloatSlider;
class IntSlider;
class MapDocument;
class ResourceCache;
class ToggleButton;
class ToolWindow;
struct LightAndFog;
struct WaterSettings;

// What the panels work on; everything outlives the windows.
struct ModalHost;

struct PanelContext {
    ToolController* tools = nullptr;
    LightAndFog* scene = nullptr;     // light, fog, background
    Camera* camera = nullptr;         // far clipping distance
    WaterSettings* water = nullptr;   // the water's values
    ResourceCache* cache = nullptr;   // icons and textures; nullptr: none
    const ModalHost* modal = nullptr; // runs the file dialogs the panels open
    bool* wireframe = nullptr;
    bool* showGrid = nullptr; // the grid overlay
    std::function<MapDocument*()> document;
    // The view's size in pixels (light dragging, projection).
    std::function<void(int& width, int& height)> viewSize;
    // Applies a level-of-detail distance setting to the open map's terrain.
    std::function<void(int distance)> setLodDistance;
};

class ToolWindows {
public:
    static constexpr int kControlWidth = 180;
    static constexpr int kMaterialWidth = 180;
    static constexpr int kToolbarWidth = 73;
    static constexpr int kPaletteWidth = 180;
    static constexpr const char* kModeNames[6] = {"Terrain", "Terraform", "Paint", "Detail", "Lighting", "Water"};

    explicit ToolWindows(PanelContext context);
    ~ToolWindows();
    ToolWindows(const ToolWindows&) = delete;
    ToolWindows& operator=(const ToolWindows&) = delete;

    // Makes the four windows (in the order Tool Control, Material, Toolbar,
    // Palette), hidden, at their saved positions, and fills the toolbar,
    // material and palette windows.
    void create();
    bool created() const { return m_control != nullptr; }
    // The open map was replaced (New, Load) or closed: the panel is built
    // afresh for it and the windows shown (unless hidden by the user), or
    // without a map the windows are hidden and dialogs on the old map close.
    void mapChanged();

    // Per frame, outside the user-interface frame: runs deferred requests,
    // follows a mode chosen elsewhere, and the active mode's update.
    void update(double nowSeconds, float frameSeconds);
    // Requests the controls made while drawing wait for the next update.
    bool hasDeferred() const { return !m_deferred.empty(); }
    // Seconds from nowSeconds until an update has timed work to do (a
    // height change the terrain panel holds back, a window timer);
    // negative when none waits.
    double secondsToTimedWork(double nowSeconds) const;
    // Draws the windows and open dialogs (inside the user-interface frame).
    void draw();

    // "Hide Windows": all four together.
    void setHidden(bool hidden);
    bool hidden() const { return m_hidden; }
    // "Arange Windows": along the edges of a view of width x height pixels
    // whose top edge is at top.
    void arrange(int top, int viewWidth);
    // Copies the windows' positions into their settings.
    void savePositions();
    // Whether the first map of the run has arranged the windows yet.
    bool arrangedOnce() const { return m_arrangedOnce; }
    void noteArranged() { m_arrangedOnce = true; }

    void selectMode(ToolMode mode);
    // The controller changed what a panel shows (a tool or slot chosen by
    // key, a radius dragged with Shift, a colour picked with Ctrl): the
    // buttons follow the current tool or slot and every control shows its
    // variable again. update calls it when the controller's panelRevision
    // moves.
    void refreshPanel();
    // Rebuilds the panel of the current mode from the map and records.
    void rebuildPanel();

    // The skybox dialog ("Set Skybox"): modeless, at most one.
    void openSkyboxDialog();
    bool skyboxDialogOpen() const { return m_skybox != nullptr; }
    // Chooses a file for sky face (0..5) and loads it: deferred.
    void browseSkyFace(int face);
    // Loads path as the texture of sky face; false (nothing changed) when
    // it does not load.
    bool setSkyFace(int face, const char* path);
    void releaseSkybox();
    // The key-controls dialog ("Set Keys"): modeless, at most one.
    void openKeysDialog();
    bool keysDialogOpen() const { return m_keys != nullptr; }

    ToolWindow& controlWindow() { return *m_control; }
    ToolWindow& materialWindow() { return *m_material; }
    ToolWindow& toolbarWindow() { return *m_toolbar; }
    ToolWindow& paletteWindow() { return *m_palette; }

    // The colour target the material window edits (a paint slot, the
    // Ambient, Light or Water Color button), or nullptr.
    ColourButton* colourTarget() const { return m_target; }
    void selectColourTarget(ColourButton* button);
    int selectedPaletteEntry() const { return m_paletteEntry; }
    void choosePaletteEntry(int index);
    void setPaletteEntryFromPreview();
    // "Set Texture" / "Release Texture"; a chosen path is given by the
    // file dialog (deferred), tests pass it directly.
    void textureButtonClicked();
    void setPreviewTexture(const char* path);
    const Material& preview() const { return m_preview; }
    Button* textureButton() const { return m_textureButton; }
    // The paint colour changed in the colour box.
    void paintColourPicked();

    // The Detail panel's "Set Detail Texture" for the current slot.
    bool setDetailTexture(const char* path);

    // Defers work that opens a dialog to the next update.
    void defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }

private:
    struct TerrainState;
    struct LightingState;
    struct SkyboxDialog;
    struct KeysDialog;

    void buildToolbar();
    void buildMaterialWindow();
    void buildPaletteWindow();
    void showPanel(ToolMode mode, bool show);
    void showTerrainPanel();
    void showTerraformPanel();
    void showDetailPanel();
    void showColourPanel();
    void showLightingPanel();
    void showWaterPanel();
    void hideColourPanel();
    void updateTerrain(double nowSeconds);
    void updateLighting(float frameSeconds);
    void updateWater();
    void selectTerraformTool(int tool);
    void selectDetailSlot(int slot);
    void selectColourSlot(int slot);
    void addSlopeButtons(BrushSettings& brush);
    void addBrushSliders(BrushSettings& brush, float scaleMinimum, float scaleMaximum, bool withNoise);
    void updateTextureButtonLabel(bool textured);
    void markModified();
    MapDocument* document() const;
    GlTexture* icon(const char* name);
    void drawSkyboxDialog();
    void drawKeysDialog();

    PanelContext m_ctx;
    std::unique_ptr<ToolWindow> m_control;
    std::unique_ptr<ToolWindow> m_material;
    std::unique_ptr<ToolWindow> m_toolbar;
    std::unique_ptr<ToolWindow> m_palette;
    ToggleButton* m_modeButtons[6] = {};
    int m_shownMode = -1;
    bool m_hidden = false;
    bool m_arrangedOnce = false;
    bool m_haveMap = false;
    std::vector<std::function<void()>> m_deferred;

    // Panel controls that other controls or updates reach.
    ToggleButton* m_toolButtons[kTerraformToolCount] = {};
    ToggleButton* m_detailButtons[kDetailSlotCount] = {};
    ColourButton* m_colourSlotButtons[kColourSlotCount] = {};
    FloatSlider* m_colourScale = nullptr;
    FloatSlider* m_terraformStrength = nullptr;
    // The controller's panelRevision the panels last showed.
    unsigned m_panelRevision = 0;
    // The colour slot whose button the colour panel made the target.
    int m_shownColourSlot = -1;
    std::unique_ptr<TerrainState> m_terrain;
    std::unique_ptr<LightingState> m_lighting;
    float m_waterHeight = 0.0f;

    // Material and palette windows.
    ColourButton* m_target = nullptr;
    int m_paletteEntry = -1;
    ColourButton* m_paletteButtons[kPaletteSize] = {};
    Button* m_textureButton = nullptr;
    ColourBox* m_colourBox = nullptr;
    Material m_preview;

    std::unique_ptr<SkyboxDialog> m_skybox;
    std::unique_ptr<KeysDialog> m_keys;
};

// The name shown for a virtual-key code in the key-controls dialog.
std::string KeyName(int code);
