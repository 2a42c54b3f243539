#include "ui/panels/tool_windows.h"

#include <algorithm>
#include <cstdio>

#include "camera/camera.h"
#include "map/map_document.h"
#include "map/scene_settings.h"
#include "render/gl/gl_texture.h"
#include "render/gl/resource_cache.h"
#include "shared/program_folder.h"
#include "terrain/heightfield.h"
#include "texturing/texture_layers.h"
#include "tools/panel_rules.h"
#include "ui/panels/panel_state.h"
#include "ui/toolkit/tool_window.h"

namespace {

constexpr const char* kModeIcons[6] = {"terrain.tga", "terraform.tga", "paint.tga",
                                       "detail.tga",  "lighting.tga",  "water.tga"};
constexpr int kModeButtonSize = 32;

} // namespace

ToolWindows::ToolWindows(PanelContext context) : m_ctx(std::move(context)) {}

ToolWindows::~ToolWindows()
{
    // Dialogs and panels point into the windows: they go first.
    m_skybox.reset();
    m_keys.reset();
    m_target = nullptr;
}

MapDocument* ToolWindows::document() const
{
    return m_ctx.document ? m_ctx.document() : nullptr;
}

void ToolWindows::markModified()
{
    m_ctx.tools->mapModified = true;
}

GlTexture* ToolWindows::icon(const char* name)
{
    if (!m_ctx.cache) return nullptr;
    String path;
    path.format("%sData/EditorUI/%s", ProgramFolder().c_str(), name);
    return m_ctx.cache->GetTexture(path.c_str());
}

void ToolWindows::create()
{
    if (created()) return;
    ToolController& tools = *m_ctx.tools;
    m_control = std::make_unique<ToolWindow>("Tool Control", kControlWidth, true);
    m_material = std::make_unique<ToolWindow>("Material", kMaterialWidth, true);
    m_toolbar = std::make_unique<ToolWindow>("Toolbar", kToolbarWidth, true);
    m_palette = std::make_unique<ToolWindow>("Palette", kPaletteWidth, true);
    const WindowPosition* saved[4] = {&tools.controlPosition, &tools.materialPosition, &tools.toolbarPosition,
                                      &tools.palettePosition};
    ToolWindow* windows[4] = {m_control.get(), m_material.get(), m_toolbar.get(), m_palette.get()};
    bool anySaved = false;
    for (int i = 0; i < 4; ++i) {
        anySaved = anySaved || saved[i]->x != 0 || saved[i]->y != 0;
        // A window left outside the main window could never be reached.
        windows[i]->place(std::max(saved[i]->x, 0), std::max(saved[i]->y, 0));
    }
    // Windows that have places of their own keep them; the first map of a
    // run arranges only windows that never had one.
    m_arrangedOnce = anySaved;
    buildToolbar();
    buildMaterialWindow();
    buildPaletteWindow();
}

void ToolWindows::buildToolbar()
{
    for (int i = 0; i < 6; ++i) {
        auto& button = m_toolbar->addSized<ToggleButton>(
            kModeButtonSize, kModeButtonSize, kModeNames[i],
            [this, i](Control&) { defer([this, i] { selectMode(static_cast<ToolMode>(i)); }); }, icon(kModeIcons[i]));
        m_modeButtons[i] = &button;
    }
    m_toolbar->fit();
}

void ToolWindows::mapChanged()
{
    if (!created()) return;
    // Dialogs show the old map's sky: they close with it.
    m_skybox.reset();
    if (m_shownMode >= 0) showPanel(static_cast<ToolMode>(m_shownMode), false);
    m_shownMode = -1;
    m_haveMap = document() != nullptr;
    if (m_haveMap) selectMode(m_ctx.tools->mode);
    const bool visible = m_haveMap && !m_hidden;
    for (ToolWindow* window : {m_control.get(), m_material.get(), m_toolbar.get(), m_palette.get()})
        window->show(visible);
}

void ToolWindows::rebuildPanel()
{
    if (!m_haveMap || m_shownMode < 0) return;
    const ToolMode mode = static_cast<ToolMode>(m_shownMode);
    showPanel(mode, false);
    showPanel(mode, true);
}

void ToolWindows::selectMode(ToolMode mode)
{
    if (!created() || !m_haveMap) return;
    ToolController& tools = *m_ctx.tools;
    if (m_shownMode >= 0) showPanel(static_cast<ToolMode>(m_shownMode), false);
    if (static_cast<int>(mode) != m_shownMode) tools.previousIndex = -1;
    // The controller's own mode change ends a stroke in progress and swaps
    // the working records, which the new panel then shows.
    tools.setMode(mode);
    for (int i = 0; i < 6; ++i)
        m_modeButtons[i]->setChecked(i == static_cast<int>(mode));
    showPanel(mode, true);
    m_shownMode = static_cast<int>(mode);
}

void ToolWindows::showPanel(ToolMode mode, bool show)
{
    if (!show) {
        if (mode == ToolMode::PaintColor) hideColourPanel();
        // The target may be a button of the panel that goes now.
        if (m_target && m_target->window == m_control.get()) m_target = nullptr;
        m_terrain.reset();
        m_lighting.reset();
        std::fill(std::begin(m_toolButtons), std::end(m_toolButtons), nullptr);
        std::fill(std::begin(m_detailButtons), std::end(m_detailButtons), nullptr);
        std::fill(std::begin(m_colourSlotButtons), std::end(m_colourSlotButtons), nullptr);
        m_colourScale = nullptr;
        m_terraformStrength = nullptr;
        m_control->clear();
        m_control->setTitle("Tool Control");
        return;
    }
    switch (mode) {
    case ToolMode::Terrain:
        showTerrainPanel();
        break;
    case ToolMode::Terraform:
        showTerraformPanel();
        break;
    case ToolMode::PaintColor:
        showColourPanel();
        break;
    case ToolMode::PaintDetail:
        showDetailPanel();
        break;
    case ToolMode::Lighting:
        showLightingPanel();
        break;
    case ToolMode::Water:
        showWaterPanel();
        break;
    }
    m_control->fit();
    m_panelRevision = m_ctx.tools->panelRevision;
}

void ToolWindows::refreshPanel()
{
    if (!created()) return;
    ToolController& tools = *m_ctx.tools;
    m_panelRevision = tools.panelRevision;
    for (int i = 0; i < kTerraformToolCount; ++i)
        if (m_toolButtons[i]) m_toolButtons[i]->setChecked(i == tools.currentTool);
    if (m_terraformStrength) m_terraformStrength->Enable(tools.currentTool != static_cast<int>(TerraformTool::Ramp));
    for (int i = 0; i < kDetailSlotCount; ++i)
        if (m_detailButtons[i]) m_detailButtons[i]->setChecked(i == tools.detailSlot);
    // A colour slot chosen by key becomes the target, as a click makes it.
    ColourButton* slot =
        tools.colourSlot >= 0 && tools.colourSlot < kColourSlotCount ? m_colourSlotButtons[tools.colourSlot] : nullptr;
    if (slot && tools.colourSlot != m_shownColourSlot) {
        m_shownColourSlot = tools.colourSlot;
        if (m_target != slot) selectColourTarget(slot);
    }
    for (ToolWindow* window : {m_control.get(), m_material.get(), m_palette.get()})
        window->refreshAll();
}

void ToolWindows::update(double nowSeconds, float frameSeconds)
{
    // Requests from the last frame's controls, in order; each may add more.
    std::vector<std::function<void()>> requests;
    requests.swap(m_deferred);
    for (auto& request : requests)
        request();
    if (!created()) return;
    ToolWindow::TickAll(nowSeconds);
    if (!m_haveMap || !document()) return;
    // A mode chosen elsewhere (keys, commands) brings its panel.
    if (static_cast<int>(m_ctx.tools->mode) != m_shownMode) selectMode(m_ctx.tools->mode);
    if (m_ctx.tools->panelRevision != m_panelRevision) refreshPanel();
    switch (m_ctx.tools->mode) {
    case ToolMode::Terrain:
        updateTerrain(nowSeconds);
        break;
    case ToolMode::Lighting:
        updateLighting(frameSeconds);
        break;
    case ToolMode::Water:
        updateWater();
        break;
    default:
        break;
    }
}

void ToolWindows::draw()
{
    if (m_keys) drawKeysDialog();
    ToolWindow::DrawAll();
}

void ToolWindows::setHidden(bool hidden)
{
    m_hidden = hidden;
    if (!created()) return;
    const bool visible = m_haveMap && !m_hidden;
    for (ToolWindow* window : {m_control.get(), m_material.get(), m_toolbar.get(), m_palette.get()})
        window->show(visible);
}

void ToolWindows::arrange(int top, int viewWidth)
{
    if (!created()) return;
    // The windows float inside the main window, so they are arranged along
    // its inner edges, each wholly inside: toolbar top left, material top
    // right with the tool control below it, the palette left of both.
    const int m = viewWidth;
    const int right = std::max(m_control->outerWidth(), m_material->outerWidth());
    m_toolbar->place(0, top);
    m_material->place(m - right, top);
    m_control->place(m - right, top + m_material->outerHeight());
    m_palette->place(std::max(m - right - m_palette->outerWidth(), 0), top);
    m_arrangedOnce = true;
}

void ToolWindows::savePositions()
{
    if (!created()) return;
    ToolController& tools = *m_ctx.tools;
    tools.controlPosition = {m_control->x(), m_control->y()};
    tools.materialPosition = {m_material->x(), m_material->y()};
    tools.toolbarPosition = {m_toolbar->x(), m_toolbar->y()};
    tools.palettePosition = {m_palette->x(), m_palette->y()};
}
