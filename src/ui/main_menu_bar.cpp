#include "ui/main_menu_bar.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "commands/command_ids.h"
#include "commands/commands.h"
#include "shared/input_state.h"
#include "tools/undo_stack.h"

namespace {

// Whether a menu was open in the last frame: the keyboard is released
// once, when one opens. Only the menu bar reads it.
bool g_menuWasOpen = false;

void menuItem(const char* text, int id, const char* shortcut = nullptr)
{
    CommandList& commands = Commands();
    if (ImGui::MenuItem(text, shortcut, commands.isChecked(id), commands.isEnabled(id))) commands.queue(id);
}

// A menu takes Escape the way a desktop menu does: it closes, and the
// program does not quit.
void closeOnEscape()
{
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
}

// Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S. Never while a mouse button is down
// (a stroke or a camera drag goes on) or while a text field or a menu has
// the keyboard (the input state then sees no keys at all).
void runShortcuts()
{
    const InputState& input = Input();
    if (!input.keyDown[vk::Control] || input.keyDown[vk::Alt] || input.anyButtonDown()) return;
    for (const MenuDef& menu : MainMenuTable())
        for (const MenuItemDef& item : menu.items)
            if (item.key && input.keyPressed[static_cast<unsigned char>(item.key)] &&
                input.keyDown[vk::Shift] == item.shift && Commands().isEnabled(item.id))
                Commands().queue(item.id);
}

// Returns whether the popup is open.
bool undoMenu(const UndoStack* history)
{
    if (!history || history->count() == 0) {
        ImGui::MenuItem("Undo Redo", nullptr, false, false);
        return false;
    }
    if (!ImGui::BeginMenu("Undo Redo")) return false;
    closeOnEscape();
    for (const UndoStack::MenuItem& item : history->menuItems()) {
        // The id after "##" keeps entries with equal names apart.
        char label[300];
        std::snprintf(label, sizeof label, "%s##undo%d", item.label, item.identifier);
        if (ImGui::MenuItem(label, nullptr, item.undone)) Commands().queue(item.identifier);
    }
    ImGui::EndMenu();
    return true;
}

} // namespace

void DrawMainMenuBar(const UndoStack* history, const ExtraMenuItem* extras, int extraCount)
{
    runShortcuts();
    if (!ImGui::BeginMainMenuBar()) return;
    bool anyOpen = false;
    for (const MenuDef& menu : MainMenuTable()) {
        if (menu.directId == cmd::UndoRedo) {
            anyOpen |= undoMenu(history);
            continue;
        }
        if (menu.directId != 0) {
            menuItem(menu.title, menu.directId);
            continue;
        }
        int extrasHere = 0;
        for (int i = 0; i < extraCount; ++i)
            if (std::strcmp(extras[i].menu, menu.title) == 0) ++extrasHere;
        bool enabled = !menu.items.empty() || extrasHere > 0;
        if (!ImGui::BeginMenu(menu.title, enabled)) continue;
        anyOpen = true;
        closeOnEscape();
        for (const MenuItemDef& item : menu.items) {
            if (!item.text)
                ImGui::Separator();
            else
                menuItem(item.text, item.id, item.shortcut);
        }
        for (int i = 0; i < extraCount; ++i)
            if (std::strcmp(extras[i].menu, menu.title) == 0) menuItem(extras[i].text, extras[i].id);
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
    if (anyOpen && !g_menuWasOpen) Input().releaseAllKeys();
    g_menuWasOpen = anyOpen;
}
