// The desktop's opener is looked up on the PATH; without it, opening a
// page says so instead of reporting a success that never happens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_info.h"

namespace fs = std::filesystem;

namespace {

class PathGuard {
public:
    PathGuard() : m_saved(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~PathGuard() { setenv("PATH", m_saved.c_str(), 1); }

private:
    std::string m_saved;
};

TEST(DesktopOpener, FoundOnThePathOrReportedMissing)
{
    PathGuard guard;
    const fs::path folder = fs::temp_directory_path() / ("glebora_opener_" + std::to_string(::getpid()));
    fs::create_directories(folder / "with");
    fs::create_directories(folder / "without");
    const fs::path opener = folder / "with" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nexit 0\n";

    setenv("PATH", (folder / "without").c_str(), 1);
    EXPECT_FALSE(DesktopOpenerAvailable());
    EXPECT_EQ(OpenLocalFile("/nowhere/Manual.html"), OpenResult::NoOpener);

    // Present but not executable does not count.
    setenv("PATH", ((folder / "without").string() + ":" + (folder / "with").string()).c_str(), 1);
    EXPECT_FALSE(DesktopOpenerAvailable());
    chmod(opener.c_str(), 0755);
    EXPECT_TRUE(DesktopOpenerAvailable());

    EXPECT_EQ(OpenLocalFile(""), OpenResult::Failed);
    fs::remove_all(folder);
}

} // namespace
