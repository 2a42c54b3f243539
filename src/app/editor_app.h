// EditorApp: the one application object of the editor, and the place where
// the editor's parts are made, joined and taken apart.
//
// It owns, in order of creation: the resource cache, the settings table
// (Glebora.ini), the tool controller (with the undo stack and the brush
// controller), the map commands, and once the GL context exists the scene
// drawer, the blur targets and the splash picture; the open map comes and
// goes with New and Load. Everything is destroyed in reverse order, so the
// cache outlives the document whose layers point into it, and GL objects
// go before the context. Parts get what they need by reference; the
// services the core reaches (the material texture source, and with the
// context the texture uploader and the scene drawer) go into the record it
// is given, and out again before they are destroyed.
//
// The frame: update (timer-driven state, deferred requests), then render
// (scene state, overlays, GlApp's closing state, splash).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/gl_app.h"
#include "camera/camera_presets.h"
#include "map/scene_settings.h"
#include "props/property_table.h"

class FileCommands;
class MapDocument;
class ToolController;
class UndoStack;
class SplashPicture;
class RenderTarget;
class ResourceCache;
class GlSceneDrawer;
class GlTextureUploader;
class GlTerrainProgramFactory;
class ToolWindows;
class TerrainDrawer;
struct Services;
struct ModalHost;

class EditorApp : public GlApp {
public:
    // services: the record in use for the run (the caller installs it and
    // keeps it alive until the application is gone).
    explicit EditorApp(Services& services);
    ~EditorApp() override;

    bool init() override;
    void update() override;
    void render() override;
    bool canClose() override;

    // Adds one entry to the settings table; the first registration of a
    // name wins.
    bool registerSetting(const char* name, PropertyKind kind, void* address);
    // Creates the tool-window manager, which registers its settings, when
    // none exists yet.
    void createToolController();
    ToolController* toolController() { return m_toolController.get(); }
    // The edit history the "Undo Redo" menu shows (nullptr before the tool
    // controller exists).
    const UndoStack* undoHistory() const;

    // Reads Glebora.ini from the program folder; a missing or unreadable
    // file leaves every setting at its default. Values that make no sense
    // are replaced by their defaults.
    bool loadSettings(const char* fileName);
    // Writes every setting in registration order; false when the file
    // cannot be written (nothing is written then).
    // False when Glebora.ini could not be written; settingsError() says why.
    bool saveSettings(const char* fileName);
    const std::string& settingsError() const { return m_settingsError; }

    // Binds the menu commands this application handles.
    void bindCommands();

    // The tool windows and their dialogs (nullptr before init).
    ToolWindows* toolWindows() { return m_toolWindows.get(); }
    // Draws the tool windows inside the user-interface frame.
    void drawToolWindows();

    // The statistics text, drawn over the view inside the user-interface frame.
    void drawOverlayText();
    // The key-controls picture over the whole view (F1).
    void drawKeyControls();

    // The splash picture lives until the first update 2 seconds after start.
    void showSplash();
    void hideSplash();
    bool splashShown() const;

    PropertyTable& settings() { return m_settings; }
    // The `map` setting: the map opened at start-up.
    const String& mapSetting() const { return mapPath; }
    // The map init opens instead of the one the settings name; a map that
    // does not load says why and leaves the setting as it was.
    void setStartupMap(const char* path) { m_commandLineMap = path; }

    // The open map, or nullptr.
    MapDocument* document() { return m_document.get(); }
    // A document bound to this application's light, fog and water values,
    // not yet open; replaceDocument makes it the open map.
    std::unique_ptr<MapDocument> makeDocument();
    void replaceDocument(std::unique_ptr<MapDocument> document);
    void destroyDocument();
    FileCommands& fileCommands() { return *m_fileCommands; }
    // The host of the modal dialogs (the caller's; nullptr forgets it).
    void attachModalHost(const ModalHost* modal) { m_modalHost = modal; }
    const ModalHost* modalHost() const { return m_modalHost; }
    // Forgets the edit history (New, Load, imports).
    void clearUndoHistory();
    // Reloads every texture of the open map from its files.
    void reloadTextures();

    // "Smooth Textures": linear magnification of the layer tiles, for the
    // open map and every later one.
    void setSmoothTextures(bool smooth);

    // The point under the cursor in this frame (x, y, z), and whether it
    // lies on the terrain's surface.
    const float* cursorPoint() const { return pickedPoint; }
    bool cursorOverTerrain() const { return cursorOnTerrain; }

    // The open map as the camera sees it (size 0 without one).
    CameraTerrain cameraTerrain();
    CameraPresets& cameraPresets() { return m_cameraPresets; }

    // Requests the tool windows and dialogs make for the next frame: the
    // frame runs each set flag's handler, in flag order, and clears it.
    static constexpr int kDeferredActionCount = 6;
    bool deferredActions[kDeferredActionCount] = {};
    std::function<void()> deferredActionHandlers[kDeferredActionCount];

    // The terrain in the 3D view (created by init); the grid overlay's
    // switch lives there.
    TerrainDrawer* terrainDrawer() { return m_terrainDrawer.get(); }

    // ---- Whether the next frame would differ with no new event ----
    // The camera moves, or its smoothing has not come to rest.
    bool sceneMoving();
    // A tool works every frame: a mouse button is held (strokes, camera
    // drags, the border turn, the light drag) or a stroke is still open.
    bool toolRunning() const;
    // Requests wait for the next frame's update: the deferred actions and
    // preset steps (served while a map is open), the tool windows'
    // requests, an anti-aliasing change.
    bool workQueued() const;
    // Seconds until a timer of the application wants a frame (the splash's
    // end, held-back panel work); negative when none.
    double secondsToTimer() const;

    // The two render targets image filtering uses (created by init).
    RenderTarget* blurTarget(int index) { return index >= 0 && index < 2 ? m_blurTargets[index].get() : nullptr; }

private:
    // The frame's map steps: the pick under the cursor and the camera's
    // focus, the preset requests, the home position on a map's first frame.
    void updateMapFrame(const CameraTerrain& terrain);
    // The tool windows over the panels' bindings to this application.
    void createToolWindows();
    void runDeferredActions();
    // The tool controller's frame: brushes, history keys, Caps Lock.
    void updateTools();
    // The open map's 3D scene: the light, then the terrain with its layers.
    void drawMapScene();
    // After the terrain: the light arrow (Lighting mode) and the brush.
    void drawBrushCursor();

    Services& m_services;
    const ModalHost* m_modalHost = nullptr;
    // Declared in order of creation; destroyed in reverse.
    std::unique_ptr<ResourceCache> m_cache;
    PropertyTable m_settings{41};
    std::string m_settingsError;
    CameraPresets m_cameraPresets;
    std::unique_ptr<ToolController> m_toolController;
    std::unique_ptr<FileCommands> m_fileCommands;
    std::unique_ptr<ToolWindows> m_toolWindows;
    std::unique_ptr<GlSceneDrawer> m_sceneDrawer;
    std::unique_ptr<TerrainDrawer> m_terrainDrawer;
    std::unique_ptr<RenderTarget> m_blurTargets[2];
    std::unique_ptr<GlTextureUploader> m_uploader;
    std::unique_ptr<GlTerrainProgramFactory> m_terrainPrograms;
    std::unique_ptr<SplashPicture> m_splash;
    std::unique_ptr<MapDocument> m_document;

    // Until the water object exists its map values live here, so maps
    // keep them from load to save.
    WaterSettings water;
    bool smoothTextures = true;

    float statsPickedPoint[3] = {-1.0f, -1.0f, -1.0f};
    bool started = false;
    bool brushCursorVisible = false;
    float pulse = 0.0f;
    String mapPath;
    String m_commandLineMap;
    int windowRect[4] = {0, 0, 640, 480};
    bool firstTime = true;
    float pickedPoint[3] = {-1.0f, -1.0f, -1.0f};
    bool cursorOnTerrain = false;
    bool multisampleChangeRequested = false;
    bool m_skipToolFrame = false;
};
