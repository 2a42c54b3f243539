/*
 * Sets up and adjusts the fixed-function GL state the scene draws with. SetupSceneGlState lays
 * down the base state; BeginFrame or ClearFrame clear each frame; PlaceLight, ApplyFogSwitch and
 * ApplyFogRange change the light and fog. The full-screen drawers save both matrices and the
 * attribute groups they push, then pop them afterwards so the scene's state survives.
 */
#include "render/scene/scene_state.h"

#include <GL/gl.h>

#include "map/scene_settings.h"
#include "render/gl/gl_texture.h"

void SetupSceneGlState(const LightAndFog& scene)
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    // The clear colour's alpha is always 1, whatever the background holds.
    glClearColor(scene.background.colour[0], scene.background.colour[1], scene.background.colour[2], 1.0f);
    glClearDepth(1.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glDisable(GL_ALPHA_TEST);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glDepthMask(GL_TRUE);
    glClearStencil(0);
    glLineWidth(3.0f);
    // With colour material on, glColor sets the ambient and diffuse material, so drawers tint lit
    // meshes through glColor.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    // Linear fog ignores density, so the density set next matters only if the fog mode is changed.
    const GLfloat fog[4] = {scene.fogColour[0], scene.fogColour[1], scene.fogColour[2], 0.0f};
    glFogfv(GL_FOG_COLOR, fog);
    glFogf(GL_FOG_DENSITY, 0.594f);
    // Start and end are not set here; until ApplyFogRange is called, GL's default range applies.
    ApplyFogSwitch(scene.fogEnabled);
}

void ApplyFogSwitch(bool enabled)
{
    if (enabled)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
}

void ApplyFogRange(float start, float end)
{
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}

void ResetDrawingState()
{
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void PlaceLight(const float direction[3], const float diffuse[4], const float ambient[4])
{
    // w = 0 makes light 0 directional, along direction. GL transforms the position by the
    // model-view matrix current at this call, so calling it before or after the camera is loaded
    // gives different lighting.
    const GLfloat position[4] = {direction[0], direction[1], direction[2], 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
}

void ResetModelView()
{
    glLoadIdentity();
}

void BeginFrame(bool wireframe)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Identity model-view, so the camera's view has to be loaded after this.
    glLoadIdentity();
    SetPolygonFill(wireframe);
}

void ClearFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void SetPolygonFill(bool wireframe)
{
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
}

void ClearView(const float colour[3])
{
    glClearColor(colour[0], colour[1], colour[2], 1.0f);
    // The clear colour stays changed for later clears, and stencil is not cleared here.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawFullScreenTexture(GlTexture& texture, int width, int height, bool flip)
{
    // A zero or negative size draws nothing rather than setting a degenerate ortho projection.
    if (width <= 0 || height <= 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Pixel projection with y upward, so (0, 0) is the bottom-left corner.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    texture.bind();
    // With flip false, t = 1 is drawn at the bottom of the view and t = 0 at the top; flip true
    // swaps them.
    float top = flip ? 1.0f : 0.0f;
    float bottom = flip ? 0.0f : 1.0f;
    float w = static_cast<float>(width);
    float h = static_cast<float>(height);
    glBegin(GL_QUADS);
    glTexCoord2f(0, bottom);
    glVertex2f(0, 0);
    glTexCoord2f(1, bottom);
    glVertex2f(w, 0);
    glTexCoord2f(1, top);
    glVertex2f(w, h);
    glTexCoord2f(0, top);
    glVertex2f(0, h);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void DrawViewPicture(GlTexture& picture, int width, int height, bool wireframe)
{
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Moves the origin to the view's centre, where drawCentred places the picture.
    glTranslatef(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 0.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    picture.drawCentred(static_cast<float>(width), static_cast<float>(height));
    // The texture binding is not among the pushed attribute groups, so it is released here by
    // hand.
    picture.unbind();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    // Polygon mode was popped with GL_POLYGON_BIT and is then set again from the caller's
    // wireframe choice.
    SetPolygonFill(wireframe);
}
