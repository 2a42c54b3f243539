/*
 * Binds the editor's file menu commands to member handlers, each of which works on the document
 * held by m_app. Opening and creating a map build a fresh document first and hand it to m_app only
 * on success. Each successful open or create then resets the same state in order: the modified
 * flag, the window title, the undo history, the default tool and which commands are available.
 * Saving, importing and reloading change the open document in place and set the modified flag from
 * their outcome. Each dialog kind keeps its own start folder in m_dialogFolders, which
 * registerSettings exposes as settings.
 */
#include "app/file_commands.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "app/editor_app.h"
#include "app/version.h"
#include "commands/command_ids.h"
#include "commands/commands.h"
#include "map/heightmap_io.h"
#include "map/map_document.h"
#include "map/map_files.h"
#include "map/map_paths.h"
#include "platform/system_info.h"
#include "props/property_table.h"
#include "render/gl/gl_caps.h"
#include "shared/message_box.h"
#include "shared/program_folder.h"
#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"
#include "tools/tool_controller.h"
#include "ui/file_dialog.h"
#include "ui/new_map_dialog.h"

namespace {

// These commands need an open map, and updateAvailability enables or disables them together. New,
// Load, Explore and SmoothTextures are not listed, so they stay usable with no map open.
const int kMapCommands[] = {cmd::Save,
                            cmd::SaveAs,
                            cmd::MapInfo,
                            cmd::ReloadHeightmap,
                            cmd::ImportHeightmap,
                            cmd::ExportHeightmap,
                            cmd::ReloadTextures,
                            cmd::HomePosition,
                            cmd::OverheadPosition};

FileFilter mapFilter()
{
    return MakeFileFilter("Map Files (*.map)", "*.map");
}

// The file part of a path, for status texts.
const char* FileNamePart(const char* path)
{
    // Only '/' counts as a separator, and a path without one is returned whole; for example
    // "/maps/hills.png" gives "hills.png".
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// Each lambda captures this, so every binding calls back into this object. SmoothTextures starts
// checked to match the first toggle's flip to false. The saveMap hook is set only if a tool
// controller exists when bind runs. The final updateAvailability sets the starting enabled state.
void FileCommands::bind(CommandList& commands)
{
    commands.bind(cmd::New, [this](int) { newMap(); });
    commands.bind(cmd::Load, [this](int) { loadMap(); });
    commands.bind(cmd::Save, [this](int) { save(); });
    commands.bind(cmd::SaveAs, [this](int) { saveAs(); });
    commands.bind(cmd::MapInfo, [this](int) { showMapInfo(); });
    commands.bind(cmd::Explore, [this](int) { explore(); });
    commands.bind(cmd::SmoothTextures, [this](int id) { toggleSmoothTextures(id); });
    commands.bind(cmd::ReloadTextures, [this](int) { reloadTextures(); });
    commands.bind(cmd::ReloadHeightmap, [this](int) { reloadHeightmap(); });
    commands.bind(cmd::ImportHeightmap, [this](int) { importHeightmap(); });
    commands.bind(cmd::ExportHeightmap, [this](int) { exportHeightmap(); });
    commands.setChecked(cmd::SmoothTextures, true);
    if (ToolController* tools = m_app.toolController()) tools->saveMap = [this] { save(); };
    updateAvailability();
}

void FileCommands::registerSettings(PropertyTable& settings)
{
    // kKeys holds one key per FileDialogUse value, in enum order, so its order and length must
    // match the enum.
    static const char* const kKeys[] = {"folder-OpenMap", "folder-SaveMap", "folder-ImportHeightmap",
                                        "folder-ExportHeightmap"};
    for (int use = 0; use < static_cast<int>(FileDialogUse::Count); ++use)
        settings.add(kKeys[use], m_dialogFolders[use]);
}

String FileCommands::startFolder(FileDialogUse use, const String& fallback) const
{
    const String& remembered = m_dialogFolders[static_cast<int>(use)];
    std::error_code error;
    // Using the error_code overload means a vanished or unreadable folder falls back instead of
    // throwing.
    if (!remembered.empty() && std::filesystem::is_directory(remembered.c_str(), error)) return remembered;
    return fallback;
}

void FileCommands::rememberFolder(FileDialogUse use, const char* chosenPath)
{
    String folder;
    String fileName;
    SplitPath(chosenPath, folder, fileName);
    // A bare file name with no folder part leaves the previously remembered folder unchanged.
    if (!folder.empty()) m_dialogFolders[static_cast<int>(use)] = folder;
}

void FileCommands::updateAvailability()
{
    bool open = m_app.document() != nullptr;
    for (int id : kMapCommands)
        Commands().setAvailable(id, open);
}

void FileCommands::setModified(bool modified)
{
    // The modified flag lives on the tool controller, so without one the state is not recorded.
    if (ToolController* tools = m_app.toolController()) tools->mapModified = modified;
}

void FileCommands::setTitleForMap()
{
    MapDocument* document = m_app.document();
    String title(kProgramTitle);
    // With no document, or one without a file name, the title reads as an unsaved map; otherwise
    // the name goes in brackets after the program title.
    if (!document || document->fileName().empty()) {
        title.append("  unsaved map");
    } else {
        title.append(" [");
        title.append(document->fileName().c_str());
        title.append("]");
    }
    m_app.setTitle(title.c_str());
}

void FileCommands::afterMapChange()
{
    // The undo steps belong to the previous map, so they are cleared before editing the new one.
    m_app.clearUndoHistory();
    if (ToolController* tools = m_app.toolController()) tools->selectDefaultTool();
    updateAvailability();
}

bool FileCommands::loadInto(const char* path, bool reportFailure)
{
    String fullPath(path);
    // strstr matches ".map" anywhere in the path, so "hills" becomes "hills.map" while
    // "hills.map.bak" is left as it is.
    if (!std::strstr(path, ".map")) fullPath.append(".map");
    // The map loads into a new document, so a failed load leaves the open map untouched.
    std::unique_ptr<MapDocument> document = m_app.makeDocument();
    String error;
    bool loaded = document->Load(fullPath.c_str(), &error);
    if (!loaded) {
        SystemSetStatusText("Map failed to load");
        if (reportFailure) ShowErrorBox("%s", error.empty() ? "The map could not be loaded." : error.c_str());
        return false;
    }
    // Values the loader had to replace are worth a word to the user.
    if (!error.empty()) ShowMessageBox("Map Info", error.c_str(), MessageIcon::Warning);
    m_app.replaceDocument(std::move(document));
    setModified(false);
    setTitleForMap();
    afterMapChange();
    return true;
}

bool FileCommands::openStartupMap(const char* path)
{
    // A null or empty path means no start-up map. A relative path is resolved against the program
    // folder, and failures only set the status text, with no box.
    if (!path || !*path) return false;
    String resolved = ResolvePath(path, ProgramFolder().c_str(), ProgramFolder().c_str());
    return loadInto(resolved.c_str(), false);
}

bool FileCommands::openNamedMap(const char* path)
{
    // The && chain stops before loadInto for a null or empty path, and it returns false in that
    // case.
    return path && *path && loadInto(path, true);
}

void FileCommands::openDroppedFile(const char* path)
{
    // Only ".map" files are taken, and only once the app agrees to close the current map.
    if (!path || !HasExtension(path, ".map")) return;
    if (!m_app.canClose()) return;
    loadInto(path, true);
}

void FileCommands::newMap()
{
    if (!m_app.canClose()) return;
    NewMapParameters params;
    // What the driver reported when the context was made.
    const GlCaps& caps = Caps();
    // A zero or negative value from the driver falls back to 1024 for the texture size and 4 for
    // the texture units before these limits reach the dialog.
    int maxTexture = caps.maxTextureSize > 0 ? caps.maxTextureSize : 1024;
    int units = caps.maxTextureUnits > 0 ? caps.maxTextureUnits : 4;
    if (!ShowNewMapDialog(m_app.modalHost(), maxTexture, units, params)) return;
    std::unique_ptr<MapDocument> document = m_app.makeDocument();
    String error;
    if (!document->NewMap(params, &error)) {
        ShowErrorBox("The new map could not be created. %s", error.c_str());
        return;
    }
    // With no file name the new map counts as unsaved, and setTitleForMap shows it that way.
    document->clearFileName();
    m_app.replaceDocument(std::move(document));
    setModified(false);
    setTitleForMap();
    afterMapChange();
    SystemSetStatusText("Map Created");
}

void FileCommands::loadMap()
{
    if (!m_app.canClose()) return;
    MapDocument* open = m_app.document();
    // The start folder is the remembered open folder if it still exists, else the open map's
    // folder, else the program folder.
    String start =
        startFolder(FileDialogUse::OpenMap, open && !open->folder().empty() ? open->folder() : ProgramFolder());
    String chosen;
    if (!ShowOpenFileDialog(m_app.modalHost(), "Open Map", mapFilter(), start.c_str(), chosen)) return;
    rememberFolder(FileDialogUse::OpenMap, chosen.c_str());
    loadInto(chosen.c_str(), true);
}

bool FileCommands::save()
{
    MapDocument* document = m_app.document();
    if (!document) return false;
    // An empty folder means the map has never been saved, so the user must choose a name.
    if (document->folder().empty()) return saveAs();
    String path = document->folder();
    // The folder and file name are joined without a separator, so the folder must already end with
    // one.
    path.append(document->fileName().c_str());
    String error;
    if (!document->Save(path.c_str(), &error)) {
        ShowErrorBox("%s", error.c_str());
        return false;
    }
    setTitleForMap();
    setModified(false);
    return true;
}

bool FileCommands::saveAs()
{
    MapDocument* document = m_app.document();
    if (!document) return false;
    // An unsaved map starts in the program's "Maps/" folder. A remembered save folder that still
    // exists overrides this.
    String start = document->folder();
    if (start.empty()) {
        start = ProgramFolder();
        start.append("Maps/");
    }
    start = startFolder(FileDialogUse::SaveMap, start);
    // The dialog suggests the current file name, or the map name for an unsaved map.
    String proposed = document->fileName().empty() ? document->mapName() : document->fileName();
    String ownMap = document->folder();
    ownMap.append(document->fileName().c_str());
    // Saving over the open map's own files is a plain save; any other
    // map's files (or stray pictures under the new name) are replaced only
    // when the user says so.
    auto check = [&ownMap](const std::string& path) {
        // The dialog passes the typed path, which is checked with ".map" added just as the save
        // will add it. equivalent() with an error_code returns false for a target that does not
        // yet exist, so a new name goes on to the existing-files test.
        std::string target = path;
        if (!HasExtension(target.c_str(), ".map")) target += ".map";
        std::error_code error;
        if (!ownMap.empty() && std::filesystem::equivalent(target, ownMap.c_str(), error)) return SaveCheck{};
        const std::vector<std::string> files = ExistingMapFiles(target);
        if (files.empty()) return SaveCheck{};
        return SaveCheck{SaveCheck::AskReplace,
                         std::filesystem::path(files.front()).filename().string() + " already exists. Replace it?"};
    };
    String chosen;
    if (!ShowSaveFileDialog(m_app.modalHost(), "Save Map As", mapFilter(), start.c_str(), proposed.c_str(), chosen,
                            check))
        return false;
    rememberFolder(FileDialogUse::SaveMap, chosen.c_str());
    // The check lambda only tested a copy, so the extension is added here as well before saving.
    if (!HasExtension(chosen.c_str(), ".map")) chosen.append(".map");
    String error;
    if (!document->Save(chosen.c_str(), &error)) {
        ShowErrorBox("%s", error.c_str());
        return false;
    }
    setTitleForMap();
    setModified(false);
    return true;
}

void FileCommands::showMapInfo()
{
    if (MapDocument* document = m_app.document())
        ShowMessageBox("Map Info", document->infoText().c_str(), MessageIcon::Information);
}

void FileCommands::explore()
{
    MapDocument* document = m_app.document();
    String folder = document && !document->folder().empty() ? document->folder() : ProgramFolder();
    if (DesktopOpener().empty()) {
        SystemSetStatusText("No desktop opener (xdg-open) found");
        ShowMessageBox("Explore",
                       String()
                           .format("The folder cannot be shown: no desktop opener (xdg-open) was found.\n\n"
                                   "The folder is %s",
                                   folder.c_str())
                           .c_str(),
                       MessageIcon::Information);
        return;
    }
    if (OpenFolderInBrowser(folder.c_str()))
        SystemSetStatusText(String().format("Opened %s with the desktop's file manager", folder.c_str()).c_str());
    else
        ShowErrorBox("The desktop opener could not be started for %s", folder.c_str());
}

void FileCommands::toggleSmoothTextures(int id)
{
    // The new state is the inverse of the menu's checked state, so the menu check and the app
    // setting stay in step.
    bool smooth = !Commands().isChecked(id);
    Commands().setChecked(id, smooth);
    m_app.setSmoothTextures(smooth);
}

void FileCommands::reloadTextures()
{
    MapDocument* document = m_app.document();
    if (!document) return;
    m_app.reloadTextures();
    SystemSetStatusText("Textures reloaded");
}

void FileCommands::reloadHeightmap()
{
    MapDocument* document = m_app.document();
    if (!document) return;
    String error;
    if (!document->ReloadHeightmap(&error)) {
        SystemSetStatusText("Heightmap not reloaded");
        ShowErrorBox("The heightmap could not be reloaded. %s", error.c_str());
        return;
    }
    // The heights now differ from the saved files, and the old undo steps refer to the replaced
    // heights, so both are reset.
    setModified(true);
    m_app.clearUndoHistory();
    SystemSetStatusText(String().format("Heightmap reloaded from %s.png", document->mapName().c_str()).c_str());
}

void FileCommands::importHeightmap()
{
    MapDocument* document = m_app.document();
    if (!document) return;
    String chosen;
    FileFilter images = MakeFileFilter("Images (*.tga;*.bmp;*.png)", "*.tga;*.bmp;*.png;");
    String start =
        startFolder(FileDialogUse::ImportHeightmap, document->folder().empty() ? ProgramFolder() : document->folder());
    if (!ShowOpenFileDialog(m_app.modalHost(), "Import Heightmap", images, start.c_str(), chosen)) return;
    rememberFolder(FileDialogUse::ImportHeightmap, chosen.c_str());
    String error;
    if (!document->heightfield().ImportHeightmap(chosen.c_str(), &error)) {
        SystemSetStatusText("Heightmap not imported");
        ShowErrorBox("The heightmap could not be imported. %s", error.c_str());
        return;
    }
    // A picture from elsewhere replaced the heights: the next save writes
    // the whole map afresh.
    document->forgetSavedFiles();
    // The undo history is cleared for the same reason as after a reload: its steps refer to the
    // heights that were replaced.
    setModified(true);
    m_app.clearUndoHistory();
    SystemSetStatusText(String().format("Heightmap imported from %s", FileNamePart(chosen.c_str())).c_str());
}

void FileCommands::exportHeightmap()
{
    MapDocument* document = m_app.document();
    if (!document) return;
    // A name typed without extension gets ".png", the filter shown; an
    // 8-bit TGA is written only when ".tga" is typed.
    FileFilter png = MakeFileFilter("PNG image (.png)", "*.png;");
    String proposed = document->mapName();
    proposed.append(".png");
    // The map's own pictures are never export targets: the heightmap and
    // layer files would no longer match the map.
    auto check = [](const std::string& path) {
        // A non-empty owner means the path is one of a map's picture files, so export is refused
        // outright. Any other existing file only prompts for replacement.
        const std::string owner = MapOwningFile(path);
        if (!owner.empty())
            return SaveCheck{SaveCheck::Refuse, std::filesystem::path(path).filename().string() +
                                                    " is a picture of the map " +
                                                    std::filesystem::path(owner).filename().string() +
                                                    ". Exporting there would change that map; choose another name."};
        return AskWhenFileExists(path);
    };
    String chosen;
    String start = startFolder(FileDialogUse::ExportHeightmap, ProgramFolder());
    if (!ShowSaveFileDialog(m_app.modalHost(), "Export Heightmap", png, start.c_str(), proposed.c_str(), chosen, check))
        return;
    rememberFolder(FileDialogUse::ExportHeightmap, chosen.c_str());
    String error;
    // name points into chosen, which lives until the function returns.
    const char* name = FileNamePart(chosen.c_str());
    // This status is set before ExportHeightmap runs, and either the failure or the success text
    // replaces it afterwards.
    SystemSetStatusText(String().format("Exporting %s", name).c_str());
    if (!ExportHeightmap(document->heightfield(), chosen.c_str(), &error)) {
        SystemSetStatusText("Heightmap not exported");
        ShowErrorBox("%s", error.c_str());
        return;
    }
    // The success text adds HeightmapExportKind for the chosen path, so it can tell a PNG export
    // from the 8-bit TGA chosen by typing ".tga".
    SystemSetStatusText(String().format("Exported %s (%s)", name, HeightmapExportKind(chosen.c_str())).c_str());
}
