#include "props/saved_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "../file_test_support.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SavedFilesTest : public ::testing::Test {
protected:
    file_test::ScratchFolder scratch{"glebora-saved-files"};
    const fs::path& folder = scratch.path;
};

} // namespace

// A file is the remembered one only while nobody has touched it, in any way,
// and only for the same target and fingerprint. The disturbances come right
// after the record, within the clock tick of the save, where times alone
// could not tell them apart.
TEST_F(SavedFilesTest, OnlyTheUntouchedFileWithItsFingerprintIsUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> disturb;
        uint64_t askedFingerprint;
        bool unchanged;
    };
    const Case cases[] = {
        {"untouched", [](const fs::path&) {}, 42, true},
        {"other fingerprint", [](const fs::path&) {}, 43, false},
        {"no fingerprint", [](const fs::path&) {}, 0, false},
        {"same size, new bytes", [](const fs::path& p) { writeFile(p, "PICTURE-2"); }, 42, false},
        {"same bytes written again", [](const fs::path& p) { writeFile(p, "picture-1"); }, 42, false},
        {"touched", [](const fs::path& p) { utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }, 42, false},
        {"permissions changed", [](const fs::path& p) { chmod(p.c_str(), 0600); }, 42, false},
        {"replaced by rename",
         [](const fs::path& p) {
             writeFile(p.string() + ".new", "picture-1");
             std::rename((p.string() + ".new").c_str(), p.c_str());
         },
         42, false},
        {"deleted", [](const fs::path& p) { fs::remove(p); }, 42, false},
        {"a folder in its place",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         42, false},
    };
    for (const Case& c : cases) {
        const fs::path target = folder / "m_c0.png";
        fs::remove_all(target);
        writeFile(target, "picture-1");
        SavedFiles record;
        record.remember((folder / "m.map").string(), {}, {{target.string(), 42}});
        ASSERT_TRUE(record.isFor((folder / "m.map").string()));
        ASSERT_EQ(record.entries().size(), 1u);
        c.disturb(target);
        EXPECT_EQ(record.unchanged(target.string(), c.askedFingerprint) != nullptr, c.unchanged) << c.name;
        EXPECT_EQ(record.unchanged((folder / "m_c1.png").string(), 42), nullptr) << c.name;
    }
}

// Kept entries stay as they were checked; written ones are read from disk;
// a written file that is gone is not remembered; forget empties it all.
TEST_F(SavedFilesTest, RememberKeepsCheckedEntriesAndReadsWrittenOnes)
{
    const fs::path kept = folder / "m_c0.png";
    const fs::path written = folder / "m_c1.png";
    writeFile(kept, "kept");
    writeFile(written, "written");
    FileIdentity keptIdentity;
    ASSERT_TRUE(FileIdentity::Of(kept.string(), keptIdentity));
    const std::string mapPath = (folder / "m.map").string();
    SavedFiles record;
    record.remember(mapPath, {{kept.string(), 7, keptIdentity}},
                    {{written.string(), 8}, {(folder / "missing.png").string(), 9}});
    ASSERT_EQ(record.entries().size(), 2u);
    EXPECT_NE(record.unchanged(kept.string(), 7), nullptr);
    EXPECT_NE(record.unchanged(written.string(), 8), nullptr);
    EXPECT_EQ(record.unchanged((folder / "missing.png").string(), 9), nullptr);
    EXPECT_FALSE(record.isFor((folder / "other.map").string()));
    record.forget();
    EXPECT_FALSE(record.isFor(mapPath));
    EXPECT_EQ(record.unchanged(kept.string(), 7), nullptr);
}
