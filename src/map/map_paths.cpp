/*
 * Converts paths between the form a map file stores and the form the program opens, and decides
 * whether a map name can be saved in a folder. Reading turns a "[HOME]" prefix into the program
 * folder and joins relative paths to the map folder; writing strips the map folder or swaps the
 * program folder for "[HOME]". Folders are joined by plain concatenation, so callers pass folders
 * that end in a separator, as AbsoluteFolder returns. MapNameProblem uses the layer suffixes _c,
 * _d, _dd and _l to refuse names whose pictures would collide with another map's files.
 */
#include "map/map_paths.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kHome = "[HOME]";

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // An empty pattern would match at every position, so nothing is replaced.
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not found again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

bool startsWith(const char* text, const char* prefix)
{
    // An empty prefix counts as no match, so an empty folder never claims every path.
    return *prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

bool IsAbsolutePath(const char* path)
{
    if (!path || !*path) return false;
    if (path[0] == '/') return true;
    // Two leading backslashes mark a network path; a letter followed by a colon marks a drive, as
    // in "C:".
    if (path[0] == '\\' && path[1] == '\\') return true;
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

String ResolvePath(const char* path, const char* mapFolder, const char* programFolder)
{
    if (!path) return String();
    // This is checked before the absolute test. A null program folder makes "[HOME]" simply
    // vanish.
    if (startsWith(path, kHome)) {
        std::string text(path);
        replaceAll(text, kHome, programFolder ? programFolder : "");
        return String(text.c_str());
    }
    if (IsAbsolutePath(path)) return String(path);
    // The map folder is concatenated directly, so "maps/" and "tex.png" give "maps/tex.png"; a
    // null folder leaves the path relative.
    String resolved(mapFolder ? mapFolder : "");
    resolved.append(path);
    return resolved;
}

String RelativePath(const char* path, const char* mapFolder, const char* programFolder)
{
    if (!path) return String();
    std::string text(path);
    // The map folder is tested first, so a map folder inside the program folder yields plain
    // relative names rather than "[HOME]" ones.
    if (mapFolder && startsWith(path, mapFolder)) {
        replaceAll(text, mapFolder, "");
    } else if (programFolder && startsWith(path, programFolder)) {
        replaceAll(text, programFolder, kHome);
    }
    return String(text.c_str());
}

String MapNameFromFileName(const char* fileName)
{
    String name = String(fileName ? fileName : "").fileName();
    const char* dot = std::strrchr(name.c_str(), '.');
    // With no dot, or with a dot only at the start as in ".map", the whole name is kept.
    if (!dot || dot == name.c_str()) return name;
    String stem;
    stem.append(name.c_str(), static_cast<size_t>(dot - name.c_str()));
    return stem;
}

String AbsoluteFolder(const char* folder, const char* programFolder)
{
    String result;
    // For example, programFolder "/opt/app" and folder "maps" get a '/' inserted, giving
    // "/opt/app/maps/". With "/opt/app/" and "\maps", the folder's own separator is skipped so
    // only one remains.
    if (!IsAbsolutePath(folder)) {
        result = programFolder ? programFolder : "";
        bool leftHas = !result.empty() && isSeparator(result.c_str()[result.length() - 1]);
        bool rightHas = folder && isSeparator(folder[0]);
        if (!result.empty() && !leftHas && !rightHas) result.append("/");
        if (leftHas && rightHas) ++folder;
    }
    result.append(folder ? folder : "");
    // A trailing separator is added only when the result lacks one.
    if (result.empty() || !isSeparator(result.c_str()[result.length() - 1])) result.append("/");
    return result;
}

void SplitPath(const char* path, String& folder, String& fileName)
{
    String whole(path);
    folder = whole.folder();
    fileName = whole.fileName();
}

namespace {

bool fileExists(const std::string& path)
{
    struct stat info;
    // Any kind of entry counts, not only regular files, since stat also succeeds for folders.
    return stat(path.c_str(), &info) == 0;
}

const char* const kLayerSuffixes[] = {"_c", "_d", "_dd", "_l"};

// NAME without a layer suffix and tile number when it has one: "m_c3" -> "m".
std::string layerOwner(const std::string& name)
{
    // Digits come off first, so "m_c12" tests "m_c". A suffix match must leave at least one
    // character before it.
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    for (const char* suffix : kLayerSuffixes) {
        const size_t length = std::strlen(suffix);
        if (end > length && name.compare(end - length, length, suffix) == 0) return name.substr(0, end - length);
    }
    return {};
}

} // namespace

String MapNameProblem(const char* folder, const char* fileName)
{
    const std::string file = fileName ? fileName : "";
    const std::string name = MapNameFromFileName(file.c_str()).c_str();
    // The checks run in order and the first one that fails gives the message: extension, storable
    // name, then clashes in the folder.
    if (!HasExtension(file.c_str(), ".map"))
        return String().format("A map file name must end in \".map\"; \"%s\" does not.", file.c_str());
    if (name.empty() || name.find_first_of("\n\r\t\"") != std::string::npos)
        return String().format("The map name \"%s\" cannot be stored in a map file: use no line break, tab or "
                               "double quote.",
                               name.c_str());
    const std::string base = std::string(folder ? folder : "");
    // This map's pictures would be another map's files...
    const std::string owner = layerOwner(name);
    // folder is concatenated directly, so it must end with its separator. Here "m_c" is refused
    // when "m.map" exists.
    if (!owner.empty() && fileExists(base + owner + ".map"))
        return String().format("The map name \"%s\" cannot be used here: its heightmap %s.png is a layer picture of "
                               "the map %s.map in the same folder.",
                               name.c_str(), name.c_str(), owner.c_str());
    // ...or another map's heightmap is one of this map's layer pictures.
    for (const char* suffix : kLayerSuffixes) {
        // Tile -1 gives the untiled name, so for the name "m" this tests "m_c.map", "m_c0.map" up
        // to "m_l15.map".
        for (int tile = -1; tile < 16; ++tile) {
            const std::string other = name + suffix + (tile < 0 ? std::string() : std::to_string(tile));
            if (fileExists(base + other + ".map"))
                return String().format("The map name \"%s\" cannot be used here: its layer picture %s.png is the "
                                       "heightmap of the map %s.map in the same folder.",
                                       name.c_str(), other.c_str(), other.c_str());
        }
    }
    // An empty text means the name may be used.
    return String();
}
