// Saving a map again writes only the pictures whose content changed; the
// files on disk are always those a full save writes.
#include "map/map_document.h"

#include "shared/grid_rect.h"
#include "shared/program_folder.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../file_test_support.h"

namespace fs = std::filesystem;

namespace {

struct FileState {
    ino_t inode = 0;
    std::string bytes;
};

// Every file of a folder by name, the lock file aside.
std::map<std::string, FileState> folderState(const fs::path& folder)
{
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
        struct stat info;
        if (stat(entry.path().c_str(), &info) != 0) continue;
        files[name] = {info.st_ino, file_test::ReadFile(entry.path())};
    }
    return files;
}

// The files whose inode changed between two states: those a save renamed
// into place.
std::set<std::string> replaced(const std::map<std::string, FileState>& before,
                               const std::map<std::string, FileState>& after)
{
    std::set<std::string> names;
    for (const auto& [name, state] : after) {
        auto old = before.find(name);
        if (old == before.end() || old->second.inode != state.inode) names.insert(name);
    }
    return names;
}

void expectSameBytes(const std::map<std::string, FileState>& files, const std::map<std::string, FileState>& expected,
                     const std::string& what)
{
    ASSERT_EQ(files.size(), expected.size()) << what;
    for (const auto& [name, state] : expected) {
        auto found = files.find(name);
        ASSERT_NE(found, files.end()) << what << ": " << name;
        EXPECT_TRUE(found->second.bytes == state.bytes) << what << ": " << name << " differs from a full save";
    }
}

// A pixel in the middle of a tile, away from the borders it shares.
void changeTilePixel(TextureLayer& layer, int index)
{
    const int middle = layer.tileSize() / 2;
    uint8_t* pixel =
        layer.tile(index) + (static_cast<size_t>(middle) * layer.tileSize() + middle) * layer.bytesPerPixel();
    pixel[0] = static_cast<uint8_t>(pixel[0] ^ 0x5A);
    layer.uploadTile(index);
}

bool isRename(uint64_t number)
{
#ifdef SYS_rename
    if (number == SYS_rename) return true;
#endif
    return number == SYS_renameat || number == SYS_renameat2;
}

// Runs save in a child process and kills it as it enters its killAt-th
// rename (0: never), as a power cut or a kill -9 would; the renames of a
// commit are made on the saving thread, the one traced. Returns how many
// renames the child began, or -1 when this system does not let a process
// trace its child.
int saveKilledAtRename(const std::function<bool()>& save, int killAt)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
        raise(SIGSTOP);
        _exit(save() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int renames = 0;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal))) != 0) break;
        signal = 0;
        if (waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 2 ? -1 : renames;
        if (WIFSIGNALED(status)) return renames;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !isRename(info.entry.nr)) continue;
        if (++renames == killAt) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return renames;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return renames;
}

// The lines of a commit record between its header and its end: the
// targets it renames.
std::set<std::string> recordTargets(const fs::path& record)
{
    std::set<std::string> targets;
    std::istringstream lines(file_test::ReadFile(record));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) targets.insert(fs::path(line.substr(tab + 1)).filename().string());
    }
    return targets;
}

class MapResaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "program");
        fs::create_directories(root / "maps");
        SetProgramFolder((root / "program").c_str());
        // Four tiles per layer, rough heights and noisy layers, so every
        // picture has content of its own.
        NewMapParameters params;
        params.size = 65;
        params.divisions = 1;
        params.colorMapSize = params.detailMapSize = params.lightMapSize = 128;
        ASSERT_TRUE(document.NewMap(params));
        std::mt19937 random(65);
        Heightfield& field = document.heightfield();
        for (int z = 0; z < field.size(); ++z)
            for (int x = 0; x < field.size(); ++x)
                field.setHeight(x, z, static_cast<float>(random() % 4000) / 100.0f);
        TextureLayers& layers = document.layers();
        for (TextureLayer* layer : {static_cast<TextureLayer*>(&layers.colourMap), &layers.detailMask1}) {
            for (int index = 0; index < layer->tileCount(); ++index) {
                for (size_t i = 0; i < layer->tileBytes(); ++i)
                    layer->tile(index)[i] = static_cast<uint8_t>(random());
                layer->uploadTile(index);
            }
        }
        layers.lightmap.GenerateAll(true);
        fs::create_directories(root / "maps" / "work");
    }
    void TearDown() override
    {
        SetProgramFolder(nullptr);
        // Out of the folder before it is removed.
        fs::current_path(fs::temp_directory_path());
    }

    std::string workMap() const { return (root / "maps" / "work" / "m.map").string(); }

    // What a full save of the document as it is now writes, from a document
    // that never saved into that folder.
    std::map<std::string, FileState> fullSave(const std::string& folderName)
    {
        const fs::path folder = root / "maps" / folderName;
        fs::create_directories(folder);
        EXPECT_TRUE(document.Save((folder / "m.map").c_str()));
        EXPECT_EQ(document.lastSaveCounts().picturesKept, 0) << folderName;
        return folderState(folder);
    }

    file_test::ScratchFolder scratch{"glebora-resave"};
    const fs::path& root = scratch.path;
    LightAndFog lightAndFog;
    WaterSettings water;
    MapDocument document{lightAndFog, &water};
};

} // namespace

// After each edit the save renames exactly the pictures it names (and the
// map file, always), leaves every other file as it was, same inode and
// same bytes, and the folder then holds what a full save writes.
TEST_F(MapResaveTest, AResaveWritesExactlyThePicturesAnEditChanged)
{
    struct Case {
        const char* name;
        std::function<void(MapDocument&)> edit;
        std::set<std::string> rewritten;
    };
    const Case cases[] = {
        {"no change", [](MapDocument&) {}, {}},
        {"colour in one tile", [](MapDocument& d) { changeTilePixel(d.layers().colourMap, 3); }, {"m_c3.png"}},
        {"detail weights in one tile",
         [](MapDocument& d) { changeTilePixel(d.layers().detailMask1, 0); },
         {"m_d0.png"}},
        {"a height patch", [](MapDocument& d) { d.heightfield().setHeight(10, 12, 33.25f); }, {"m.png"}},
        {"heights and colour",
         [](MapDocument& d) {
             d.heightfield().setHeight(50, 50, 1.5f);
             changeTilePixel(d.layers().colourMap, 1);
         },
         {"m.png", "m_c1.png"}},
        {"the height scale", [](MapDocument& d) { d.heightfield().heightScale *= 2.0f; }, {"m.png"}},
        {"the light turned and the lightmap made again",
         [this](MapDocument& d) {
             lightAndFog.lightDirection[0] = -lightAndFog.lightDirection[0];
             lightAndFog.lightDirection[2] = -lightAndFog.lightDirection[2] + 0.3f;
             d.layers().lightmap.GenerateAll(true);
         },
         {"m_l0.png", "m_l1.png", "m_l2.png", "m_l3.png"}},
    };
    ASSERT_TRUE(document.Save(workMap().c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesWritten, 13);
    EXPECT_EQ(document.lastSaveCounts().picturesKept, 0);
    const fs::path work = root / "maps" / "work";
    for (const Case& c : cases) {
        const std::map<std::string, FileState> before = folderState(work);
        c.edit(document);
        ASSERT_TRUE(document.Save(workMap().c_str())) << c.name;
        const std::map<std::string, FileState> after = folderState(work);
        std::set<std::string> expected = c.rewritten;
        expected.insert("m.map");
        EXPECT_EQ(replaced(before, after), expected) << c.name;
        EXPECT_EQ(document.lastSaveCounts().picturesWritten, static_cast<int>(c.rewritten.size())) << c.name;
        EXPECT_EQ(document.lastSaveCounts().picturesKept, 13 - static_cast<int>(c.rewritten.size())) << c.name;
        for (const auto& [name, state] : after) {
            if (expected.count(name)) continue;
            EXPECT_TRUE(state.bytes == before.at(name).bytes) << c.name << ": " << name;
        }
        expectSameBytes(after, fullSave(std::string("full-") + std::to_string(&c - cases)), c.name);
        // The full save went elsewhere: saving here again starts afresh.
        ASSERT_TRUE(document.Save(workMap().c_str())) << c.name;
        EXPECT_EQ(document.lastSaveCounts().picturesKept, 0) << c.name;
        EXPECT_EQ(replaced(after, folderState(work)).size(), 14u) << c.name;
    }
}

// A picture that someone else changed, replaced or deleted since the save is
// written again, whatever its content; the others stay.
TEST_F(MapResaveTest, PicturesChangedOnDiskBetweenSavesAreRewritten)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> disturb;
    };
    const Case cases[] = {
        {"touched", [](const fs::path& p) { utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }},
        {"its own bytes written again",
         [](const fs::path& p) {
             const std::string bytes = file_test::ReadFile(p);
             std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"another picture copied over it",
         [](const fs::path& p) {
             fs::copy_file(p.parent_path() / "m_c0.png", p, fs::copy_options::overwrite_existing);
         }},
        {"replaced by a renamed copy",
         [](const fs::path& p) {
             fs::copy_file(p, p.string() + ".copy");
             fs::rename(p.string() + ".copy", p);
         }},
        {"deleted", [](const fs::path& p) { fs::remove(p); }},
    };
    ASSERT_TRUE(document.Save(workMap().c_str()));
    const std::map<std::string, FileState> full = folderState(root / "maps" / "work");
    const fs::path work = root / "maps" / "work";
    for (const Case& c : cases) {
        const std::map<std::string, FileState> before = folderState(work);
        c.disturb(work / "m_c2.png");
        const std::map<std::string, FileState> disturbed = folderState(work);
        ASSERT_TRUE(document.Save(workMap().c_str())) << c.name;
        const std::map<std::string, FileState> after = folderState(work);
        EXPECT_EQ(replaced(disturbed, after), (std::set<std::string>{"m.map", "m_c2.png"})) << c.name;
        EXPECT_EQ(document.lastSaveCounts().picturesWritten, 1) << c.name;
        expectSameBytes(after, full, c.name);
        (void)before;
    }
}

// Save As writes everything under the new name; the record then follows the
// new files, and the old map's files are never taken for them.
TEST_F(MapResaveTest, SaveAsWritesEverythingAndOnlyTheNewMapIsRemembered)
{
    ASSERT_TRUE(document.Save(workMap().c_str()));
    const std::string other = (root / "maps" / "work" / "other.map").string();
    ASSERT_TRUE(document.Save(other.c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesWritten, 13);
    EXPECT_EQ(document.lastSaveCounts().picturesKept, 0);
    ASSERT_TRUE(document.Save(other.c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesKept, 13);
    ASSERT_TRUE(document.Save(workMap().c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesKept, 0);

    // New and Load start afresh too.
    MapDocument loaded(lightAndFog, &water);
    ASSERT_TRUE(loaded.Load(workMap().c_str()));
    ASSERT_TRUE(loaded.Save(workMap().c_str()));
    EXPECT_EQ(loaded.lastSaveCounts().picturesKept, 0);
    ASSERT_TRUE(loaded.Load(workMap().c_str()));
    ASSERT_TRUE(loaded.Save(workMap().c_str()));
    EXPECT_EQ(loaded.lastSaveCounts().picturesKept, 0);
    ASSERT_TRUE(loaded.Save(workMap().c_str()));
    EXPECT_EQ(loaded.lastSaveCounts().picturesKept, 13);
    loaded.forgetSavedFiles();
    ASSERT_TRUE(loaded.Save(workMap().c_str()));
    EXPECT_EQ(loaded.lastSaveCounts().picturesKept, 0);
}

// Undo back to the state on disk before the last save: the pictures of
// that save hold the undone edit, so they are written again, and the map
// is the first save's, byte for byte.
TEST_F(MapResaveTest, UndoBackToAnEarlierSaveWritesTheUndoneTilesAgain)
{
    const fs::path work = root / "maps" / "work";
    ASSERT_TRUE(document.Save(workMap().c_str()));
    const std::map<std::string, FileState> first = folderState(work);
    TextureLayer& colour = document.layers().colourMap;
    const GridRect rect{0, 0, 64, 64};
    const std::vector<uint8_t> copy = colour.snapshot(rect);
    for (int index = 0; index < colour.tileCount(); ++index)
        changeTilePixel(colour, index);
    ASSERT_TRUE(document.Save(workMap().c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesWritten, 4);
    ASSERT_TRUE(colour.restore(rect, copy));
    ASSERT_TRUE(document.Save(workMap().c_str()));
    EXPECT_EQ(document.lastSaveCounts().picturesWritten, 4);
    expectSameBytes(folderState(work), first, "after the undo");
}

// A resave killed at each of its renames leaves, once the next load has
// recovered, either the map as the last save left it or the map with the
// edit, never a mix, and nothing behind. Its commit record names only the
// files it staged: the kept pictures are part of both versions.
TEST_F(MapResaveTest, AResaveKilledAtEachRenameLeavesTheOldOrTheNewMap)
{
    const fs::path work = root / "maps" / "work";
    const float height = document.heightfield().height(40, 8);
    // A stroke over one colour tile and a few heights, and its undo.
    auto edit = [this, height](bool on) {
        changeTilePixel(document.layers().colourMap, 2);
        document.heightfield().setHeight(40, 8, on ? height + 3.0f : height);
    };
    edit(true);
    const std::map<std::string, FileState> edited = fullSave("edited");
    edit(false);
    const std::map<std::string, FileState> old = fullSave("old");
    const std::set<std::string> staged{"m.map", "m.png", "m_c2.png"};

    auto resave = [&] { return document.Save(workMap().c_str()); };
    int renames = 0;
    for (int killAt = 0; killAt == 0 || killAt <= renames; ++killAt) {
        SCOPED_TRACE("killed at rename " + std::to_string(killAt));
        // The work folder as the last save left it, and the record with it.
        ASSERT_TRUE(document.Save(workMap().c_str()));
        expectSameBytes(folderState(work), old, "before");
        edit(true);
        const int began = saveKilledAtRename(resave, killAt);
        edit(false);
        if (began < 0) GTEST_SKIP() << "this system does not let a test trace its child";
        if (killAt == 0) {
            // The whole resave: its renames are the record's and one per
            // staged file.
            renames = began;
            ASSERT_EQ(renames, 1 + static_cast<int>(staged.size()));
            expectSameBytes(folderState(work), edited, "completed");
            continue;
        }
        ASSERT_EQ(began, killAt);
        if (killAt > 1) {
            ASSERT_TRUE(fs::exists(work / "m.map.commit"));
            EXPECT_EQ(recordTargets(work / "m.map.commit"), staged);
        }
        MapDocument check(lightAndFog, &water);
        String error;
        ASSERT_TRUE(check.Load(workMap().c_str(), &error)) << error.c_str();
        const std::map<std::string, FileState> now = folderState(work);
        // Before the record was in place the old map stays; after it, the new.
        expectSameBytes(now, killAt == 1 ? old : edited, "recovered");
        for (const auto& entry : now)
            EXPECT_TRUE(entry.first.find("saving") == std::string::npos &&
                        entry.first.find(".commit") == std::string::npos)
                << entry.first << " left behind";
    }
}
