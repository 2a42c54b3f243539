// GlTextureUploader: the texture layers' uploads done with OpenGL.
//
// Make it once a GL context is current, put it in the services record
// (shared/services.h), and take it out before the context goes. Tiles
// become single-level textures with linear filtering and clamped edges, so
// neighbouring tiles meet without a seam; the lightmap's blur goes to
// BlurTexture with two passes.
#pragma once

#include "render/terrain/texture_blur.h"
#include "texturing/texture_uploader.h"

class GlTextureUploader final : public TextureUploader {
public:
    // The lightmap's blur draws into blurTargets (the caller's, outliving
    // the uploader); without them the blur is skipped.
    GlTextureUploader() = default;
    explicit GlTextureUploader(const BlurTargets& blurTargets) : m_blurTargets(blurTargets) {}

    TextureName createTexture() override;
    void deleteTexture(TextureName name) override;
    void uploadTile(TextureName name, const uint8_t* pixels, int size, int bytesPerPixel) override;
    void bindTexture(TextureName name) override;
    bool readBack(TextureName name, int size, int bytesPerPixel, uint8_t* destination) override;
    void blurTexture(TextureName name, int size, float radius) override;

private:
    BlurTargets m_blurTargets;
};
