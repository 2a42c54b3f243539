/*
 * Implements the GL application base: it owns the camera and hands light, fog, projection and
 * title work to the scene-state and window helpers. reshape stores the view size, gives the camera
 * its projection, resets the model-view and then runs setupGlState, which derives fogEnd from the
 * camera's far distance. render re-applies the fog and light every frame, and setTitle adds the
 * "*" change mark only in the text sent to the window.
 */
#include "app/gl_app.h"

#include <cmath>

#include "app/shell.h"
#include "camera/camera.h"
#include "platform/frame_timer.h"
#include "platform/main_window.h"
#include "render/gl/gl_texture.h"
#include "render/gl/resource_cache.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "shared/input_state.h"

GlApp::GlApp() : m_camera(std::make_unique<Camera>())
{
    resetLighting();
}

GlApp::~GlApp() = default;

bool GlApp::init()
{
    reshape(Shell().viewWidth, Shell().viewHeight);
    return true;
}

void GlApp::setupGlState()
{
    SetupSceneGlState(*this);
    // The fog ends kFogEndBeforeFar short of the far plane, recomputed on every reshape.
    fogEnd = m_camera->frustum.farDistance - Frustum::kFogEndBeforeFar;
    applyFogRange();
}

void GlApp::applyFogRange()
{
    ApplyFogRange(fogStart, fogEnd);
}

void GlApp::update()
{
    updateCamera(CameraTerrain{});
}

void GlApp::updateCamera(const CameraTerrain& terrain)
{
    // A copy, so clearing the wheel leaves the shared input state alone.
    InputState input = Input();
    // The wheel over a tool window or the menu scrolls that, not the view.
    if (!input.mouseInView) input.wheel = 0;
    m_camera->Update(input, Timer().frameTime(), terrain);
    ApplyProjection(*m_camera);
    ApplyCamera(*m_camera);
}

void GlApp::render()
{
    ResetDrawingState();
    applyFogSwitch();
    applyFogRange();
    PlaceLight(lightDirection, diffuse, ambient);
}

void GlApp::resetLighting()
{
    resetDefaults();
}

void GlApp::reshape(int width, int height)
{
    // Sizes of zero or less become 1, so the aspect ratio stays finite.
    if (height <= 0) height = 1;
    if (width <= 0) width = 1;
    m_viewWidth = width;
    m_viewHeight = height;
    m_camera->SetProjection(width, height);
    ApplyProjection(*m_camera);
    ResetModelView();
    setupGlState();
}

void GlApp::applyFogSwitch()
{
    ApplyFogSwitch(fogEnabled);
}

void GlApp::setTitle(const char* text)
{
    title = text;
    if (!m_window) return;
    if (!changeMarked) {
        m_window->setTitle(title.c_str());
        return;
    }
    String marked("*");
    marked.append(title.c_str());
    m_window->setTitle(marked.c_str());
}

void GlApp::showChangeMark(bool changed)
{
    if (changed == changeMarked) return;
    changeMarked = changed;
    // A copy is passed because setTitle assigns `title` from its argument, which would otherwise
    // be title's own buffer.
    setTitle(String(title).c_str());
}

void GlApp::drawFullScreenTexture(int width, int height, bool flip)
{
    if (fullScreenTexture) DrawFullScreenTexture(*fullScreenTexture, width, height, flip);
}

bool GlApp::canClose()
{
    return true;
}
