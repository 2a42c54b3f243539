/*
 * Lists, sizes and matches the files a map is made of on disk. ExistingMapFiles builds every
 * candidate name from the map's stem and keeps those that are regular files now. MapOwningFile
 * works the other way: from a picture name it looks for the ".map" in the same folder that would
 * own it. TotalFileSize and FormatFileSize turn a list of paths into a readable total.
 */
#include "map/map_files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Layer suffixes, longest first so "_dd" is not taken for "_d".
const char* const kLayerSuffixes[] = {"_dd", "_c", "_d", "_l"};
// Tiles per layer at most: two divisions give 4 x 4.
constexpr int kMaxTiles = 16;

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    return fs::is_regular_file(path, error);
}

bool endsWithPng(const std::string& name)
{
    // The last four characters are compared case-insensitively, so "a.PNG" counts; a name shorter
    // than four characters cannot hold the extension.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// "name_c12" -> "name" when the suffix and digits fit; "" otherwise.
std::string stemOfLayerTile(const std::string& base)
{
    // Trailing digits are dropped first, then one suffix is tried at the new end. Requiring end to
    // exceed the suffix length keeps the stem non-empty, so "_c3" alone gives "".
    size_t end = base.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(base[end - 1])))
        --end;
    for (const char* suffix : kLayerSuffixes) {
        const std::string s(suffix);
        if (end > s.size() && base.compare(end - s.size(), s.size(), s) == 0) return base.substr(0, end - s.size());
    }
    return std::string();
}

} // namespace

std::vector<std::string> ExistingMapFiles(const std::string& mapPath)
{
    std::vector<std::string> files;
    fs::path map(mapPath);
    fs::path folder = map.parent_path();
    const std::string stem = map.stem().string();
    auto add = [&](const std::string& name) {
        fs::path candidate = folder / name;
        if (isRegularFile(candidate)) files.push_back(candidate.string());
    };
    // Candidates come in a fixed order: the map file, the heightmap, then for each suffix the
    // untiled picture followed by tiles 0 to 15, 70 names in all.
    add(map.filename().string());
    add(stem + ".png");
    for (const char* suffix : kLayerSuffixes) {
        add(stem + suffix + ".png");
        for (int tile = 0; tile < kMaxTiles; ++tile)
            add(stem + suffix + std::to_string(tile) + ".png");
    }
    return files;
}

std::string MapOwningFile(const std::string& path)
{
    fs::path target(path);
    const std::string name = target.filename().string();
    if (!endsWithPng(name)) return std::string();
    const std::string base = name.substr(0, name.size() - 4);
    // The whole name is tried first, so "m.png" finds "m.map". Then "m_dd4" is cut to "m". An
    // empty stem is skipped.
    for (const std::string& stem : {base, stemOfLayerTile(base)}) {
        if (stem.empty()) continue;
        fs::path map = target.parent_path() / (stem + ".map");
        if (isRegularFile(map)) return map.string();
    }
    return std::string();
}

std::uint64_t TotalFileSize(const std::vector<std::string>& paths)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        std::error_code error;
        const auto size = fs::file_size(path, error);
        // Paths that are missing, or whose size cannot be read, add nothing.
        if (!error) total += size;
    }
    return total;
}

std::string FormatFileSize(std::uint64_t bytes)
{
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return text;
    }
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    // The value is divided by 1024 until it is below 1024 or the unit is TB: 1536 bytes gives 1.5
    // KB, and 1048576 gives 1.0 MB.
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
