/*
 * Keeps a process-wide list of live tool windows; each window registers itself when built and
 * removes itself when destroyed. The add helpers build controls, and adopt sizes each one by its
 * kind and asks the window's RowLayout where it goes. Once per frame DrawAll draws every visible
 * window as an ImGui window, with each control at its layout rectangle below the title bar.
 * TickAll and SecondsToNextTimer drive the per-window timers. A handler may clear or close windows
 * while they are drawn, so draw and the registry loops recheck before going on.
 */
#include "ui/toolkit/tool_window.h"

#include <algorithm>

#include <imgui.h>

namespace {

// A function-local static exists before the first window constructor runs, whatever order static
// objects are built in.
std::vector<ToolWindow*>& Registry()
{
    static std::vector<ToolWindow*> windows;
    return windows;
}

constexpr int kButtonHeight = 20;
constexpr int kCheckBoxHeight = 20;
constexpr int kListHeight = 20;
constexpr int kColourBoxHeight = 100;

} // namespace

// The first title is kept as the fixed name that forms the ImGui identity, so a later change of
// title keeps the window's position and state.
ToolWindow::ToolWindow(std::string title, int width, bool noSystemMenu)
    : m_name(title), m_title(std::move(title)), m_closeBox(!noSystemMenu), m_layout(width)
{
    Registry().push_back(this);
}

ToolWindow::~ToolWindow()
{
    auto& windows = Registry();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

const std::vector<ToolWindow*>& ToolWindow::All()
{
    return Registry();
}

std::function<void(Control*)>& ToolWindow::FocusListener()
{
    static std::function<void(Control*)> listener;
    return listener;
}

// Sizes are only chosen when rect.width is 0. For a 200-pixel layout the full width is 200 - 2*3 =
// 194. A colour button of size 30 with the label "Fog" beside it gets 30 + 3 + 3*7 = 54 pixels,
// capped at 194.
void ToolWindow::adopt(std::unique_ptr<Control> control)
{
    control->window = this;
    // Sizes by kind; controls whose size the caller chose keep it.
    if (control->rect.width == 0) {
        const int fullWidth = m_layout.width() - 2 * RowLayout::kMargin;
        if (auto* colour = dynamic_cast<ColourButton*>(control.get())) {
            int width = colour->size();
            if (colour->labelBeside()) {
                width += 3 + static_cast<int>(colour->label().size()) * 7;
                width = std::min(width, fullWidth);
            }
            control->rect.width = width;
            control->rect.height = colour->size();
        } else if (dynamic_cast<FloatSlider*>(control.get()) || dynamic_cast<IntSlider*>(control.get())) {
            control->rect.width = fullWidth;
            control->rect.height = FloatSlider::RowHeight(control->label(), fullWidth);
        } else if (dynamic_cast<ColourBox*>(control.get())) {
            control->rect.width = fullWidth;
            control->rect.height = kColourBoxHeight;
        } else if (auto* list = dynamic_cast<ChoiceList*>(control.get())) {
            control->rect.width = fullWidth;
            control->rect.height = ChoiceList::RowHeight(list->label(), list->texts(), fullWidth);
        } else if (dynamic_cast<TextField*>(control.get())) {
            control->rect.width = fullWidth;
            control->rect.height = kListHeight;
        } else if (dynamic_cast<Button*>(control.get())) {
            control->rect.width = m_layout.width() - 8;
            control->rect.height = kButtonHeight;
        } else {
            // Labels, check boxes and text toggle buttons: as wide as their text.
            const int textWidth = static_cast<int>(control->label().size()) * 7 + 4;
            const bool box = dynamic_cast<CheckBox*>(control.get()) != nullptr;
            control->rect.width = std::min(fullWidth, textWidth + (box ? 22 : 0));
            control->rect.height = box ? kCheckBoxHeight : kButtonHeight;
        }
    }
    const ControlRect place = m_layout.place(control->rect.width, control->rect.height);
    control->rect.x = place.x;
    control->rect.y = place.y;
    m_controls.push_back(std::move(control));
}

Label& ToolWindow::addLabel(std::string text)
{
    return add<Label>(std::move(text));
}

Button& ToolWindow::addButton(std::string text, Control::Handler handler)
{
    return add<Button>(std::move(text), std::move(handler));
}

CheckBox& ToolWindow::addCheckBox(std::string text, bool* value, Control::Handler handler)
{
    return add<CheckBox>(std::move(text), value, std::move(handler));
}

FloatSlider& ToolWindow::addFloatSlider(std::string text, float* value, float minimum, float maximum)
{
    return add<FloatSlider>(std::move(text), value, minimum, maximum);
}

IntSlider& ToolWindow::addIntSlider(std::string text, int* value, int minimum, int maximum)
{
    return add<IntSlider>(std::move(text), value, minimum, maximum);
}

ChoiceList& ToolWindow::addChoiceList(std::string text, int* index, std::vector<std::string> texts,
                                      Control::Handler handler)
{
    auto control = std::make_unique<ChoiceList>(std::move(text), index, std::move(handler));
    for (std::string& entry : texts)
        control->addText(std::move(entry));
    // Moving a unique_ptr does not move the object it holds, so this reference stays valid while
    // the window owns the control, that is until clear.
    ChoiceList& ref = *control;
    adopt(std::move(control));
    return ref;
}

ColourBox& ToolWindow::addColourBox(uint32_t* argb, Control::Handler handler)
{
    return add<ColourBox>("Color Box", argb, std::move(handler));
}

void ToolWindow::addRow(bool centre)
{
    // Only controls added since the last row break are shifted. Example: width 200 with the next x
    // at 103 gives a shift of (200 - 103)/2 - 2 = 46. A zero or negative shift leaves them in
    // place.
    const int shift = m_layout.newRow();
    if (centre && shift > 0) {
        for (size_t i = m_rowStart; i < m_controls.size(); ++i)
            m_controls[i]->rect.x += shift;
    }
    m_rowStart = m_controls.size();
}

void ToolWindow::fit()
{
    refreshAll();
}

void ToolWindow::refreshAll()
{
    for (auto& control : m_controls) {
        if (!control->hasFocus()) control->Refresh();
    }
}

void ToolWindow::clear()
{
    // draw compares this counter before and after each control, so a handler that clears the
    // window stops the loop over freed controls.
    ++m_generation;
    m_controls.clear();
    m_layout.clear();
    m_rowStart = 0;
}

void ToolWindow::place(int x, int y)
{
    m_x = x;
    m_y = y;
    m_placeRequested = true;
}

void ToolWindow::show(bool visible)
{
    if (visible && !m_visible) m_placeRequested = true;
    m_visible = visible;
}

void ToolWindow::tick(double nowSeconds)
{
    if (m_timerMs <= 0) return;
    // The first tick only starts the clock, so the first Timer message comes one full interval
    // after the timer is first seen.
    if (m_lastTimer < 0.0) {
        m_lastTimer = nowSeconds;
        return;
    }
    // Example: with 500 ms, a last tick at 10.0 s and now at 10.4 s, 400 < 500, so nothing is sent
    // yet.
    if ((nowSeconds - m_lastTimer) * 1000.0 < m_timerMs) return;
    m_lastTimer = nowSeconds;
    send(WindowMessage::Timer);
}

void ToolWindow::send(WindowMessage message)
{
    // A hook that returns true consumes the message. Otherwise Close only hides the window, which
    // stays registered and keeps its controls.
    if (messageHook && messageHook(message)) return;
    switch (message) {
    case WindowMessage::Close:
        show(false);
        break;
    case WindowMessage::Timer:
        if (onTimer) onTimer();
        break;
    }
}

void ToolWindow::draw()
{
    if (!m_visible) {
        m_hovered = false;
        return;
    }
    // After place or show the position is forced. Otherwise it is only set when the window
    // appears, so a position the user dragged to is kept.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(m_x), static_cast<float>(m_y)),
                            m_placeRequested ? ImGuiCond_Always : ImGuiCond_Appearing);
    m_placeRequested = false;
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(m_layout.fittedWidth()), static_cast<float>(m_layout.fittedHeight())),
        ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    // The identity after "###" keeps position and state when a panel
    // renames the window.
    const std::string id = m_title + "###" + m_name;
    bool open = true;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin(id.c_str(), m_closeBox ? &open : nullptr, flags)) {
        // Control rectangles count from the client area, so rows start below the title bar's frame
        // height plus a 2-pixel gap.
        const float top = ImGui::GetFrameHeight() + 2.0f;
        const unsigned generation = m_generation;
        for (size_t i = 0; i < m_controls.size(); ++i) {
            Control& control = *m_controls[i];
            ImGui::PushID(&control);
            ImGui::SetCursorPos(ImVec2(static_cast<float>(control.rect.x), top + static_cast<float>(control.rect.y)));
            ImGui::BeginDisabled(!control.enabled());
            // A handler run by draw may clear this window (a panel that
            // rebuilds itself): the controls after it are gone then.
            control.draw();
            ImGui::EndDisabled();
            ImGui::PopID();
            // The check comes after PopID so that the ImGui ID and disabled stacks stay balanced
            // when the loop stops early.
            if (generation != m_generation) break;
        }
    }
    // Reading the position back means a later forced placement or reappearance starts where the
    // user left the window.
    const ImVec2 pos = ImGui::GetWindowPos();
    m_x = static_cast<int>(pos.x);
    m_y = static_cast<int>(pos.y);
    m_hovered =
        ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::End();
    ImGui::PopStyleVar(3);
    // The close box is handled after End, so a hook or hide does not run inside the ImGui window.
    if (!open) send(WindowMessage::Close);
}

void ToolWindow::DrawAll()
{
    // A window may close itself (or another) while drawn: iterate a copy.
    const std::vector<ToolWindow*> windows = Registry();
    for (ToolWindow* window : windows) {
        if (std::find(Registry().begin(), Registry().end(), window) != Registry().end()) window->draw();
    }
}

double ToolWindow::SecondsToNextTimer(double nowSeconds)
{
    double soonest = -1.0;
    for (const ToolWindow* window : Registry()) {
        // Windows without a running timer or without an onTimer handler do not count.
        if (window->m_timerMs <= 0 || !window->onTimer) continue;
        double due = 0.0;
        // A timer whose clock has not started counts as due now. Example: last tick at 10.0 s, 250
        // ms, now 10.1 s gives 0.15 s.
        if (window->m_lastTimer >= 0.0)
            due = std::max(0.0, window->m_lastTimer + window->m_timerMs / 1000.0 - nowSeconds);
        if (soonest < 0.0 || due < soonest) soonest = due;
    }
    // -1 means no window has a timer to wait for.
    return soonest;
}

void ToolWindow::TickAll(double nowSeconds)
{
    // A copy for the same reason as in DrawAll: a timer handler may destroy windows.
    const std::vector<ToolWindow*> windows = Registry();
    for (ToolWindow* window : windows) {
        if (std::find(Registry().begin(), Registry().end(), window) != Registry().end()) window->tick(nowSeconds);
    }
}
