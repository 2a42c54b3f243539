#include "texturing/texture_uploader.h"

#include "shared/services.h"

TextureUploader& GetTextureUploader()
{
    // Stateless: one shared instance serves every run without a GPU.
    static NullTextureUploader nullUploader;
    TextureUploader* uploader = ActiveServices().textureUploader;
    return uploader ? *uploader : nullUploader;
}
