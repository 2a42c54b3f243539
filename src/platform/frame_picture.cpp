/*
 * Copies the back buffer into a texture it owns and shows it again, either as a full-frame quad in
 * fixed-function GL or as an image in an ImGui draw list. take runs after a frame is drawn and
 * before its swap. kept and fits tell the caller whether a later frame can reuse the picture, and
 * forget or abandon drop it, with or without GL calls.
 */
#include "platform/frame_picture.h"

#include <GL/gl.h>

#include <cstdint>
#include <initializer_list>

bool FramePicture::take(int width, int height)
{
    if (width <= 0 || height <= 0) {
        forget();
        return false;
    }
    GLint previous = 0;
    // The caller's texture binding is saved and restored, so taking a picture leaves the binding
    // as the caller had it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // The texture name is made once and reused by later takes.
    if (m_texture == 0) glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Nearest filtering keeps one texel per pixel, with no blur at the same size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glReadBuffer(GL_BACK);
    // Without alpha: the picture is opaque whatever alpha the scene left in
    // the frame, so drawing it blends nothing in.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 0, 0, width, height, 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        // A failed copy leaves nothing half kept: kept and fits both answer false.
        forget();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void FramePicture::forget()
{
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
    abandon();
}

void FramePicture::abandon()
{
    m_texture = 0;
    m_width = 0;
    m_height = 0;
}

void FramePicture::addTo(ImDrawList& list, ImVec2 size) const
{
    if (!kept()) return;
    // The v coordinates run from 1 to 0 because GL stores rows bottom-up while ImGui's y grows
    // downward.
    list.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m_texture)), ImVec2(0.0f, 0.0f), size,
                  ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
}

void FramePicture::draw() const
{
    if (!kept()) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The projection maps one unit to one pixel and the viewport covers the whole picture, so the
    // quad lands texel for texel.
    glOrtho(0.0, m_width, 0.0, m_height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, m_width, m_height);
    // Each of these could change or mix the texels' colours or drop fragments; GL_REPLACE below
    // also ignores the current colour.
    for (GLenum off : {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST,
                       GL_CULL_FACE, GL_COLOR_MATERIAL})
        glDisable(off);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(w, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(w, h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, h);
    glEnd();
    // Matrices are popped in reverse order of their pushes; glPopAttrib then restores the enables,
    // viewport, binding and matrix mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
