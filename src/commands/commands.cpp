/*
 * Holds the main menu's table and the command list behind it. Entries are kept in a vector and
 * found by a linear search on id. bind adds or replaces a handler, setAvailable greys an item out,
 * and run invokes the handler. Menu clicks are queued, and runQueued drains them between frames.
 * Check marks are a separate list of ids, independent of bindings. Commands() hands out one list
 * for the whole process.
 */
#include "commands/commands.h"

#include <algorithm>

#include "commands/command_ids.h"
#include "shared/input_state.h"

const std::vector<MenuDef>& MainMenuTable()
{
    // Built once, on the first call. Separators are items with nullptr text. "Generate" has no
    // items, and "Undo/Redo" has none but carries a directId, so it runs a command itself.
    static const std::vector<MenuDef> table = {
        {"File",
         {{"New", cmd::New, "Ctrl+N", 'N'},
          {"Load", cmd::Load, "Ctrl+O", 'O'},
          {"Save", cmd::Save, "Ctrl+S", 'S'},
          {"Save As...", cmd::SaveAs, "Ctrl+Shift+S", 'S', true}}},
        {"Utility",
         {{"Anti Aliasing", cmd::AntiAliasing},
          {"Show Stats", cmd::ShowStats},
          {"Screenshot", cmd::Screenshot},
          {"Arrange Windows", cmd::ArrangeWindows},
          {"Hide Windows", cmd::HideWindows},
          {"Map Info", cmd::MapInfo},
          {"Explore", cmd::Explore},
          {"Smooth Textures", cmd::SmoothTextures},
          {nullptr, 0},
          {"Reload Textures", cmd::ReloadTextures},
          {"Reload Heightmap", cmd::ReloadHeightmap}}},
        {"Import", {{"Heightmap Image", cmd::ImportHeightmap}}},
        {"Export", {{"Heightmap Image", cmd::ExportHeightmap}}},
        {"Generate", {}},
        {"Camera",
         {{"Fast", cmd::CameraFast},
          {"Normal", cmd::CameraNormal},
          {"Slow", cmd::CameraSlow},
          {nullptr, 0},
          {"Home Position", cmd::HomePosition},
          {"Overhead Position", cmd::OverheadPosition},
          {"Stick to Ground", cmd::StickToGround},
          {nullptr, 0},
          {"Set Keys", cmd::SetKeys},
          {"WASD keys", cmd::WasdKeys},
          {"Reverse Mouse", cmd::ReverseMouse}}},
        {"Undo/Redo", {}, cmd::UndoRedo},
        {"Help",
         {{"Key Controls F1", cmd::KeyControls},
          {"Video Driver", cmd::VideoDriver},
          {"Manual", cmd::Manual},
          {"Glebora on the Web", cmd::WebSite},
          {nullptr, 0},
          {"About", cmd::About}}},
    };
    return table;
}

const CommandList::Entry* CommandList::find(int id) const
{
    for (const Entry& entry : m_entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

void CommandList::bind(int id, CommandHandler handler)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id) {
            entry.handler = std::move(handler);
            return;
        }
    }
    // New entries start available; rebinding an existing id keeps its availability as it was.
    m_entries.push_back({id, std::move(handler), true});
}

// An id that is not bound yet has no entry, so this call does nothing: bind first, then set
// availability.
void CommandList::setAvailable(int id, bool available)
{
    for (Entry& entry : m_entries)
        if (entry.id == id) entry.available = available;
}

bool CommandList::isBound(int id) const
{
    const Entry* entry = find(id);
    return entry && entry->handler;
}

bool CommandList::isEnabled(int id) const
{
    const Entry* entry = find(id);
    return entry && entry->handler && entry->available;
}

bool CommandList::run(int id)
{
    const Entry* entry = find(id);
    // An unbound id returns before any keys are released.
    if (!entry || !entry->handler) return false;
    // A command arrives while keys may be down; their releases would be
    // lost to the menu, so every key counts as released.
    Input().releaseAllKeys();
    // Calling a copy also matters because bind may push_back and reallocate m_entries, which would
    // leave entry dangling while the handler runs.
    CommandHandler handler = entry->handler; // the handler may rebind itself
    handler(id);
    return true;
}

void CommandList::setChecked(int id, bool checked)
{
    auto it = std::find(m_checked.begin(), m_checked.end(), id);
    // Ids are never stored twice: checking an already checked id changes nothing.
    if (checked && it == m_checked.end()) m_checked.push_back(id);
    if (!checked && it != m_checked.end()) m_checked.erase(it);
}

bool CommandList::isChecked(int id) const
{
    return std::find(m_checked.begin(), m_checked.end(), id) != m_checked.end();
}

int CommandList::runQueued()
{
    std::vector<int> queued;
    // Swapped out first, so ids queued by a handler during this loop wait for the next call
    // instead of extending the loop.
    queued.swap(m_queued);
    int ran = 0;
    for (int id : queued)
        if (isEnabled(id) && run(id)) ++ran;
    return ran;
}

void CommandList::clear()
{
    // Availability goes with the entries, so after clear every id must be bound again.
    m_entries.clear();
    m_checked.clear();
    m_queued.clear();
}

CommandList& Commands()
{
    static CommandList list;
    return list;
}
