#include "app/editor_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/file_commands.h"
#include "app/screenshot.h"
#include "app/shell.h"
#include "app/version.h"
#include "camera/camera.h"
#include "camera/cursor_pick.h"
#include "commands/camera_commands.h"
#include "commands/command_ids.h"
#include "commands/commands.h"
#include "map/map_document.h"
#include "platform/frame_timer.h"
#include "platform/main_window.h"
#include "platform/system_info.h"
#include "render/gl/gl_caps.h"
#include "render/gl/gl_texture.h"
#include "render/gl/render_target.h"
#include "render/gl/resource_cache.h"
#include "render/scene/brush_cursor.h"
#include "render/scene/gl_scene_drawer.h"
#include "render/scene/scene_state.h"
#include "render/scene/splash.h"
#include "render/terrain/gl_terrain_program.h"
#include "render/terrain/gl_texture_uploader.h"
#include "render/terrain/terrain_drawer.h"
#include "render/terrain/texture_blur.h"
#include "shared/input_state.h"
#include "shared/message_box.h"
#include "shared/program_folder.h"
#include "shared/services.h"
#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "texturing/texture_layers.h"
#include "tools/tool_controller.h"
#include "tools/undo_stack.h"
#include "ui/about_box.h"
#include "ui/main_menu_bar.h"
#include "ui/panels/tool_windows.h"
#include "ui/toolkit/tool_window.h"

#include <imgui.h>

namespace {

constexpr const char* kKeyControlsPicture = "data//textures//keyControls.png";
constexpr const char* kBrushCircle = "data/Textures/circle.tga";
// The splash picture goes with the first update this long after start-up.
constexpr double kSplashSeconds = 2.0;
constexpr const char* kLightArrow = "Data/Models/arrow.msh";

// The program's own data files are found in the program folder whatever
// the working directory is (loading a map makes its folder the current one).
std::string ProgramFile(const char* relative)
{
    return std::string(ProgramFolder().c_str()) + relative;
}

// The Help pages ship in the program folder's "Help" folder, so they open
// without a network.
void OpenHelpPage(const char* page)
{
    const std::string path = std::string(ProgramFolder().c_str()) + "Help/" + page;
    switch (OpenLocalFile(path.c_str())) {
    case OpenResult::Opened:
        SystemSetStatusText(("Opened " + path).c_str());
        break;
    case OpenResult::NoOpener:
        SystemSetStatusText(("No program to open pages is installed (xdg-open); the page is " + path).c_str());
        break;
    case OpenResult::Failed:
        SystemSetStatusText(("Could not open " + path).c_str());
        break;
    }
}

} // namespace

EditorApp::EditorApp(Services& services)
    : m_services(services), m_cache(std::make_unique<ResourceCache>()),
      m_fileCommands(std::make_unique<FileCommands>(*this))
{
    // Material lines in the settings file already name textures.
    m_services.materialTextures = m_cache.get();
    Camera& cam = camera();
    m_settings.add("map", mapPath);
    m_settings.add("fullscreen", Shell().fullscreen);
    m_settings.registerEntry("windowDimensions", PropertyKind::Int4, windowRect);
    m_settings.add("firstTime", firstTime);
    m_settings.addKeyCode("key-Forward", cam.keyForward);
    m_settings.addKeyCode("key-Backward", cam.keyBack);
    m_settings.addKeyCode("key-Left", cam.keyLeft);
    m_settings.addKeyCode("key-Right", cam.keyRight);
    m_settings.addKeyCode("key-Up", cam.keyUp);
    m_settings.addKeyCode("key-Down", cam.keyDown);
    m_fileCommands->registerSettings(m_settings);
}

EditorApp::~EditorApp()
{
    if (m_toolWindows) m_toolWindows->savePositions();
    if (!saveSettings("Glebora.ini")) {
        const std::string text = "Could not write the settings file " + std::string(ProgramFolder().c_str()) +
                                 "Glebora.ini: " + m_settingsError + ". The settings of this session are lost.";
        ShowMessageBox("Glebora", text.c_str(), MessageIcon::Warning);
    }
    // The panels point into the document and the tool controller.
    m_toolWindows.reset();
    // Reverse order of creation. The document's layers upload through the
    // GL uploader and point into the cache, so it goes first of all; the
    // uploader, which draws into the blur targets, goes with them.
    destroyDocument();
    hideSplash();
    m_services.terrainPrograms = nullptr;
    m_terrainPrograms.reset();
    m_services.textureUploader = nullptr;
    ReleaseBlurProgram();
    m_uploader.reset();
    for (auto& target : m_blurTargets)
        target.reset();
    m_terrainDrawer.reset();
    m_services.sceneDrawer = nullptr;
    m_sceneDrawer.reset();
    m_fileCommands.reset();
    m_toolController.reset();
    m_services.materialTextures = nullptr;
    // The cache (declared first) goes last, while the context is current.
}

bool EditorApp::registerSetting(const char* name, PropertyKind kind, void* address)
{
    return m_settings.registerEntry(name, kind, address);
}

void EditorApp::createToolController()
{
    if (!m_toolController) m_toolController = std::make_unique<ToolController>(m_settings, camera());
}

const UndoStack* EditorApp::undoHistory() const
{
    return m_toolController ? &m_toolController->undoStack : nullptr;
}

bool EditorApp::canClose()
{
    return !m_toolController || m_toolController->canClose();
}

bool EditorApp::init()
{
    GlApp::init();

    LoadExtensions(window() ? window()->samples() : 0);
    const GlCaps& caps = Caps();
    if (!caps.programs) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "No hardware vertex/pixel shaders detected, you either have old/unsupported \n"
                      "hardware or you don't have the latest video card drivers installed"
                      "\n\nOpenGL DriverInfo\nVendor: %s\nRenderer: %s\nVersion: %s",
                      caps.vendor, caps.renderer, caps.version);
        ShowMessageBox("No Shaders Detected", text, MessageIcon::Warning);
    }
    Commands().setChecked(cmd::AntiAliasing, caps.multisampleOn);
    m_sceneDrawer = std::make_unique<GlSceneDrawer>();
    m_services.sceneDrawer = m_sceneDrawer.get();
    m_terrainDrawer = std::make_unique<TerrainDrawer>(m_cache.get());
    for (auto& target : m_blurTargets) {
        target = std::make_unique<RenderTarget>();
        target->Create(128, 128, false);
    }
    // Texture layers upload (and the lightmap blurs) through GL from now on.
    m_uploader = std::make_unique<GlTextureUploader>(BlurTargets{m_blurTargets[0].get(), m_blurTargets[1].get()});
    m_services.textureUploader = m_uploader.get();
    // Maps made or loaded from now on get the GL terrain program.
    m_terrainPrograms = std::make_unique<GlTerrainProgramFactory>();
    m_services.terrainPrograms = m_terrainPrograms.get();
    // Pictures named by the settings file were read before the context existed.
    m_cache->UploadPendingTextures();
    createToolWindows();

    if (!m_commandLineMap.empty()) {
        if (m_fileCommands->openNamedMap(m_commandLineMap.c_str())) return true;
    } else if (!mapPath.empty() && m_fileCommands->openStartupMap(mapPath.c_str())) {
        return true;
    }
    // Without a map the loop runs unthrottled and the splash goes at once.
    SetSwapInterval(0);
    hideSplash();
    // "Starting Glebora" would stay up for good; say what the user can do.
    if (mapPath.empty() && m_commandLineMap.empty()) SystemSetStatusText("No map open: File > New or File > Load");
    return false;
}

void EditorApp::update()
{
    const CameraTerrain terrain = cameraTerrain();
    updateCamera(terrain);
    if (splashShown() && Timer().secondsSinceStart() >= kSplashSeconds) hideSplash();

    InputState& input = Input();
    // F1 is the accelerator of "Key Controls F1".
    if (input.keyToggle[vk::F1]) {
        input.keyToggle[vk::F1] = false;
        Commands().queue(cmd::KeyControls);
    }
    firstTime = Shell().keyControlsShown;

    // Anti-aliasing works without a map, so its deferred request is served
    // before the map-only steps.
    if (multisampleChangeRequested) {
        multisampleChangeRequested = false;
        SetMultisample(!Caps().multisampleOn);
        Commands().setChecked(cmd::AntiAliasing, Caps().multisampleOn);
    }
    if (m_document) updateMapFrame(terrain);
    updateTools();
    showChangeMark(m_document && m_toolController && m_toolController->mapModified);
    if (m_toolWindows) m_toolWindows->update(Timer().secondsSinceStart(), Timer().frameTime());
    if (showStatistics) {
        for (int i = 0; i < 3; ++i)
            statsPickedPoint[i] = pickedPoint[i];
    }
}

bool EditorApp::sceneMoving()
{
    return camera().IsSettling();
}

bool EditorApp::toolRunning() const
{
    if (Input().anyButtonDown()) return true;
    return m_toolController &&
           (m_toolController->brushes.strokeActive() || m_toolController->pendingHistorySteps() > 0);
}

bool EditorApp::workQueued() const
{
    if (multisampleChangeRequested) return true;
    if (m_toolWindows && m_toolWindows->hasDeferred()) return true;
    // The map frame serves these; without a map they wait for one.
    if (!m_document) return false;
    if (m_cameraPresets.nextRequested || m_cameraPresets.previousRequested) return true;
    for (bool requested : deferredActions) {
        if (requested) return true;
    }
    return false;
}

double EditorApp::secondsToTimer() const
{
    // Between frames the frame clock stands still; deadlines need the time now.
    const double now = Timer().secondsSinceStartNow();
    double soonest = -1.0;
    if (splashShown()) soonest = std::max(0.0, kSplashSeconds - now);
    if (m_toolWindows) {
        const double panels = m_toolWindows->secondsToTimedWork(now);
        if (panels >= 0.0 && (soonest < 0.0 || panels < soonest)) soonest = panels;
    }
    return soonest;
}

void EditorApp::updateMapFrame(const CameraTerrain& terrain)
{
    // The level of detail for this view is prepared before the pick.
    const InputState& input = Input();
    Camera& cam = camera();
    m_document->PrepareFrame(cam, input, m_toolController ? m_toolController->lodSetting : 0);
    const Heightfield& field = m_document->heightfield();
    CursorPick pick;
    const bool inView =
        input.mouseX >= 0 && input.mouseY >= 0 && input.mouseX < viewWidth() && input.mouseY < viewHeight();
    if (inView) pick = PickUnderCursor(field, cam, static_cast<float>(input.mouseX), static_cast<float>(input.mouseY));
    pickedPoint[0] = pick.point.x;
    pickedPoint[1] = pick.point.y;
    pickedPoint[2] = pick.point.z;
    cursorOnTerrain = pick.onTerrain;
    // A drag keeps the focus it started with (the orbit turns around it).
    if (!input.anyButtonDown()) cam.focusPoint = FocusPointFor(pick, field.size());

    m_cameraPresets.RunRequests(cam, input.keyDown[vk::Home], terrain);
    runDeferredActions();
    // A map's first frame places the camera; the tools start with the next.
    if (!started) {
        // Windows that never had a place of their own are arranged once.
        if (m_toolWindows && !m_toolWindows->arrangedOnce())
            m_toolWindows->arrange(MainWindow::kMenuBarHeight, viewWidth());
        cam.HomePosition(terrain);
        started = true;
        m_skipToolFrame = true;
    }
}

void EditorApp::updateTools()
{
    if (!m_toolController) return;
    const InputState& input = Input();
    ToolFrame frame;
    frame.dt = Timer().frameTime();
    frame.fps = Timer().frameRate();
    frame.pick.point = {pickedPoint[0], pickedPoint[1], pickedPoint[2]};
    frame.pick.onTerrain = m_document && cursorOnTerrain;
    frame.mouseInView = input.mouseInView;
    if (!m_skipToolFrame) m_toolController->update(Input(), frame);
    m_skipToolFrame = false;
    Commands().setChecked(cmd::HideWindows, m_toolController->windowsHidden);
    // Caps Lock and the menu item both flip the controller's flag; the
    // windows follow it.
    if (m_toolWindows && m_toolWindows->hidden() != m_toolController->windowsHidden)
        m_toolWindows->setHidden(m_toolController->windowsHidden);
}

void EditorApp::runDeferredActions()
{
    for (int i = 0; i < kDeferredActionCount; ++i) {
        if (!deferredActions[i]) continue;
        deferredActions[i] = false;
        if (deferredActionHandlers[i]) deferredActionHandlers[i]();
    }
}

void EditorApp::drawBrushCursor()
{
    if (!m_toolController || !m_document) return;
    if (m_toolController->mode == ToolMode::Lighting)
        DrawLightGizmo(camera(), lightDirection, m_cache->GetMesh(ProgramFile(kLightArrow).c_str()));
    const ToolController::CursorView view = m_toolController->cursorView();
    GlTexture* circle = m_cache->GetTexture(ProgramFile(kBrushCircle).c_str(), nullptr, GlTexture::ClampToEdge);
    if (view.shape == ToolController::CursorShape::Circle && m_terrainDrawer && circle && circle->isValid()) {
        TerrainScene scene;
        scene.field = &m_document->heightfield();
        scene.layers = &m_document->layers();
        DrawBrushDecal(*m_terrainDrawer, scene, *circle, view);
        return;
    }
    DrawBrushCursor(view, m_document->heightfield());
}

CameraTerrain EditorApp::cameraTerrain()
{
    // The fog end is the far distance less 100, whatever a map file says.
    return TerrainForCamera(m_document ? &m_document->heightfield() : nullptr, camera().frustum.farDistance - 100.0f);
}

void EditorApp::render()
{
    setupGlState();
    // Blinking overlays follow this: 0..1, one cycle every 0.36 seconds.
    pulse = static_cast<float>((std::sin(Timer().secondsSinceStart() * 1000.0 * 0.017453292519943295) + 1.0) * 0.5);
    // The overlays do not need a map.
    if (m_document) {
        drawMapScene();
        drawBrushCursor();
    }
    if (Shell().keyControlsShown) drawKeyControls();
    GlApp::render();
    if (m_splash) m_splash->draw(viewWidth(), viewHeight());
}

void EditorApp::drawMapScene()
{
    PlaceLight(lightDirection, diffuse, ambient);
    if (!m_terrainDrawer) return;
    Heightfield& field = m_document->heightfield();
    TextureLayers& layers = m_document->layers();
    // The program carries the fog option; a changed switch recomposes it.
    layers.setFog(fogEnabled);
    // The document prepared the level of detail for this view (or kept the
    // last build, frozen, for the inspection view).
    TerrainScene scene;
    scene.field = &field;
    scene.layers = &layers;
    scene.lod = &field.lod();
    scene.fog = fogEnabled;
    scene.showGrid = m_terrainDrawer->showGrid;
    scene.savedFrustum = &camera().frustum;
    triangleCount += m_terrainDrawer->DrawTerrain(scene);
}

void EditorApp::drawKeyControls()
{
    GlTexture* picture = m_cache->GetTexture(ProgramFile(kKeyControlsPicture).c_str(), nullptr, GlTexture::ClampToEdge);
    if (!picture || !picture->isValid()) return;
    DrawViewPicture(*picture, viewWidth(), viewHeight(), Shell().wireframe);
}

void EditorApp::drawOverlayText()
{
    if (!showStatistics) return;
    // Window coordinates: the view starts below the menu bar; the lines sit
    // 20 and 40 pixels below its top edge, as on the GL view. Drawn behind
    // every window (menus and dialogs cover it), on a dark plate with a
    // shadow so it reads on snow and sky alike.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImU32 grey = IM_COL32(128, 128, 128, 255);
    const ImU32 shadow = IM_COL32(0, 0, 0, 255);
    const ImU32 plate = IM_COL32(0, 0, 0, 140);
    float top = static_cast<float>(MainWindow::kMenuBarHeight);
    float ascent = ImGui::GetFontSize() * 0.8f;
    char lines[2][64];
    std::snprintf(lines[0], sizeof lines[0], "FPS: %.0f", static_cast<double>(Timer().averageFrameRate()));
    std::snprintf(lines[1], sizeof lines[1], "Poly Count: %i", triangleCount);
    float width = std::max(ImGui::CalcTextSize(lines[0]).x, ImGui::CalcTextSize(lines[1]).x);
    const float plateTop = top + 20.0f - ascent - 2.0f;
    const float plateBottom = top + 40.0f - ascent + ImGui::GetFontSize() + 2.0f;
    // A tool window over the corner (the toolbar, arranged there) would hide
    // the text: it moves right of every window in its way.
    float left = 0.0f;
    for (bool moved = true; moved;) {
        moved = false;
        for (const ToolWindow* window : ToolWindow::All()) {
            if (!window->visible()) continue;
            const float x0 = static_cast<float>(window->x());
            const float x1 = x0 + static_cast<float>(window->outerWidth());
            const float y0 = static_cast<float>(window->y());
            const float y1 = y0 + static_cast<float>(window->outerHeight());
            if (x0 < left + width + 5.0f && x1 > left && y0 < plateBottom && y1 > plateTop) {
                left = x1 + 2.0f;
                moved = true;
            }
        }
    }
    list->AddRectFilled(ImVec2(left, plateTop), ImVec2(left + width + 5.0f, plateBottom), plate);
    for (int line = 0; line < 2; ++line) {
        ImVec2 at(left + 1.0f, top + 20.0f * static_cast<float>(line + 1) - ascent);
        list->AddText(ImVec2(at.x + 1.0f, at.y + 1.0f), shadow, lines[line]);
        list->AddText(at, grey, lines[line]);
    }
    triangleCount = 0;
}

void EditorApp::bindCommands()
{
    CommandList& commands = Commands();
    // Bound before the file commands, which grey out what needs a map.
    BindCameraCommands(commands, camera(), m_cameraPresets, [this] { return cameraTerrain(); });
    m_fileCommands->bind(commands);

    // Entry i of the edit history is command 3000 + i.
    if (m_toolController) {
        UndoStack& history = m_toolController->undoStack;
        for (int id = UndoStack::kMenuBaseId + 1; id <= UndoStack::kMenuBaseId + UndoStack::kLimit; ++id)
            commands.bind(id, [&history](int chosen) { history.jumpTo(chosen); });
    }

    commands.bind(cmd::AntiAliasing, [this](int) { multisampleChangeRequested = true; });
    commands.bind(cmd::ShowStats, [this](int id) {
        showStatistics = !showStatistics;
        Commands().setChecked(id, showStatistics);
    });
    commands.setChecked(cmd::ShowStats, showStatistics);
    commands.bind(cmd::KeyControls, [](int) { Shell().keyControlsShown = !Shell().keyControlsShown; });
    commands.bind(cmd::ArrangeWindows, [this](int) {
        if (m_toolWindows) m_toolWindows->arrange(MainWindow::kMenuBarHeight, viewWidth());
    });
    commands.bind(cmd::SetKeys, [this](int) {
        if (m_toolWindows) m_toolWindows->openKeysDialog();
    });
    commands.bind(cmd::About, [this](int) { ShowAboutBox(m_modalHost, kProgramTitle); });
    commands.bind(cmd::Screenshot, [this](int) { TakeScreenshot(*this); });
    commands.bind(cmd::Manual, [](int) { OpenHelpPage("Manual.html"); });
    commands.bind(cmd::WebSite, [](int) { OpenHelpPage("Glebora.html"); });
    if (ToolController* tools = m_toolController.get()) {
        commands.bind(cmd::HideWindows, [tools](int id) {
            tools->toggleWindowsHidden();
            Commands().setChecked(id, tools->windowsHidden);
        });
    }
    commands.bind(cmd::VideoDriver, [](int) {
        char text[1024];
        DescribeDriver(text, sizeof text);
        ShowMessageBox("Video Driver", text, MessageIcon::Information);
    });
}

void EditorApp::createToolWindows()
{
    if (m_toolWindows || !m_toolController) return;
    PanelContext context;
    context.tools = m_toolController.get();
    context.scene = this;
    context.camera = &camera();
    context.water = &water;
    context.cache = m_cache.get();
    context.modal = m_modalHost;
    context.wireframe = &Shell().wireframe;
    context.showGrid = m_terrainDrawer ? &m_terrainDrawer->showGrid : nullptr;
    context.document = [this] { return m_document.get(); };
    context.viewSize = [this](int& width, int& height) {
        width = viewWidth();
        height = viewHeight();
    };
    context.setLodDistance = [this](int distance) {
        if (m_document) m_document->heightfield().lod().SetLodDistance(distance, distance / 2);
    };
    m_toolWindows = std::make_unique<ToolWindows>(std::move(context));
    m_toolWindows->create();
    // The Lighting mode's arrow is ready before the mode can be chosen.
    m_cache->GetMesh(ProgramFile(kLightArrow).c_str());
    if (m_document) m_toolWindows->mapChanged();
}

void EditorApp::drawToolWindows()
{
    if (m_toolWindows) m_toolWindows->draw();
}

void EditorApp::showSplash()
{
    auto splash = std::make_unique<SplashPicture>();
    if (!splash->load()) return;
    m_splash = std::move(splash);
    // Shown at once: the rest of start-up blocks the loop.
    reshape(Shell().viewWidth, Shell().viewHeight);
    ClearView(background.colour);
    m_splash->draw(viewWidth(), viewHeight());
    if (window()) window()->swapBuffers();
}

void EditorApp::hideSplash()
{
    m_splash.reset();
}

bool EditorApp::splashShown() const
{
    return m_splash != nullptr;
}

std::unique_ptr<MapDocument> EditorApp::makeDocument()
{
    auto document = std::make_unique<MapDocument>(*this, &water);
    document->layers().smoothTextures = smoothTextures;
    return document;
}

void EditorApp::replaceDocument(std::unique_ptr<MapDocument> document)
{
    m_document = std::move(document);
    m_services.openMap = m_document.get();
    started = false;
    if (m_document) camera().HomePosition(cameraTerrain());
    if (m_fileCommands) m_fileCommands->updateAvailability();
    // The history belongs to the heightfield it was recorded on.
    clearUndoHistory();
    if (m_toolWindows) m_toolWindows->mapChanged();
}

void EditorApp::destroyDocument()
{
    m_services.openMap = nullptr;
    m_document.reset();
    clearUndoHistory();
    if (m_fileCommands) m_fileCommands->updateAvailability();
    if (m_toolWindows) m_toolWindows->mapChanged();
}

void EditorApp::clearUndoHistory()
{
    if (!m_toolController) return;
    Heightfield* field = m_document ? &m_document->heightfield() : nullptr;
    TextureLayers* layers = m_document ? &m_document->layers() : nullptr;
    m_toolController->setMap(field, layers);
}

void EditorApp::setSmoothTextures(bool smooth)
{
    smoothTextures = smooth;
    if (m_document) m_document->layers().smoothTextures = smooth;
}

void EditorApp::reloadTextures()
{
    if (m_document) m_document->ReloadTextures();
}
