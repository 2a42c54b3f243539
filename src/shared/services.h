// Services: the one record of the services that the headless core reaches
// but does not make.
//
// Status text, the progress bar and message boxes are asked for from every
// layer (a picture reader, the lightmap, the map loader), and the texture
// layers, materials and scene objects need a GPU uploader, a texture
// source, a terrain program and a drawer; all of these are made far above
// them, by the window and the GL layer. The plug-in exports also find the
// open map here. The composition root fills one
// record and installs it for the run with a ServicesScope; a test installs
// its own recorders the same way (ServiceOverride). The core reads the record through
// ActiveServices(), and the plug-in exports (SystemSetStatusText, the
// ProgressBar_ functions) are thin adapters over it.
//
// The record names each service by a forward declaration only; every
// layer dereferences just the services of its own layer. A service left
// empty means "none": reports go nowhere (message boxes go to stderr and
// answer with their default button), nothing is uploaded or drawn, and
// materials keep their names without a texture.
#pragma once

#include <type_traits>

class StatusDisplay;         // shared/status_text.h
class ProgressDisplay;       // shared/progress_bar.h
class MessagePresenter;      // shared/message_box.h
class MaterialTextureSource; // props/material.h
class TextureUploader;       // texturing/texture_uploader.h
class TerrainProgramFactory; // texturing/terrain_program.h
class SceneDrawer;           // objects/scene_draw.h
class MapDocument;           // map/map_document.h

struct Services {
    StatusDisplay* status = nullptr;
    ProgressDisplay* progress = nullptr;
    MessagePresenter* messages = nullptr;
    MaterialTextureSource* materialTextures = nullptr;
    TextureUploader* textureUploader = nullptr;
    TerrainProgramFactory* terrainPrograms = nullptr;
    SceneDrawer* sceneDrawer = nullptr;
    // The map open in the editor, which the plug-in exports act on.
    MapDocument* openMap = nullptr;
};

// The record in use: the innermost live ServicesScope's, else an empty one.
const Services& ActiveServices();
// Counts the times a scope's start or end changed the progress display: a
// bar shown before the count moved on is not shown on the display now in
// use, even when that display happens to sit at the old one's address.
unsigned ProgressDisplayGeneration();

// Makes the caller's record the one in use for the scope's lifetime; the
// record in use before comes back when the scope ends. The record is read
// through the scope, so its owner may fill in services while the scope
// lives (the GL ones arrive once a context exists) and must keep it alive
// until the scope ends. Scopes nest and end in reverse order of creation
// (they live on the stack or as members).
class ServicesScope {
public:
    explicit ServicesScope(const Services& services);
    ~ServicesScope();
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

private:
    const Services* m_previous;
};

// The record in use with one service replaced, in use while this lives:
// ServiceOverride progress(&Services::progress, &display);
class ServiceOverride {
public:
    template <class Service>
    ServiceOverride(Service* Services::*field, std::type_identity_t<Service>* service)
        : m_services(ActiveServices()), m_scope(m_services)
    {
        m_services.*field = service;
    }

private:
    Services m_services;
    ServicesScope m_scope;
};
