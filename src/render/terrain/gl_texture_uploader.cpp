/*
 * Maps the uploader interface onto GL texture objects. Names come from glGenTextures, and each
 * tile becomes a square, single-level texture. readBack copies level 0 back only after checking
 * its size, and the blur goes to BlurTexture with the stored targets. Every call that works on a
 * named texture binds it to GL_TEXTURE_2D on the active unit and leaves it bound there.
 */
#include "render/terrain/gl_texture_uploader.h"

#include <GL/gl.h>

#include "render/terrain/texture_blur.h"

namespace {

// Bytes per pixel to GL format: 1 gives alpha only, 3 RGB and 4 RGBA. Any other depth gives 0,
// which uploadTile and readBack take as unsupported and turn into a no-op or false.
GLenum FormatOf(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1:
        return GL_ALPHA;
    case 3:
        return GL_RGB;
    case 4:
        return GL_RGBA;
    default:
        return 0;
    }
}

} // namespace

TextureName GlTextureUploader::createTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void GlTextureUploader::deleteTexture(TextureName name)
{
    if (!name) return;
    GLuint texture = name;
    glDeleteTextures(1, &texture);
}

void GlTextureUploader::uploadTile(TextureName name, const uint8_t* pixels, int size, int bytesPerPixel)
{
    const GLenum format = FormatOf(bytesPerPixel);
    if (!name || !pixels || size <= 0 || !format) return;
    glBindTexture(GL_TEXTURE_2D, name);
    // Tile rows are tightly packed, so an alignment of 1 stops GL padding rows: a 5-texel RGB row
    // is 15 bytes and would otherwise be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), size, size, 0, format, GL_UNSIGNED_BYTE, pixels);
}

void GlTextureUploader::bindTexture(TextureName name)
{
    glBindTexture(GL_TEXTURE_2D, name);
}

bool GlTextureUploader::readBack(TextureName name, int size, int bytesPerPixel, uint8_t* destination)
{
    const GLenum format = FormatOf(bytesPerPixel);
    if (!name || !destination || size <= 0 || !format || !glIsTexture(name)) return false;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // A texture of another size would overrun the destination.
    if (width != size || height != size) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, destination);
    return glGetError() == GL_NO_ERROR;
}

void GlTextureUploader::blurTexture(TextureName name, int size, float radius)
{
    // Two passes and a null sub-rectangle, so the whole texture is blurred and copied back.
    if (name) BlurTexture(m_blurTargets, name, size, size, nullptr, 2, radius);
}
