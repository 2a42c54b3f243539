/*
 * Backs a file dialog: FileBrowser lists one folder's subfolders and the files matching the chosen
 * filter, keeps a selection and a typed name, and turns the name into a full path on accept.
 * openFolder normalises a path and calls relist, which rebuilds the list as '..', then folders,
 * then files, and clears the selection. MakeFileFilter splits a ';' pattern list into lowercase
 * patterns that MatchesFilter tests with '*' and '?'; the first filter's default extension
 * completes names on accept. Failures come back as an empty string, with a message in problem
 * where accept explains one.
 */
#include "ui/file_browser.h"

#include "map/map_paths.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Goes through unsigned char so bytes above 127 never reach tolower as negative values.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// '*' matches any run of characters, '?' one character.
bool wildcardMatch(const char* pattern, const char* text)
{
    // '*' first tries matching nothing, then consumes one text character and tries again; '*.map'
    // against 'a.map' consumes 'a' and then matches '.map'.
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return wildcardMatch(pattern + 1, text) || (*text && wildcardMatch(pattern, text + 1));
    if (*text == '\0') return false;
    return (*pattern == '?' || *pattern == *text) && wildcardMatch(pattern + 1, text + 1);
}

std::time_t modifiedTime(const fs::directory_entry& entry)
{
    // Shifts the file clock's value by the difference between the two clocks' present times to get
    // a system time; an unreadable time gives 0.
    std::error_code error;
    const auto written = entry.last_write_time(error);
    if (error) return 0;
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::system_clock::to_time_t(system);
}

// "~/maps" is inside the home folder.
std::string expandHome(const std::string& typed)
{
    // Only '~' alone or a leading '~/' expand; other forms, and an unset or empty HOME, leave the
    // text as typed.
    if (typed != "~" && typed.rfind("~/", 0) != 0) return typed;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return typed;
    return std::string(home) + typed.substr(1);
}

} // namespace

FileFilter MakeFileFilter(const char* description, const char* pattern)
{
    FileFilter filter;
    filter.description = description ? description : "";
    std::string all = pattern ? pattern : "";
    size_t start = 0;
    // start <= size lets an empty final piece after a trailing ';' be read and dropped; only
    // leading spaces are trimmed. '*.map; *.TER' gives '*.map' and '*.ter'.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string one = all.substr(start, end - start);
        while (!one.empty() && std::isspace(static_cast<unsigned char>(one.front())))
            one.erase(0, 1);
        if (!one.empty()) filter.patterns.push_back(lower(one));
        start = end + 1;
    }
    // The default extension is the three characters after the description's first dot: 'Maps
    // (*.map)' gives 'map'.
    size_t dot = filter.description.find('.');
    if (dot != std::string::npos) filter.defaultExtension = filter.description.substr(dot + 1, 3);
    return filter;
}

bool MatchesFilter(const FileFilter& filter, const std::string& fileName)
{
    // No patterns, as in the All Files filter, matches everything; the name is lowercased to meet
    // the already lowercase patterns.
    if (filter.patterns.empty()) return true;
    std::string name = lower(fileName);
    for (const std::string& pattern : filter.patterns)
        if (wildcardMatch(pattern.c_str(), name.c_str())) return true;
    return false;
}

std::string WithDefaultExtension(const std::string& name, const std::string& extension)
{
    // An extension is added only to a non-empty name in which FileExtension finds none.
    if (extension.empty() || name.empty() || FileExtension(name.c_str())) return name;
    return name + "." + extension;
}

FileBrowser::FileBrowser(FileFilter filter, const std::string& startFolder, bool saving) : m_saving(saving)
{
    // The caller's filter stays at index 0 because accept reads its default extension; All Files,
    // without patterns, follows. A missing or non-folder start falls back to the working
    // directory.
    m_filters.push_back(std::move(filter));
    FileFilter all;
    all.description = "All Files (*)";
    m_filters.push_back(all);
    std::error_code error;
    std::string folder = startFolder;
    if (folder.empty() || !fs::is_directory(folder, error)) folder = fs::current_path(error).string();
    openFolder(folder);
}

void FileBrowser::chooseFilter(int index)
{
    // Out-of-range or unchanged indices are ignored, so repeating a choice does not reset the
    // list.
    if (index < 0 || index >= static_cast<int>(m_filters.size()) || index == m_filterIndex) return;
    m_filterIndex = index;
    relist();
}

void FileBrowser::openFolder(const std::string& folder)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists; on error the text is used as
    // given.
    fs::path path = fs::weakly_canonical(fs::path(folder), error);
    if (error) path = fs::path(folder);
    std::string text = path.string();
    // "/a/b/" and "/a/b" are one folder; the root keeps its slash.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    m_folder = text;
    relist();
}

void FileBrowser::relist()
{
    m_entries.clear();
    m_selected = -1;
    std::vector<BrowserEntry> folders;
    std::vector<BrowserEntry> files;
    const FileFilter& filter = m_filters[static_cast<size_t>(m_filterIndex)];
    std::error_code error;
    fs::path path(m_folder);
    // A listing error ends the loop, keeping what was read; folders denied by permissions are
    // skipped.
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::string entryName = it->path().filename().string();
        // Names starting with '.' are not listed.
        if (entryName.empty() || entryName[0] == '.') continue;
        std::error_code typeError;
        BrowserEntry entry;
        entry.name = entryName;
        entry.modified = modifiedTime(*it);
        // Folders are listed whatever the filter; an entry whose type cannot be read falls to the
        // file branch and is filtered.
        if (it->is_directory(typeError)) {
            entry.folder = true;
            folders.push_back(entry);
        } else if (MatchesFilter(filter, entryName)) {
            std::error_code sizeError;
            const auto size = it->file_size(sizeError);
            entry.size = sizeError ? 0 : size;
            files.push_back(entry);
        }
    }
    // Case does not part names that belong together ("b" after "A").
    auto byName = [](const BrowserEntry& a, const BrowserEntry& b) {
        const std::string la = lower(a.name);
        const std::string lb = lower(b.name);
        // Names equal but for case are ordered by raw bytes, so 'Map' comes before 'map'.
        return la != lb ? la < lb : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // '..' is offered everywhere except at the root.
    if (path.has_parent_path() && path != path.root_path()) {
        BrowserEntry up;
        up.name = "..";
        up.folder = true;
        m_entries.push_back(up);
    }
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
}

void FileBrowser::select(int index)
{
    if (m_entries.empty()) {
        m_selected = -1;
        return;
    }
    // The index is clamped into range; selecting a file copies its name into name, selecting a
    // folder leaves the typed name.
    m_selected = std::clamp(index, 0, static_cast<int>(m_entries.size()) - 1);
    const BrowserEntry& entry = m_entries[static_cast<size_t>(m_selected)];
    if (!entry.folder) name = entry.name;
}

void FileBrowser::moveSelection(int delta)
{
    // With nothing selected any move starts at the first entry.
    select(m_selected < 0 ? 0 : m_selected + delta);
}

void FileBrowser::openParent()
{
    fs::path current(m_folder);
    // At the root there is no parent, so nothing changes.
    if (!current.has_parent_path() || current == current.root_path()) return;
    const std::string child = current.filename().string();
    openFolder(current.parent_path().string());
    // Coming back up, the folder just left is the selection.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].folder && m_entries[i].name == child) m_selected = static_cast<int>(i);
}

std::string FileBrowser::activate(int index)
{
    // An index out of range accepts the typed name; a folder is entered and gives an empty result;
    // a file becomes the name and is accepted.
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return accept();
    // The entry is copied because opening a folder rebuilds m_entries under it.
    const BrowserEntry entry = m_entries[static_cast<size_t>(index)];
    if (entry.folder) {
        if (entry.name == "..")
            openParent();
        else
            openFolder((fs::path(m_folder) / entry.name).string());
        return std::string();
    }
    name = entry.name;
    return accept();
}

std::string FileBrowser::accept()
{
    problem.clear();
    // An empty name gives an empty result with no message.
    if (name.empty()) return std::string();
    fs::path path(expandHome(name));
    // Relative names, after home expansion, are taken from the current folder.
    if (path.is_relative()) path = fs::path(m_folder) / path;
    std::error_code error;
    // A name that is a folder opens it and clears the name instead of returning a path.
    if (fs::is_directory(path, error)) {
        openFolder(path.string());
        name.clear();
        return std::string();
    }
    std::string result = path.lexically_normal().string();
    const std::string& extension = m_filters.front().defaultExtension;
    // Saving adds the default extension, and only the parent folder must exist, since the file
    // itself may be new.
    if (m_saving) {
        result = WithDefaultExtension(result, extension);
        if (!fs::is_directory(fs::path(result).parent_path(), error)) {
            problem = "The folder " + fs::path(result).parent_path().string() + " does not exist.";
            return std::string();
        }
        return result;
    }
    // A name typed without its extension opens the file that has it.
    if (fs::exists(path, error)) return result;
    std::string withExtension = WithDefaultExtension(result, extension);
    if (fs::exists(withExtension, error)) return withExtension;
    // Neither the name as given nor with the extension exists.
    problem = name + " was not found in " + m_folder + ".";
    return std::string();
}
