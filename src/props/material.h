// Material: a colour with an optional texture (value kind 9 of the
// property table). The texture belongs to the resource cache; a material
// only points at it.
#pragma once

#include "shared/string.h"

class GlTexture;

struct Material {
    Material() = default;
    Material(float r, float g, float b, float a) : colour{r, g, b, a} {}

    int hasTexture = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GlTexture* texture = nullptr; // not owned
    String textureName;           // exactly as written in the file
};

// Where material lines get their textures: the resource cache, and while
// a map document reads its file, the document in front of it (names in a
// map file resolve against the map's folder).
class MaterialTextureSource {
public:
    virtual ~MaterialTextureSource() = default;
    // The texture named in a material line, exactly as written; nullptr
    // when it does not load.
    virtual GlTexture* loadMaterialTexture(const char* name) = 0;
    // The texture of a name already resolved against its file's folder.
    virtual GlTexture* loadResolvedTexture(const char* path) = 0;
};

// The texture named in a material line, from the material texture source
// of the services in use (shared/services.h); without one materials keep
// their names and get no texture.
GlTexture* LoadMaterialTexture(const char* name);
