/*
 * Turns a loaded picture's pixels into a GL 2D texture, then binds or draws it. loadFile reads the
 * picture and calls createTexture, which first deletes any texture it made before and picks a GL
 * format from the bytes per pixel. It then uploads along one of three paths: precompressed S3TC
 * levels, one plain level when NoMipmaps is set, or a GLU-built mipmap chain filtered by the
 * shared TextureFilteringSettings. The bind and draw methods use the name kept in textureName;
 * while it is zero they bind the default texture.
 */
#include "render/gl/gl_texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "render/gl/gl_caps.h"
#include "render/gl/gl_entry_points.h"
#include "shared/message_box.h"

// One settings object for the whole program, made on first call. createTexture reads it at upload
// time, so a change reaches only textures created or re-created afterwards.
TextureFiltering& TextureFilteringSettings()
{
    static TextureFiltering settings;
    return settings;
}

GlTexture::~GlTexture() { releaseTexture(); }

// Zeroing the name after deleting means a second call, or the destructor after an explicit
// release, deletes nothing.
void GlTexture::releaseTexture()
{
    if (textureName) {
        GLuint name = textureName;
        glDeleteTextures(1, &name);
        textureName = 0;
    }
}

bool GlTexture::loadFile(const char* path, int flags)
{
    if (!Load(path)) return false;
    return createTexture(flags);
}

bool GlTexture::createTexture(int flags)
{
    // Kept even when this attempt fails, so a later upload from UploadPendingTextures or
    // ReloadTextures reuses the same flags.
    createFlags = flags;
    releaseTexture();
    if (!m_data) return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    textureName = name;
    glBindTexture(GL_TEXTURE_2D, name);

    GLenum format = 0;
    // One byte per pixel becomes alpha only; any other count but 3 or 4 fails below with a message
    // and no texture.
    switch (m_bytesPerPixel) {
    case 1: format = GL_ALPHA; break;
    case 3: format = GL_RGB; break;
    case 4: format = GL_RGBA; break;
    default: break;
    }
    if (format == 0) {
        ShowErrorBox("Pixel Format of %i in %s is incorrect", m_bytesPerPixel, m_fileName ? m_fileName : "");
        releaseTexture();
        return false;
    }
    GLint wrap = (flags & ClampToEdge) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    if (m_compressedFormat != 0) {
        const GlCaps& caps = Caps();
        if (!caps.compression || !caps.s3tc) {
            releaseTexture();
            return false;
        }
        // DXT1 packs each 4x4 pixel block into 8 bytes; every other compressed format is sized at
        // 16 bytes a block.
        int blockBytes = m_compressedFormat == kFormatDxt1 ? 8 : 16;
        int levels = std::max(m_mipMapCount, 1);
        size_t available = GetDataSize();
        size_t offset = 0;
        int w = m_width;
        int h = m_height;
        int uploaded = 0;
        for (int level = 0; level < levels; ++level) {
            // Sizes round up to whole blocks. For DXT1 at 10x6 this gives 3*2*8 = 48 bytes; the
            // next level, 5x3, gives 2*1*8 = 16.
            size_t size = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4) *
                          static_cast<size_t>(blockBytes);
            // Stops at the first level the held data cannot cover, so a short file yields a
            // shorter chain instead of a read past the data.
            if (offset + size > available) break;
            glext::glCompressedTexImage2DARB(GL_TEXTURE_2D, level, static_cast<GLenum>(m_compressedFormat), w, h, 0,
                                             static_cast<GLsizei>(size), m_data + offset);
            offset += size;
            ++uploaded;
            // A 1x1 level ends the chain even when m_mipMapCount claims more levels.
            if (w == 1 && h == 1) break;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        if (uploaded == 0 || glGetError() != GL_NO_ERROR) {
            releaseTexture();
            return false;
        }
        // A chain that stops early is still complete: sampling uses the
        // levels that exist, and one level needs no mipmap filter at all.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, uploaded - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, uploaded > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        return true;
    }

    if (flags & NoMipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), m_width, m_height, 0, format, GL_UNSIGNED_BYTE,
                     m_data);
        return true;
    }
    const TextureFiltering& filtering = TextureFilteringSettings();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    filtering.trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    // Anisotropy is set only when the driver reports more than 1. The request is capped, so asking
    // for 16 with a driver maximum of 8 sets 8.
    if (filtering.anisotropic && Caps().maxAnisotropy > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        std::min(filtering.anisotropyLevel, Caps().maxAnisotropy));
    gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), m_width, m_height, format, GL_UNSIGNED_BYTE, m_data);
    return true;
}

// Texture coordinate t is 0 on the +h edge, so the first stored pixel row appears at the top. The
// s coordinate runs left to right, and the corners wind counter-clockwise seen from +z.
void GlTexture::drawCentred(float width, float height)
{
    bind();
    float w = width * 0.5f;
    float h = height * 0.5f;
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(w, h);
    glTexCoord2f(0, 0);
    glVertex2f(-w, h);
    glTexCoord2f(0, 1);
    glVertex2f(-w, -h);
    glTexCoord2f(1, 1);
    glVertex2f(w, -h);
    glEnd();
}

void GlTexture::drawSquare(float half) { drawCentred(half * 2.0f, half * 2.0f); }

// The selected unit stays active after return, so later texture binds by any caller land on it
// until another unit is chosen.
void GlTexture::bindOnUnit(int unit)
{
    glext::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    bind();
}

void GlTexture::bind() { glBindTexture(GL_TEXTURE_2D, textureName); }

void GlTexture::unbindOnUnit(int unit)
{
    glext::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
    unbind();
}

void GlTexture::unbind() { glBindTexture(GL_TEXTURE_2D, 0); }
