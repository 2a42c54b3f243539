// MapDocument: the open map.
//
// Owns the heightfield and, beside it, the texture layers that colour it,
// and the sky box
// faces, keeps the PropertyTable of every map key, and implements New,
// Load and Save of the .map file with its companion pictures in the map
// folder: <name>.png (16-bit heights) and the layer tiles <name>_c, _d,
// _dd and _l.
//
// While the document reads its files (New, Load, reloading the textures)
// the texture names in material lines resolve against its own folder.
//
// Saving is all or nothing: every file is written under a temporary name
// and renamed over the old one only when all were written, so a full disk
// or an unwritable picture never leaves a half-saved map. A commit record
// (NAME.map.commit) makes the renames survive a kill: Load and Save first
// complete a record left behind and remove temporaries of ended processes.
// A save after a save of the same map writes only the pictures whose
// content changed: the document remembers what it wrote (SavedFiles) and
// leaves a picture alone when its fingerprint is the one written and its
// file is still exactly the one it wrote. New, Load, the reloads and a save
// under another name or folder forget that record and write everything.
// Load and Save hold the map's lock (NAME.map.lock, see FileLock), so a
// second program waits for them, then gives up with a message.
//
// A layer picture that cannot be used is replaced in memory by a blank
// layer, but its file is never overwritten by that blank: a save leaves it
// alone unless the layer was painted, and then keeps it as
// NAME.unreadable.png.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/scene_settings.h"
#include "props/property_table.h"
#include "props/saved_files.h"
#include "shared/phase_times.h"
#include "shared/string.h"

class Camera;
class Heightfield;
class TextureLayers;
struct InputState;
struct NewMapParameters;

// Receives the object entries that follow the keys of a map file.
class MapObjectReader {
public:
    virtual ~MapObjectReader() = default;
    // An "object" line: the following lines belong to an object of this
    // type. False when the type is unknown (its lines are then skipped).
    virtual bool beginObject(const char* typeName) = 0;
    virtual void applyLine(const LineRecord& line) = 0;
};

// The values of a float key of a PropertyTable, kept to put back when a
// file gives "nan" or "inf".
struct FloatKeyValues {
    std::string key;
    void* address;
    std::vector<float> values;
};
std::vector<FloatKeyValues> floatKeyValues(const PropertyTable& table);

class MapDocument {
public:
    // lightAndFog belongs to the GL application, water to the water object
    // (none when there is no water object); the document only registers
    // and resets them.
    MapDocument(LightAndFog& lightAndFog, WaterSettings* water);
    ~MapDocument();
    MapDocument(const MapDocument&) = delete;
    MapDocument& operator=(const MapDocument&) = delete;

    bool NewMap(const NewMapParameters& params, String* error = nullptr);
    // Loads a .map file. False when the file cannot be opened, or when its
    // heightmap picture is missing or unusable (error says which file and
    // why); the caller then destroys the document.
    bool Load(const char* path, String* error = nullptr);
    // Writes the .map file and every companion picture. False, with the
    // file that could not be written in error, when anything failed; the
    // previous files are then untouched.
    bool Save(const char* path, String* error = nullptr);
    // Re-imports the map's own heightmap picture from the map folder.
    bool ReloadHeightmap(String* error = nullptr);
    // Reads every texture layer of the map again from its files.
    void ReloadTextures();

    // The per-frame preparation, after the camera moved: the terrain's
    // visible area and level of detail for the camera's view, built with
    // the "LOD" setting (0 keeps the current one). While the '0' key's toggle is on, the last build is
    // kept (with its frustum snapshot) and flagged for the inspection view.
    void PrepareFrame(Camera& camera, const InputState& input, int lodSetting);

    // Path rules for textures and objects named in map files.
    String resolvePath(const char* path) const;
    String relativePath(const char* path) const;
    // chdir to the map folder (or a sub-folder of it).
    bool changeToMapFolder(const char* subFolder = nullptr) const;

    // The "Map Info" text.
    String infoText() const;

    Heightfield& heightfield() { return *m_heightfield; }
    const Heightfield& heightfield() const { return *m_heightfield; }
    TextureLayers& layers() { return *m_layers; }
    const TextureLayers& layers() const { return *m_layers; }
    const PropertyTable& settings() const { return m_settings; }
    SkySettings& sky() { return m_sky; }
    LightAndFog& lightAndFog() { return m_lightAndFog; }

    const String& mapName() const { return m_mapName; }
    const String& fileName() const { return m_fileName; }
    const String& folder() const { return m_folder; }
    // New maps have no file until saved; the caller empties the file name.
    void clearFileName()
    {
        m_fileName = "";
        m_folder = "";
    }
    int cells() const { return m_cells; }

    void setObjectReader(MapObjectReader* reader) { m_objectReader = reader; }

    // How many threads Load and Save decode and compress the pictures on
    // (the caller's included): 0, the default, is one per core; 1 does all
    // the work on the calling thread. The files are the same either way.
    void setFileThreads(int threads) { m_fileThreads = threads; }
    // The steps of the last Load or Save and how long each took (for
    // --timings), with the longest single picture among them.
    const PhaseTimes& fileTimes() const { return m_fileTimes; }
    // How many pictures the last save wrote and how many it left as they
    // were, because they had not changed since the save before.
    struct SaveCounts {
        int picturesWritten = 0;
        int picturesKept = 0;
    };
    const SaveCounts& lastSaveCounts() const { return m_saveCounts; }
    // The next save writes every picture (Import Heightmap and other
    // changes the document does not see go through here).
    void forgetSavedFiles();

private:
    void registerKeys();
    // Replaces values read from a file that would break the grid or divide
    // by zero; returns the messages for the user.
    String sanitizeLoadedValues();
    // Float keys the file set to NaN or infinity get the value they had
    // before it was read (the default for a fresh document); the messages.
    String replaceNonFiniteValues(const std::vector<FloatKeyValues>& before);
    void readObjectEntries(FILE* file, const LineRecord& firstObjectLine);

    std::unique_ptr<Heightfield> m_heightfield;
    // After the heightfield: the lightmap reads it until the layers go.
    std::unique_ptr<TextureLayers> m_layers;
    SkySettings m_sky;
    LightAndFog& m_lightAndFog;
    WaterSettings* m_water;
    String m_mapName = "untitled map";
    String m_fileName;
    String m_folder;
    PropertyTable m_settings{41};
    int m_cells = 0;
    MapObjectReader* m_objectReader = nullptr;
    int m_fileThreads = 0;
    PhaseTimes m_fileTimes;
    SavedFiles m_savedFiles;
    SaveCounts m_saveCounts;
};
