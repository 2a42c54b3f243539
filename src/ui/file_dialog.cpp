/*
 * Draws the open and save dialogs with ImGui on top of a FileBrowser, which owns the folder, the
 * entries, the selection and the name; the view only turns clicks, keys and the name field into
 * calls on it. ShowOpenFileDialog and ShowSaveFileDialog build a browser, wrap it in a
 * FileDialogView and run it through RunModalLoop, which calls drawFrame once per frame until it
 * returns false. Each frame handles keys first, then draws the list, the name field, the filter
 * combo and the buttons. An accepted path is kept in m_accepted and closes the popup. The save
 * function reruns a fresh view over the same browser until the caller's check lets a path through
 * or the user cancels.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <imgui.h>

#include "map/map_files.h"
#include "platform/main_window.h"
#include "platform/modal_loop.h"
#include "shared/message_box.h"

namespace fs = std::filesystem;

namespace {

// Frames can be slow (a large map, a busy machine): the desktop's own
// timing of the two clicks counts too.
bool desktopDoubleClick(const ModalHost* modal)
{
    // The desktop flag counts only when ImGui also sees a left press in this frame, so it can mark
    // only the frame of the second click. A missing host or window gives false.
    const MainWindow* window = modal ? modal->window : nullptr;
    return window && window->doubleClickedThisFrame() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

// One open dialog: the browser plus what only the drawing needs.
class FileDialogView {
public:
    FileDialogView(const ModalHost* modal, const char* title, FileBrowser& browser)
        : m_modal(modal), m_title(title), m_browser(browser)
    {
        setNameBuffer(browser.name);
        // A save dialog's proposed name gets its stem selected the first time the field is filled
        // (see nameCallback).
        m_selectStem = browser.saving();
        // An open dialog starts in the list.
        m_selectionIsCurrent = !browser.saving();
    }

    // Runs the dialog until a path is accepted (true) or it is cancelled.
    bool run(std::string& path)
    {
        m_accepted.clear();
        m_opened = false;
        // shown is false when the modal loop could not show the dialog. A cancelled dialog leaves
        // m_accepted empty, so both cases return false.
        bool shown = RunModalLoop(m_modal, [&] { return drawFrame(); });
        path = m_accepted;
        return shown && !m_accepted.empty();
    }

private:
    void setNameBuffer(const std::string& text)
    {
        // Names of 1024 bytes or more are cut to fit, and the buffer always ends with a
        // terminating zero.
        std::snprintf(m_name, sizeof m_name, "%s", text.c_str());
        // ImGui keeps its own copy of a field that is being edited, so this flag makes
        // nameCallback push the new text into that copy.
        m_replaceActiveText = true;
    }

    // Tries the name; a folder opens, a file ends the dialog.
    bool acceptName()
    {
        m_browser.name = m_name;
        std::string path = m_browser.accept();
        // The name comes back from the browser because accept may change browser.name.
        setNameBuffer(m_browser.name);
        if (path.empty()) return false;
        m_accepted = path;
        return true;
    }

    bool activate(int index)
    {
        std::string path = m_browser.activate(index);
        setNameBuffer(m_browser.name);
        // Activation may open a folder and change the selection, so the list scrolls to keep the
        // selection visible.
        m_scrollToSelection = true;
        if (path.empty()) return false;
        m_accepted = path;
        return true;
    }

    // Reads a key for the dialog and hides it from the name field.
    static bool takeKey(ImGuiKey key, bool repeat = true)
    {
        const int index = ImGui::GetKeyIndex(key);
        if (!ImGui::IsKeyPressed(index, repeat)) return false;
        // A held duration of -1 makes later IsKeyPressed checks in this frame, including those of
        // the name field drawn afterwards, miss this press.
        ImGui::GetIO().KeysDownDuration[index] = -1.0f;
        return true;
    }

    // The keyboard: the name field always takes text; the arrows move the
    // list's selection; once the list was used last (a click, an arrow),
    // Home, End, Page Up/Down and Backspace act on the list too, and a
    // typed character starts a new name.
    bool handleKeys()
    {
        // Compared at the end to find out whether any key below moved the selection.
        const int before = m_browser.selected();
        const int page = 10;
        if (takeKey(ImGuiKey_DownArrow)) m_browser.moveSelection(1);
        if (takeKey(ImGuiKey_UpArrow)) m_browser.moveSelection(-1);
        if (m_selectionIsCurrent) {
            if (takeKey(ImGuiKey_PageDown)) m_browser.moveSelection(page);
            if (takeKey(ImGuiKey_PageUp)) m_browser.moveSelection(-page);
            if (takeKey(ImGuiKey_Home)) m_browser.selectFirst();
            if (takeKey(ImGuiKey_End)) m_browser.selectLast();
            if (takeKey(ImGuiKey_Backspace)) {
                m_browser.openParent();
                m_scrollToSelection = true;
                // After going up, the list counts as used last only when openParent left an entry
                // selected.
                m_selectionIsCurrent = m_browser.selected() >= 0;
                setNameBuffer(m_browser.name);
            }
            ImGuiIO& io = ImGui::GetIO();
            // Typed characters are taken out of ImGui's queue so the field does not add them as
            // well. With Ctrl held they are left to the field.
            if (!io.InputQueueCharacters.empty() && !io.KeyCtrl) {
                std::string typed;
                for (ImWchar c : io.InputQueueCharacters)
                    if (c >= 32 && c != 127) typed += static_cast<char>(c < 128 ? c : '?');
                io.InputQueueCharacters.resize(0);
                if (!typed.empty()) {
                    setNameBuffer(typed);
                    m_selectionIsCurrent = false;
                }
            }
        }
        // Enter fires once per press, with no repeat, and ends the key handling for this frame.
        if (takeKey(ImGuiKey_Enter, false) || takeKey(ImGuiKey_KeyPadEnter, false)) return enter();
        // Any move above copies the browser's name into the field and marks the list as used last.
        if (m_browser.selected() != before) {
            setNameBuffer(m_browser.name);
            m_scrollToSelection = true;
            m_selectionIsCurrent = true;
        }
        return false;
    }

    // Enter acts on the entry last selected (a folder opens), or on the
    // name when it was typed after that.
    bool enter()
    {
        const int selected = m_browser.selected();
        // Only a selected folder is activated here. A selected file has already put its name in
        // the field, so acceptName takes it from there.
        if (m_selectionIsCurrent && selected >= 0 && m_browser.entries()[static_cast<size_t>(selected)].folder)
            return activate(selected);
        return acceptName();
    }

    void drawEntries(float height, bool& accepted)
    {
        const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_Resizable;
        // The list is opaque: the scene behind the dialog must not show through.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
        const bool shown = ImGui::BeginTable("entries", 3, flags, ImVec2(0, height));
        ImGui::PopStyleColor();
        if (!shown) return;
        // Freezing the first row keeps the header visible while the list scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableHeadersRow();
        int clicked = -1;
        int doubleClicked = -1;
        const std::vector<BrowserEntry>& entries = m_browser.entries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            const BrowserEntry& entry = entries[static_cast<size_t>(i)];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // The row index is the ImGui id, so a row's identity does not depend on its label.
            ImGui::PushID(i);
            std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
            const bool selected = i == m_browser.selected();
            if (ImGui::Selectable(label.c_str(), selected,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick))
                clicked = i;
            // The double click is tested on the hovered row, apart from the Selectable's own
            // result, so the desktop's timing can count too.
            if (ImGui::IsItemHovered() &&
                (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) || desktopDoubleClick(m_modal)))
                doubleClicked = i;
            // The scroll request is spent on the frame the selected row is drawn.
            if (selected && m_scrollToSelection) {
                ImGui::SetScrollHereY(0.5f);
                m_scrollToSelection = false;
            }
            ImGui::PopID();
            ImGui::TableSetColumnIndex(1);
            if (!entry.folder) ImGui::TextUnformatted(FormatFileSize(entry.size).c_str());
            ImGui::TableSetColumnIndex(2);
            // The ".." row never shows a date.
            if (entry.modified != 0 && entry.name != "..") {
                char date[32];
                std::tm local{};
                localtime_r(&entry.modified, &local);
                std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
                ImGui::TextUnformatted(date);
            }
        }
        ImGui::EndTable();
        // A click selects; the second click of a double click opens.
        if (doubleClicked >= 0) clicked = doubleClicked;
        if (clicked >= 0) {
            m_browser.select(clicked);
            setNameBuffer(m_browser.name);
            m_selectionIsCurrent = true;
            if (doubleClicked >= 0) accepted = activate(clicked);
        }
    }

    static int nameCallback(ImGuiInputTextCallbackData* data)
    {
        auto* view = static_cast<FileDialogView*>(data->UserData);
        // The callback runs every frame but changes the text only once after each setNameBuffer.
        if (!view->m_replaceActiveText) return 0;
        // The field is being edited: its text lives in ImGui's state.
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, view->m_name);
        view->m_replaceActiveText = false;
        data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
        if (view->m_selectStem) {
            // A proposed name: its stem is selected, so typing replaces it
            // and the extension stays.
            const char* dot = std::strrchr(view->m_name, '.');
            data->SelectionStart = 0;
            data->SelectionEnd = data->CursorPos =
                dot && dot != view->m_name ? static_cast<int>(dot - view->m_name) : data->BufTextLen;
            view->m_selectStem = false;
        }
        return 0;
    }

    bool drawFrame()
    {
        // The popup is opened once, on the first frame.
        if (!m_opened) {
            ImGui::OpenPopup(m_title);
            m_opened = true;
        }
        ImGuiIO& io = ImGui::GetIO();
        // The dialog is at most 720 by 480 and leaves margins of 20 and 40 on smaller displays.
        // Size and position are applied only when it appears.
        const float width = std::min(720.0f, io.DisplaySize.x - 20.0f);
        const float height = std::min(480.0f, io.DisplaySize.y - 40.0f);
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
        // A popup that is no longer open ends the modal loop.
        if (!ImGui::BeginPopupModal(m_title, nullptr, ImGuiWindowFlags_NoSavedSettings)) return false;
        bool open = true;
        // Keys are handled before drawing so their moves show in this frame.
        bool accepted = handleKeys();

        ImGui::TextUnformatted("Folder:");
        ImGui::SameLine();
        ImGui::TextWrapped("%s", m_browser.folder().c_str());
        // Keeps room below the list for the framed rows and the problem line. The list is never
        // shorter than 60.
        const float below = ImGui::GetFrameHeightWithSpacing() * 3.0f + ImGui::GetTextLineHeightWithSpacing();
        const float listHeight = std::max(60.0f, ImGui::GetContentRegionAvail().y - below);
        // After a key accepted a path, the list is not drawn, since the popup closes this frame.
        if (!accepted) drawEntries(listHeight, accepted);

        // The name field: framed, always shown, in open and save dialogs.
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("File name:");
        ImGui::SameLine(100.0f);
        ImGui::SetNextItemWidth(-1);
        // The field keeps the keyboard unless another control has it.
        if (!m_nameActive && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::InputText("##name", m_name, sizeof m_name, ImGuiInputTextFlags_CallbackAlways, nameCallback, this);
        ImGui::PopStyleVar();
        // Remembered for the next frame's focus test.
        m_nameActive = ImGui::IsItemActive();
        // Editing or clicking the field makes Enter act on the name instead of the selected
        // folder.
        if (ImGui::IsItemEdited() || ImGui::IsItemClicked()) m_selectionIsCurrent = false;

        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Files of type:");
        ImGui::SameLine(100.0f);
        ImGui::SetNextItemWidth(-190.0f);
        int filter = m_browser.filterIndex();
        const std::vector<FileFilter>& filters = m_browser.filters();
        // The combo's preview is the current filter's description, so filterIndex must index
        // filters.
        if (ImGui::BeginCombo("##filter", filters[static_cast<size_t>(filter)].description.c_str())) {
            for (int i = 0; i < static_cast<int>(filters.size()); ++i)
                if (ImGui::Selectable(filters[static_cast<size_t>(i)].description.c_str(), i == filter))
                    m_browser.chooseFilter(i);
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        // The button is drawn first, and only then is accepted tested, so it is still drawn on a
        // frame when a key already accepted.
        if (ImGui::Button(m_browser.saving() ? "Save" : "Open", ImVec2(85, 0)) && !accepted) accepted = acceptName();
        ImGui::SameLine();
        // Escape cancels whichever control has the keyboard.
        if (ImGui::Button("Cancel", ImVec2(85, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            open = false;
        if (!m_browser.problem.empty())
            ImGui::TextColored(ImVec4(0.75f, 0.1f, 0.1f, 1.0f), "%s", m_browser.problem.c_str());
        if (accepted) open = false;
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return open;
    }

    const ModalHost* m_modal;
    const char* m_title;
    FileBrowser& m_browser;
    // The name field's text, at most 1023 characters.
    char m_name[1024] = {};
    std::string m_accepted;
    bool m_opened = false;
    bool m_nameActive = false;
    bool m_selectStem = false;
    bool m_replaceActiveText = false;
    bool m_scrollToSelection = false;
    // The selection was made after the name was last typed.
    bool m_selectionIsCurrent = false;
};

std::string fileNamePart(const std::string& path)
{
    return fs::path(path).filename().string();
}

} // namespace

SaveCheck AskWhenFileExists(const std::string& path)
{
    std::error_code error;
    // An error while checking counts as "does not exist", so no question is asked.
    if (!fs::exists(path, error)) return {};
    // For "/maps/a.map" the question reads "a.map already exists. Replace it?".
    return {SaveCheck::AskReplace, fileNamePart(path) + " already exists. Replace it?"};
}

bool ShowOpenFileDialog(const ModalHost* modal, const char* title, const FileFilter& filter, const char* startFolder,
                        String& chosen)
{
    FileBrowser browser(filter, startFolder ? startFolder : "", false);
    // The text after "###" alone forms the ImGui id, so the shown title can vary while the popup's
    // id stays the same.
    std::string id = std::string(title) + "###filedialog";
    FileDialogView view(modal, id.c_str(), browser);
    std::string path;
    if (!view.run(path)) return false;
    chosen = path.c_str();
    return true;
}

bool ShowSaveFileDialog(const ModalHost* modal, const char* title, const FileFilter& filter, const char* startFolder,
                        const char* initialName, String& chosen, const SaveChecker& check)
{
    FileBrowser browser(filter, startFolder ? startFolder : "", true);
    browser.name = initialName ? initialName : "";
    std::string id = std::string(title) + "###filedialog";
    // Every pass reuses the browser, so the folder, the name and the filter stay as the user left
    // them.
    for (;;) {
        FileDialogView view(modal, id.c_str(), browser);
        std::string path;
        if (!view.run(path)) return false;
        // An empty checker accepts every path.
        const SaveCheck verdict = check ? check(path) : SaveCheck{};
        if (verdict.kind == SaveCheck::Refuse) {
            ShowMessageBox(title, verdict.text.c_str(), MessageIcon::Error);
            // A refusal shows its message as an error and brings the dialog back.
            continue;
        }
        // Any answer but Replace brings the dialog back.
        if (verdict.kind == SaveCheck::AskReplace &&
            ShowMessageBox(title, verdict.text.c_str(), MessageIcon::Warning, MessageButtons::ReplaceCancel) !=
                MessageAnswer::Yes)
            continue;
        chosen = path.c_str();
        return true;
    }
}

bool ShowOpenFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder, String& chosen)
{
    return ShowOpenFileDialog(modal, "Open", filter, startFolder, chosen);
}

bool ShowSaveFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder,
                        const char* initialName, String& chosen)
{
    // Leaves out the check, so the default AskWhenFileExists is used.
    return ShowSaveFileDialog(modal, "Save As", filter, startFolder, initialName, chosen);
}
