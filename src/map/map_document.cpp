/*
 * Implements the open map's life cycle: creating a new map, loading a .map file with its pictures,
 * saving every file as one transaction, and the per-frame level-of-detail preparation. Load locks
 * the map and completes any interrupted save. It then reads the keys through the PropertyTable,
 * repairs values it cannot use, and builds the terrain and layers while their pictures decode on
 * other threads; the remaining object lines go to the object reader. Save fingerprints every
 * planned picture and writes only those that differ from the SavedFiles record. It writes the map
 * file last and commits; any failure restores the previous name and forgets the record.
 * MapMaterialTextures is in place during New, Load and texture reloads, so material names resolve
 * against the map folder.
 */
#include "map/map_document.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/lod_view.h"
#include "image/image.h"
#include "image/png_read_ahead.h"
#include "map/heightmap_io.h"
#include "map/map_paths.h"
#include "props/file_lock.h"
#include "props/file_transaction.h"
#include "props/file_writes.h"
#include "props/material.h"
#include "shared/input_state.h"
#include "shared/message_box.h"
#include "shared/program_folder.h"
#include "shared/progress_bar.h"
#include "shared/regular_file.h"
#include "shared/services.h"
#include "shared/status_text.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

namespace {

// Lets unique_ptr own a FILE*, so every early return in Load closes the file it opened.
struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A null error is accepted: every failure path reports through here, and the text is dropped when
// the caller asked for none.
void setError(String* error, const String& text)
{
    if (error) *error = text;
}

// While a document reads its files, the texture names in them resolve
// against its own folder: it stands in front of the material texture
// source in use, which then loads the resolved names.
class MapMaterialTextures : public MaterialTextureSource {
public:
    // m_files is declared before m_override, so it captures the texture source in use before this
    // object is put in its place. If the two members were swapped, every load would call this
    // object again.
    explicit MapMaterialTextures(const MapDocument& document)
        : m_document(document), m_files(ActiveServices().materialTextures),
          m_override(&Services::materialTextures, static_cast<MaterialTextureSource*>(this))
    {
    }
    MapMaterialTextures(const MapMaterialTextures&) = delete;
    MapMaterialTextures& operator=(const MapMaterialTextures&) = delete;

    // Resolves the name against the document's folder and hands the result to the captured source.
    // A null or empty name, or no captured source, loads nothing.
    GlTexture* loadMaterialTexture(const char* name) override
    {
        if (!m_files || !name || !*name) return nullptr;
        return m_files->loadResolvedTexture(m_document.resolvePath(name).c_str());
    }
    // Paths that are already resolved go straight to the captured source without being resolved a
    // second time.
    GlTexture* loadResolvedTexture(const char* path) override
    {
        return m_files ? m_files->loadResolvedTexture(path) : nullptr;
    }

private:
    const MapDocument& m_document;
    MaterialTextureSource* m_files;
    ServiceOverride m_override;
};

// One progress bar over building the heights and then the layers; the
// steps inside only move it.
class ProgressScope {
public:
    // The bar exists for exactly the lifetime of the scope, so an early return from NewMap or Load
    // still destroys it.
    ProgressScope() { ProgressBar_Create(); }
    ~ProgressScope() { ProgressBar_Destroy(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

// Where the commit record of a save of mapPath lives.
std::string journalPath(const String& mapPath)
{
    // For example, /maps/hills.map gives /maps/hills.map.commit.
    return std::string(mapPath.c_str()) + ".commit";
}

// Completes or clears what an interrupted save of the map left behind; the
// caller holds the map's lock. False with the reason when a record could
// not be completed.
bool recoverInterruptedSave(const String& folder, const String& mapName, const String& mapPath, String* error)
{
    std::string message;
    // A record that cannot be completed stops the recovery before any temporaries are removed.
    if (!RecoverInterruptedCommit(journalPath(mapPath), &message)) {
        setError(error, message.c_str());
        return false;
    }
    const std::string name = mapName.c_str();
    const std::string journal = journalPath(mapPath);
    // Keeps only the file name of the record: /maps/hills.map.commit gives hills.map.commit. With
    // no slash, npos + 1 wraps to 0 and the whole string is kept.
    const std::string journalFile = journal.substr(journal.find_last_of('/') + 1);
    // The name prefixes of every file a save stages, plus the map file and its record. The flag is
    // true only for the four layer-tile prefixes.
    RemoveAbandonedTemporaries(folder.c_str(), {{name, false},
                                                {name + "_c", true},
                                                {name + "_d", true},
                                                {name + "_dd", true},
                                                {name + "_l", true},
                                                {journalFile, false}});
    return true;
}

} // namespace

// Snapshots each Float, Float3 and Float4 entry by copying 1, 3 or 4 floats from its address.
// Every other kind is skipped, so only these keys can be put back after a read.
std::vector<FloatKeyValues> floatKeyValues(const PropertyTable& table)
{
    std::vector<FloatKeyValues> keys;
    for (const auto& entry : table.entries()) {
        const size_t count = entry->kind == PropertyKind::Float    ? 1
                             : entry->kind == PropertyKind::Float3 ? 3
                             : entry->kind == PropertyKind::Float4 ? 4
                                                                   : 0;
        if (count == 0) continue;
        const auto* values = static_cast<const float*>(entry->address);
        keys.push_back({entry->key, entry->address, std::vector<float>(values, values + count)});
    }
    return keys;
}

// Both owned objects exist before the lightmap is pointed at the heightfield.
MapDocument::MapDocument(LightAndFog& lightAndFog, WaterSettings* water)
    : m_heightfield(std::make_unique<Heightfield>()), m_layers(std::make_unique<TextureLayers>()),
      m_lightAndFog(lightAndFog), m_water(water)
{
    // The lightmap lights this terrain.
    m_layers->lightmap.setHeightfield(m_heightfield.get());
    // Registration stores addresses inside the heightfield, the layers, the light and the water,
    // so it must follow their creation.
    registerKeys();
    // The lightmap reads the map's light whenever it lights texels.
    layers().lightmap.setLightSource(m_lightAndFog.lightDirection, m_lightAndFog.ambient, m_lightAndFog.diffuse);
}

// Defined here, where Heightfield and TextureLayers are complete types, as destroying the
// unique_ptr members requires.
MapDocument::~MapDocument() = default;

void MapDocument::registerKeys()
{
    // The layer keys come first, as the map format orders them.
    layers().registerKeys(m_settings);
    PropertyTable& t = m_settings;
    t.registerEntry("mapname", PropertyKind::Text, &m_mapName);
    t.registerEntry("lightDirection", PropertyKind::Float3, m_lightAndFog.lightDirection);
    t.registerEntry("ambient", PropertyKind::Colour, m_lightAndFog.ambient);
    t.registerEntry("light", PropertyKind::Colour, m_lightAndFog.diffuse);
    t.registerEntry("mapHeight", PropertyKind::Float, &m_heightfield->heightScale);
    t.registerEntry("divisions", PropertyKind::Int, &m_heightfield->divisions);
    t.registerEntry("fog", PropertyKind::Bool, &m_lightAndFog.fogEnabled);
    t.registerEntry("fogNear", PropertyKind::Float, &m_lightAndFog.fogStart);
    t.registerEntry("fogFar", PropertyKind::Float, &m_lightAndFog.fogEnd);
    t.registerEntry("fogColor", PropertyKind::Colour, m_lightAndFog.fogColour);
    t.registerEntry("background", PropertyKind::MaterialKind, &m_lightAndFog.background);
    t.registerEntry("renderUnderGround", PropertyKind::Bool, &m_heightfield->renderUnderGround);
    t.registerEntry("underGroundStretch", PropertyKind::Bool, &m_heightfield->underGroundStretch);
    t.registerEntry("underGroundScale", PropertyKind::Float, &m_heightfield->underGroundScale);
    // Water keys are registered only when a water object was given, so without one a map file's
    // water lines match no key.
    if (m_water) {
        t.registerEntry("waterEnable", PropertyKind::Bool, &m_water->enabled);
        t.registerEntry("waterHeight", PropertyKind::Float, &m_water->height);
        t.registerEntry("waterScale", PropertyKind::Float, &m_water->scale);
        t.registerEntry("waterOpacity", PropertyKind::Float, &m_water->opacity);
        t.registerEntry("waterDistortion", PropertyKind::Float, &m_water->distortion);
        t.registerEntry("waterRefraction", PropertyKind::Float, &m_water->refraction);
        t.registerEntry("waterSpeed", PropertyKind::Float, &m_water->speed);
        t.registerEntry("waterColor", PropertyKind::Colour, m_water->colour);
    }
    for (int face = 0; face < SkySettings::FaceCount; ++face)
        t.registerEntry(SkySettings::kFaceKeys[face], PropertyKind::MaterialKind, &m_sky.faces[face]);
}

// The size check runs before anything is reset, so a rejected size leaves the current map as it
// was. A later Create failure returns after the name, light, water and sky have already been
// reset.
bool MapDocument::NewMap(const NewMapParameters& params, String* error)
{
    // Smaller maps would be written, but no map file that small is read.
    if (params.size < Heightfield::kMinMapSize) {
        setError(error, String().format("A map side must be 2^k + 1 samples from %d to %d; %d is too small.",
                                        Heightfield::kMinMapSize, Heightfield::kMaxMapSize, params.size));
        return false;
    }
    MapMaterialTextures textures(*this);
    m_savedFiles.forget();
    m_mapName = params.name;
    m_lightAndFog.resetDefaults();
    if (m_water) m_water->resetDefaults();
    m_sky.resetDefaults();
    ProgressScope progress;
    if (!m_heightfield->Create(params, error)) return false;
    // The layers take their grid from the heightfield just created, so this must follow Create.
    m_layers->setGrid(m_heightfield->size(), m_heightfield->divisions);
    m_layers->createForNewMap(LayerParameters(params));
    ProgressBar_Set(100.0f);
    // Cells per side is one less than samples; for example, 257 samples give 256 cells.
    m_cells = m_heightfield->size() - 1;
    // An empty folder marks the map as never saved, and infoText shows it that way.
    m_folder = "";
    return true;
}

bool MapDocument::Load(const char* path, String* error)
{
    m_fileTimes.start();
    m_savedFiles.forget();
    SystemSetStatusText("Loading Map");
    MapMaterialTextures textures(*this);
    String folder;
    String fileName;
    SplitPath(path, folder, fileName);
    m_fileName = fileName;
    // The folder is made absolute against the program folder, so later chdir calls and path
    // resolution do not depend on the working directory.
    m_folder = AbsoluteFolder(folder.c_str(), ProgramFolder().c_str());
    m_mapName = MapNameFromFileName(fileName.c_str());

    String mapPath = m_folder;
    mapPath.append(m_fileName.c_str());
    changeToMapFolder();
    // The lock keeps a writer from renaming files while they are read; the
    // recovery makes the files one version before they are.
    FileLock lock;
    std::string lockMessage;
    if (!lock.lock(mapPath.c_str(), FileLock::Purpose::Read, &lockMessage)) {
        setError(error, lockMessage.c_str());
        return false;
    }
    // Runs under the read lock, so an interrupted save is completed or cleared before any of its
    // files are read.
    if (!recoverInterruptedSave(m_folder, m_mapName, mapPath, error)) return false;
    std::string reason;
    FilePtr file(OpenRegularFile(mapPath.c_str(), &reason, kMaxTextFileBytes));
    if (!file) {
        setError(error, String().format("Could not open the map file %s: %s.", mapPath.c_str(), reason.c_str()));
        return false;
    }

    // From here on, the previous terrain and layers are cleared. A failure below returns with the
    // document only partly loaded.
    m_heightfield->Reset();
    m_layers->reset();
    LineRecord objectLine;
    // Must be taken before readUntil, because reading overwrites the values being saved.
    const std::vector<FloatKeyValues> before = floatKeyValues(m_settings);
    // Reads keys up to the first "object" line, which is returned in objectLine. The result is
    // false when the file ends first.
    bool hasObjects = m_settings.readUntil(file.get(), "object", objectLine);
    String corrections = replaceNonFiniteValues(before);
    // Range checks run after the non-finite pass. A NaN mapHeight therefore first gets its
    // previous value and is only then tested for being positive.
    if (String more = sanitizeLoadedValues(); !more.empty()) {
        if (!corrections.empty()) corrections.append("\n");
        corrections.append(more.c_str());
    }

    changeToMapFolder();
    String base = m_folder;
    base.append(m_mapName.c_str());
    // Every picture is decoded on the other cores while this thread builds
    // the terrain from those already done; the heightmap comes first.
    std::vector<PngReadAhead::Request> reads{{std::string(base.c_str()) + ".png", false}};
    // The list of layer files depends on divisions, so it can be built only after the keys are
    // read and sanitised. The heightmap request is flagged false and each layer file true.
    for (std::string& file : TextureLayers::LayerFiles(base.c_str(), m_heightfield->divisions))
        reads.push_back({std::move(file), true});
    m_fileTimes.mark("map file");
    // Decoding starts here; LoadHeightmap and loadForMap then take finished pictures from this
    // object.
    PngReadAhead pictures(std::move(reads), m_fileThreads);
    String heightmapError;
    ProgressScope progress;
    // Only a heightmap failure aborts the load; loadForMap returns nothing, so layer pictures
    // cannot stop it.
    if (!m_heightfield->LoadHeightmap(base.c_str(), &heightmapError, &pictures)) {
        setError(error, String().format("The map %s could not be loaded. %s", mapPath.c_str(), heightmapError.c_str()));
        return false;
    }
    m_fileTimes.mark("heightmap");
    m_layers->setGrid(m_heightfield->size(), m_heightfield->divisions);
    m_layers->loadForMap(base.c_str(), &pictures);
    m_fileTimes.mark("layers");
    // The time this thread spent waiting for pictures that were still decoding.
    m_fileTimes.note("waiting for pictures", pictures.takeMs());
    m_fileTimes.note("longest picture", pictures.longestDecodeMs());
    ProgressBar_Set(100.0f);
    m_cells = m_heightfield->size() - 1;
    // Shadows are searched along the light up to this distance: beyond the
    // map's diagonal there is nothing to find, and a huge value turned them off.
    const float diagonal = static_cast<float>(m_cells) * 1.41421356f;
    if (m_layers->lightmap.shadowDist > diagonal) {
        if (!corrections.empty()) corrections.append("\n");
        corrections.append(String()
                               .format("shadowDist %g is longer than the map's diagonal; using %g.",
                                       static_cast<double>(m_layers->lightmap.shadowDist),
                                       static_cast<double>(diagonal))
                               .c_str());
        m_layers->lightmap.shadowDist = diagonal;
        // The lightmap's copy and the layer key's copy are both lowered, so the value saved next
        // time is the one that was used.
        m_layers->shadowDist = diagonal;
    }

    // Object lines come after the terrain and layers are built, starting from the line readUntil
    // stopped on.
    if (hasObjects) readObjectEntries(file.get(), objectLine);
    m_fileTimes.mark("objects");
    // Corrections are reported through error while Load still returns true, so a caller has to
    // look at error even on success.
    if (!corrections.empty()) setError(error, corrections);
    SystemSetStatusText("Map Loaded");
    return true;
}

// Checks each snapshot key's current floats in place. A non-finite value takes the snapshot value,
// or 0 when the snapshot was non-finite too. The message lists every component after replacement:
// lightDirection read as nan 1 0 with a snapshot of 0 1 0 reports "using 0 1 0".
String MapDocument::replaceNonFiniteValues(const std::vector<FloatKeyValues>& before)
{
    String messages;
    for (const FloatKeyValues& key : before) {
        auto* values = static_cast<float*>(key.address);
        bool replaced = false;
        for (size_t i = 0; i < key.values.size(); ++i) {
            if (std::isfinite(values[i])) continue;
            values[i] = std::isfinite(key.values[i]) ? key.values[i] : 0.0f;
            replaced = true;
        }
        if (!replaced) continue;
        String shown;
        for (size_t i = 0; i < key.values.size(); ++i)
            shown.append(String().format(i ? " %g" : "%g", static_cast<double>(values[i])).c_str());
        if (!messages.empty()) messages.append("\n");
        messages.append(
            String().format("%s must be a finite number; using %s.", key.key.c_str(), shown.c_str()).c_str());
    }
    return messages;
}

String MapDocument::sanitizeLoadedValues()
{
    String messages;
    auto note = [&](const char* text) {
        if (!messages.empty()) messages.append("\n");
        messages.append(text);
    };
    Heightfield& h = *m_heightfield;
    // Written as !(x > 0) so that NaN fails the test as well as zero and negatives.
    if (!(h.heightScale > 0.0f) || !std::isfinite(h.heightScale)) {
        note("mapHeight must be a positive number; using 65.");
        h.heightScale = Heightfield::kDefaultHeightScale;
    }
    if (h.divisions < 0 || h.divisions > Heightfield::kMaxDivisions) {
        note("divisions must be 0, 1 or 2; using 0.");
        h.divisions = 0;
    }
    TextureLayers& l = layers();
    // Divisions are already checked to be 0 to kMaxDivisions, so the shift is bounded: divisions
    // 0, 1 and 2 give 2, 4 and 8.
    int smallest = 2 << h.divisions;
    struct SizeKey {
        const char* key;
        int* value;
    } sizes[] = {
        {"colorMapSize", &l.colorMapSize}, {"lightMapSize", &l.lightMapSize}, {"detailMapSize", &l.detailMapSize}};
    for (const SizeKey& size : sizes) {
        // 0 means "not stored": the layers choose their default.
        if (*size.value == 0) continue;
        // A size outside smallest to 4096 becomes 512. For example, divisions 2 with a
        // colorMapSize of 4 gives 512.
        if (*size.value < smallest || *size.value > 4096) {
            note(String().format("%s %d is not usable; using 512.", size.key, *size.value).c_str());
            *size.value = 512;
        }
    }
    for (int slot = 0; slot < 4; ++slot) {
        // !(x > 0) also rejects NaN, and infinity is caught separately, so each of the four slots
        // ends up finite and positive.
        if (!(l.detailScales[slot] > 0.0f) || !std::isfinite(l.detailScales[slot])) {
            note(String().format("detailScales value %d must be positive; using 10.", slot + 1).c_str());
            l.detailScales[slot] = 10.0f;
        }
    }
    return messages;
}

// Quotes are stripped from the type token, and an object line with no tokens gives an empty type.
// Lines following an unknown type, or read while no reader is set, are dropped until the next
// object line. Lines that fail to tokenize are skipped, and the loop ends only at end of file.
void MapDocument::readObjectEntries(FILE* file, const LineRecord& firstObjectLine)
{
    LineRecord record = firstObjectLine;
    bool haveObject = false;
    std::string line;
    for (;;) {
        if (record.key == "object") {
            std::string type = record.tokenCount > 0 ? record.tokens[0] : std::string();
            std::string unquoted;
            for (char c : type)
                if (c != '"') unquoted += c;
            haveObject = m_objectReader && m_objectReader->beginObject(unquoted.c_str());
        } else if (haveObject) {
            m_objectReader->applyLine(record);
        }
        do {
            if (!readWholeLine(file, line)) return;
        } while (!tokenizeLine(line, record));
    }
}

bool MapDocument::Save(const char* path, String* error)
{
    m_fileTimes.start();
    SystemSetStatusText("Saving Map");
    String folder;
    String fileName;
    SplitPath(path, folder, fileName);
    String newFolder = AbsoluteFolder(folder.c_str(), ProgramFolder().c_str());
    String newMapName = MapNameFromFileName(fileName.c_str());

    String mapPath = newFolder;
    mapPath.append(fileName.c_str());
    String base = newFolder;
    base.append(newMapName.c_str());

    // The map name written into the file must be the new one, but a
    // failed save must leave the document as it was.
    String previousName = m_mapName;
    m_mapName = newMapName;

    auto notSaved = [&](const String& why) {
        m_mapName = previousName;
        // Whatever a failed save left on disk is rewritten by the next one.
        m_savedFiles.forget();
        setError(error, why);
        SystemSetStatusText("Map not saved");
        return false;
    };
    // The name is checked before the map is locked or any recovery runs.
    if (String problem = MapNameProblem(newFolder.c_str(), fileName.c_str()); !problem.empty())
        return notSaved(problem);
    FileLock lock;
    std::string lockMessage;
    if (!lock.lock(mapPath.c_str(), FileLock::Purpose::Write, &lockMessage)) return notSaved(lockMessage.c_str());
    String recoveryError;
    // The recovery error goes into its own string so that notSaved can restore the name and report
    // it.
    if (!recoverInterruptedSave(newFolder, newMapName, mapPath, &recoveryError)) return notSaved(recoveryError);

    // Only a save to the very files the record describes may skip any.
    if (!m_savedFiles.isFor(mapPath.c_str())) m_savedFiles.forget();

    // Every file below is staged under this transaction, whose record is named after the map path.
    FileTransaction files(journalPath(mapPath));
    // The layer tiles and the heightmap are compressed on every core, one
    // file per task; the map file itself is a few lines.
    std::vector<FileWrite> writes;
    // Layer tiles are planned first and the heightmap is appended last. Fingerprints later returns
    // prints in the same order, so writes[i] matches prints[i].
    layers().planSaveForMap(base.c_str(), &files, writes);
    const Heightfield& field = *m_heightfield;
    // 64-bit arithmetic, 2 bytes per sample: a 1025-sample side gives 2 101 250.
    const uint64_t samples = static_cast<uint64_t>(field.size()) * static_cast<uint64_t>(field.size());
    writes.push_back({std::string(base.c_str()) + ".png",
                      [&field](const std::string& path) { return WriteHeightmapPicture16(field, path.c_str()); },
                      2 * samples, [&field] { return HeightmapPicture16Fingerprint(field); }});
    m_fileTimes.mark("prepare");

    // A picture whose content and file are those of the last save stays as
    // it is: not staged, not in the commit record, not renamed. After a
    // brush stroke that is all but the few tiles it touched.
    const std::vector<uint64_t> prints = Fingerprints(writes, m_fileThreads);
    std::vector<FileWrite> changed;
    std::vector<SavedFiles::Entry> kept;
    std::vector<std::pair<std::string, uint64_t>> written;
    for (size_t i = 0; i < writes.size(); ++i) {
        // A write is skipped only when the record returns an entry for this target and
        // fingerprint. That entry is carried into the new record unchanged.
        if (const SavedFiles::Entry* same = m_savedFiles.unchanged(writes[i].target, prints[i])) {
            kept.push_back(*same);
            continue;
        }
        written.emplace_back(writes[i].target, prints[i]);
        // Moving is safe here because writes is not read again after this loop.
        changed.push_back(std::move(writes[i]));
    }
    m_saveCounts = {static_cast<int>(changed.size()), static_cast<int>(kept.size())};
    m_fileTimes.mark("fingerprints");
    m_fileTimes.remark(String()
                           .format("pictures kept %d of %d", m_saveCounts.picturesKept,
                                   m_saveCounts.picturesKept + m_saveCounts.picturesWritten)
                           .c_str());

    FileWriteTimes pictureTimes;
    // Pictures move the bar from 0 to 85 percent; the map file and the commit follow.
    WriteFiles(
        changed, &files, m_fileThreads, [](double done) { ProgressBar_Set(85.0f * static_cast<float>(done)); },
        &pictureTimes);
    m_fileTimes.mark("pictures");
    m_fileTimes.note("pictures: last flushes", pictureTimes.flushWaitMs);

    std::string stagedMap = files.stage(mapPath.c_str());
    {
        // errno is cleared so that a failure which sets none passes 0 rather than a stale code.
        errno = 0;
        FilePtr out(std::fopen(stagedMap.c_str(), "wb"));
        bool written = false;
        if (out) {
            m_settings.writeAll(out.get());
            // The flush and ferror checks catch buffered writes that failed. release hands the
            // stream to fclose directly, so its result is counted and FilePtr does not close it a
            // second time.
            written = std::fflush(out.get()) == 0 && !std::ferror(out.get());
            written = (std::fclose(out.release()) == 0) && written;
        }
        // A failed map file is reported to the transaction, and the commit result below decides
        // whether the save failed.
        if (!written) files.fail(mapPath.c_str(), errno);
    }
    m_fileTimes.mark("map file");

    const bool committed = files.commit();
    m_fileTimes.mark("commit");
    m_fileTimes.note("commit: flushing", files.flushMs());
    m_fileTimes.note("commit: renaming", files.placeMs());
    double longest = 0.0;
    for (double ms : pictureTimes.ms)
        longest = std::max(longest, ms);
    m_fileTimes.note("longest picture", longest);
    if (!committed) {
        const std::string& reason = files.failedReason();
        return notSaved(String().format("Could not write %s%s%s; the map was not saved.", files.failedTarget().c_str(),
                                        reason.empty() ? "" : ": ", reason.c_str()));
    }
    // The record changes only after a successful commit, holding the kept entries and the
    // fingerprints just written.
    m_savedFiles.remember(mapPath.c_str(), std::move(kept), written);
    const std::string notes = layers().finishSave();
    if (!notes.empty()) ShowMessageBox("Map", notes.c_str(), MessageIcon::Warning);
    // Stale files are removed only after the commit has put the new files in place.
    layers().removeStaleFiles(base.c_str());
    // The folder and file name switch only on success, while the map name was already switched
    // before anything was written.
    m_folder = newFolder;
    m_fileName = fileName;
    changeToMapFolder();
    m_fileTimes.mark("finish");
    if (m_saveCounts.picturesKept > 0)
        SystemSetStatusText(String()
                                .format("Map Saved (%d of %d pictures unchanged)", m_saveCounts.picturesKept,
                                        m_saveCounts.picturesKept + m_saveCounts.picturesWritten)
                                .c_str());
    else
        SystemSetStatusText("Map Saved");
    return true;
}

void MapDocument::forgetSavedFiles()
{
    m_savedFiles.forget();
}

// The record is forgotten first because reloading replaces the layer contents on which kept
// pictures were based.
void MapDocument::ReloadTextures()
{
    MapMaterialTextures textures(*this);
    m_savedFiles.forget();
    m_layers->reloadForMap();
}

bool MapDocument::ReloadHeightmap(String* error)
{
    // False with error left untouched when there is no terrain to reload into.
    if (m_heightfield->empty()) return false;
    m_savedFiles.forget();
    changeToMapFolder();
    String picture = m_folder;
    picture.append(m_mapName.c_str());
    picture.append(".png");
    // Reads folder + map name + .png; for example, /maps/ and hills give /maps/hills.png.
    return m_heightfield->ImportHeightmap(picture.c_str(), error);
}

String MapDocument::resolvePath(const char* path) const
{
    return ResolvePath(path, m_folder.c_str(), ProgramFolder().c_str());
}

String MapDocument::relativePath(const char* path) const
{
    return RelativePath(path, m_folder.c_str(), ProgramFolder().c_str());
}

bool MapDocument::changeToMapFolder(const char* subFolder) const
{
    String target = AbsoluteFolder(m_folder.c_str(), ProgramFolder().c_str());
    if (subFolder && *subFolder) target.append(subFolder);
    // Returns whether chdir succeeded; the callers in this file ignore the result.
    return chdir(target.c_str()) == 0;
}

String MapDocument::infoText() const
{
    // The real folder: a user looks for the files there.
    String location = m_folder.empty() ? String("(not saved yet)") : m_folder;
    const TextureLayers& l = layers();
    int n = m_heightfield->size();
    return String().format("MapName: %s.map\nLocation: %s   \nTerrain Size: %dx%d\nTexture Splits: %d\n\n"
                           "Colormap Size: %dx%d\nDetailmap Size: %dx%d\nLightmap Size: %dx%d",
                           m_mapName.c_str(), location.c_str(), n, n, m_heightfield->divisions, l.colorMapSize,
                           l.colorMapSize, l.detailMapSize, l.detailMapSize, l.lightMapSize, l.lightMapSize);
}

// The frozen flag is cleared every frame and set again while the '0' toggle is on, returning
// before anything is rebuilt, so the last build stays.
void MapDocument::PrepareFrame(Camera& camera, const InputState& input, int lodSetting)
{
    TerrainLod& lod = m_heightfield->lod();
    lod.flags &= ~TerrainLod::kFlagFrozen;
    if (input.keyToggle['0']) {
        lod.flags |= TerrainLod::kFlagFrozen;
        return;
    }
    // The LOD distance changes only for a positive setting that differs from the current one, so 0
    // keeps it.
    if (lodSetting > 0 && lod.lodSetting() != lodSetting) lod.SetLodDistance(lodSetting);
    // The frustum corners are saved before the visible area is rebuilt, so a later frozen frame
    // still holds the snapshot taken with its build.
    camera.frustum.SaveCorners();
    lod.UpdateVisibleArea(LodViewOf(camera));
}
