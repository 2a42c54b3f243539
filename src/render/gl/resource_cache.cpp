/*
 * Loads textures, meshes and fragment programs into PathTables keyed by the path exactly as
 * requested, so one file reached through two spellings is loaded twice. Each getter looks up the
 * key first and reads the file only on a miss. Path case is resolved only for reading, never for
 * the key. GL work waits when no SDL GL context is current: the picture is kept for
 * UploadPendingTextures, and ReleaseGlObjects drops GL names while the pixels stay.
 */
#include "render/gl/resource_cache.h"

#include <SDL_video.h>

#include <cstdio>
#include <cstring>

#include "map/map_paths.h"
#include "props/material.h"
#include "shared/path_case.h"
#include "shared/program_folder.h"
#include "shared/regular_file.h"

namespace {

bool contextCurrent()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

// Returns true even when reading stops early. The size guard trips only after an append, so text
// can hold up to 1 MiB plus one 4096-byte chunk.
bool readText(const char* path, std::string& text)
{
    FILE* file = OpenRegularFile(path);
    if (!file) return false;
    char chunk[4096];
    size_t got;
    text.clear();
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
        if (text.size() > (size_t(1) << 20)) break; // no program is a megabyte long
    }
    std::fclose(file);
    return true;
}

} // namespace

// The first character is skipped, and a null or empty key hashes to 0. For "abc": 'b' (98) shifted
// by 0, plus 'c' (99) shifted by 1, gives 98 + 198 = 296.
uint32_t ResourceHash(const char* key)
{
    uint32_t hash = 0;
    if (!key || !*key) return 0;
    for (uint32_t i = 1; key[i] != '\0'; ++i) {
        uint32_t c = static_cast<unsigned char>(key[i]);
        hash += c << ((i / 2) & 31u);
    }
    return hash;
}

// With 97 buckets, hash 296 becomes 296*16 = 4736, and 4736 % 97 = 80. A bucket count of zero
// always yields bucket 0.
uint32_t ResourceBucket(const char* key, uint32_t bucketCount)
{
    if (bucketCount == 0) return 0;
    return (ResourceHash(key) * 16u) % bucketCount;
}

ResourceCache::ResourceCache() = default;

// GL names are deleted only while a context is current; otherwise the objects are freed without
// touching GL.
ResourceCache::~ResourceCache()
{
    if (contextCurrent()) ReleaseGlObjects();
}

// Outside a map file ("[HOME]" aside) relative names are taken inside the
// program folder; a map document resolves the names in its own files.
GlTexture* ResourceCache::loadMaterialTexture(const char* name)
{
    if (!name || !*name) return nullptr;
    String path = ResolvePath(name, ProgramFolder().c_str(), ProgramFolder().c_str());
    return GetTexture(path.c_str());
}

GlTexture* ResourceCache::loadResolvedTexture(const char* path)
{
    if (!path || !*path) return nullptr;
    return GetTexture(path);
}

GlTexture* ResourceCache::GetTexture(const char* path, const char* secondPath, int flags)
{
    if (!path || !*path) return nullptr;
    // The raw path is looked up before any disk access, and a hit never rereads the file.
    if (GlTexture* cached = m_textures.find(path)) return cached;
    auto texture = std::make_unique<GlTexture>();
    bool loaded = texture->Load(ResolvePathCase(path).c_str());
    // The fallback is stored under the first path, so later requests for that path get the
    // fallback picture without retrying the first file.
    if (!loaded && secondPath && *secondPath) loaded = texture->Load(ResolvePathCase(secondPath).c_str());
    if (!loaded) return nullptr;
    // Counts every successful read, including one whose upload then fails on the next line. Such a
    // picture is not cached, so it is read and counted again on the next request.
    ++m_texturesLoaded;
    texture->createFlags = flags;
    if (contextCurrent() && !texture->createTexture(flags)) return nullptr;
    return m_textures.insert(path, std::move(texture));
}

Mesh* ResourceCache::GetMesh(const char* path)
{
    if (!path || !*path) return nullptr;
    if (Mesh* cached = m_meshes.find(path)) return cached;
    auto mesh = std::make_unique<Mesh>();
    String resolved = ResolvePathCase(path);
    // Textures named by the mesh are loaded through this cache, so they are shared with every
    // other user.
    if (!mesh->Load(resolved.c_str(), [this](const char* texturePath) { return GetTexture(texturePath); }))
        return nullptr;
    ++m_meshesLoaded;
    return m_meshes.insert(path, std::move(mesh));
}

ArbProgram* ResourceCache::GetFragmentProgram(const char* path)
{
    if (!path || !*path) return nullptr;
    if (ArbProgram* cached = m_programs.find(path)) return cached;
    std::string text;
    if (!readText(ResolvePathCase(path).c_str(), text)) return nullptr;
    auto program = std::make_unique<ArbProgram>();
    if (!program->LoadFragment(text.c_str())) return nullptr;
    return m_programs.insert(path, std::move(program));
}

void ResourceCache::ReloadTextures()
{
    // The GlTexture object stays the same and only its Image part is replaced, so pointers already
    // handed out stay valid. Without a context, the old GL texture is dropped so
    // UploadPendingTextures will upload the new pixels.
    m_textures.forEach([](const std::string& key, GlTexture& texture) {
        Image fresh;
        if (!fresh.Load(ResolvePathCase(key.c_str()).c_str())) return;
        static_cast<Image&>(texture) = fresh;
        if (contextCurrent())
            texture.createTexture(texture.createFlags);
        else
            texture.releaseTexture();
    });
}

void ResourceCache::UploadPendingTextures()
{
    if (!contextCurrent()) return;
    m_textures.forEach([](const std::string&, GlTexture& texture) {
        // A zero name with pixels present means the texture was never uploaded, or was released.
        // One whose format fails is tried again on every call.
        if (texture.textureName == 0 && texture.m_data) texture.createTexture(texture.createFlags);
    });
}

void ResourceCache::ReleaseGlObjects()
{
    // Meshes are left alone; only texture and program GL objects are released.
    m_textures.forEach([](const std::string&, GlTexture& texture) { texture.releaseTexture(); });
    m_programs.forEach([](const std::string&, ArbProgram& program) { program.Release(); });
}
