/*
 * Forwards a material line's texture name to the active services' texture source, or returns null
 * without one.
 */
#include "props/material.h"

#include "shared/services.h"

GlTexture* LoadMaterialTexture(const char* name)
{
    MaterialTextureSource* source = ActiveServices().materialTextures;
    return source ? source->loadMaterialTexture(name) : nullptr;
}
