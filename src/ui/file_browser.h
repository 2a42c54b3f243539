// The state behind the open and save file dialogs: the filters, the folder
// being shown, its entries, the selection and the name typed or picked.
//
// A filter is a description and a pattern ("Map Files (*.map)" and
// "*.map"); patterns are separated by ';' and match names without regard
// to case. The dialog offers its own filter and "All Files (*)"; a save
// dialog adds the default extension of its own filter to a typed name that
// has none.
//
// The rules are those of desktop file dialogs: a single click selects, a
// double click (or Enter) opens a folder or accepts a file; arrows, Home
// and End move the selection, Backspace goes to the parent folder; a typed
// name or path (absolute, relative, or starting with "~/") is taken as it
// stands, and a typed folder opens.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct FileFilter {
    std::string description;
    std::vector<std::string> patterns; // "*.map", "*.tga" ...
    // The three characters after the first '.' of the description ("PNG
    // image (.png)" gives "png"), unless the caller sets another.
    std::string defaultExtension;
};

FileFilter MakeFileFilter(const char* description, const char* pattern);
bool MatchesFilter(const FileFilter& filter, const std::string& fileName);
// name with "." + extension appended when its file part has no extension.
std::string WithDefaultExtension(const std::string& name, const std::string& extension);

struct BrowserEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0; // bytes, files only
    std::time_t modified = 0;
};

class FileBrowser {
public:
    FileBrowser(FileFilter filter, const std::string& startFolder, bool saving);

    // Lists the folder: ".." first, then folders, then matching files,
    // each group sorted by name (hidden names left out). An unreadable
    // folder lists only "..". The selection is cleared.
    void openFolder(const std::string& folder);
    const std::string& folder() const { return m_folder; }
    const std::vector<BrowserEntry>& entries() const { return m_entries; }
    bool saving() const { return m_saving; }

    // The filter choices: the dialog's own filter, then "All Files (*)".
    const std::vector<FileFilter>& filters() const { return m_filters; }
    int filterIndex() const { return m_filterIndex; }
    void chooseFilter(int index);

    // A single click or an arrow key: the entry becomes the selection; a
    // file's name fills the name field. Out-of-range indexes are clamped.
    void select(int index);
    int selected() const { return m_selected; }
    // Moves the selection by delta (the first entry when none is selected).
    void moveSelection(int delta);
    void selectFirst() { select(0); }
    void selectLast() { select(static_cast<int>(m_entries.size()) - 1); }
    void openParent();

    // A double click or Enter on an entry: a folder opens (""), a file is
    // accepted as accept() would.
    std::string activate(int index);

    std::string name; // the name field
    // Why the last accept() returned nothing ("" when it did not fail).
    std::string problem;

    // The path the dialog returns for the current name: relative names are
    // taken inside the folder, "~/" is the home folder, a save dialog adds
    // the default extension. An open dialog takes the file with the
    // default extension when the name as typed does not exist, and returns
    // nothing (with a problem) for a file that does not exist. Empty when
    // no name is given or when the name is a folder (which is then opened).
    std::string accept();

private:
    void relist();

    std::vector<FileFilter> m_filters;
    int m_filterIndex = 0;
    std::string m_folder;
    bool m_saving;
    std::vector<BrowserEntry> m_entries;
    int m_selected = -1;
};
