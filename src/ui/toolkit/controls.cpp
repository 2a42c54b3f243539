/*
 * Draws the toolkit controls each frame with Dear ImGui and applies what the user does to them.
 * Each control points at a variable it does not own (a float, int, bool, colour array, Material,
 * packed colour or index). A user action writes that variable, calls markChanged, and then calls
 * the control's handler. The handler is called last in draw because it may tear down the window's
 * contents. Sliders cache the value they show and its text, refresh them when the variable changes
 * while they lack focus, and widen their range to hold any value they are given.
 */
#include "ui/toolkit/controls.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <imgui.h>
#include <imgui_internal.h>

#include "props/material.h"
#include "render/gl/gl_texture.h"
#include "ui/toolkit/tool_window.h"

namespace {

ImTextureID TextureId(const GlTexture* texture)
{
    // Turns the GL texture name into the ImGui texture id; texture must not be null, so callers
    // test Usable first.
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->textureName));
}

bool Usable(const GlTexture* texture)
{
    return texture && texture->isValid();
}

// Background and hover colour of a checked toggle button, so that hovering does not hide the
// checked state.
const ImVec4 kCheckedColour(0.26f, 0.59f, 0.98f, 1.0f);

// Slider trackbar position for value within [minimum, maximum]; a range of
// no width puts the trackbar at the start instead of dividing by zero.
int TrackbarPosition(double value, double minimum, double maximum)
{
    // The negated test also sends NaN bounds to position 0.
    if (!(maximum > minimum)) return 0;
    // Truncates toward zero: for example, 3.337 in [0, 10] gives 33.37, which becomes 33. A value
    // below the minimum gives a negative position, which the clamp raises to 0.
    const double position = std::trunc((value - minimum) / (maximum - minimum) * 100.0);
    return static_cast<int>(std::clamp(position, 0.0, 100.0));
}

// Width of the label left of a slider's trackbar in a row of rowWidth.
int SliderLabelWidth(int rowWidth)
{
    return rowWidth - FloatSlider::kTrackbarWidth - FloatSlider::kEditWidth - 2 * RowLayout::kMargin;
}

// Characters of the interface's fixed-width font.
constexpr int kCharWidth = 7;

// Draws the label and places the trackbar of a slider row (below the label
// when it is too long to sit beside it); returns the x of the trackbar and
// moves y to the trackbar's row.
float DrawSliderLabel(const std::string& label, const ControlRect& rect, float& y)
{
    // Positions are relative to the window cursor; y is passed back so the caller can put its edit
    // box on the trackbar's row.
    const float x = ImGui::GetCursorPosX();
    y = ImGui::GetCursorPosY();
    const float labelWidth = static_cast<float>(SliderLabelWidth(rect.width));
    ImGui::SetCursorPos(ImVec2(x, y + 2.0f));
    ImGui::TextUnformatted(label.c_str());
    // A row taller than a trackbar means RowHeight found the label too wide, so the trackbar drops
    // by one label height.
    if (rect.height > FloatSlider::kTrackbarHeight) y += static_cast<float>(FloatSlider::kLabelAboveHeight);
    ImGui::SetCursorPos(ImVec2(x + labelWidth + RowLayout::kMargin, y));
    return x + labelWidth + RowLayout::kMargin;
}

// The edit box of a slider: shows shownText while not being edited; true
// (with the typed text in edit) when the user finished editing.
// active is whether the box was being edited in the last frame, and is
// updated for this one. A press in the box that moves up or down more than
// sideways drags the value instead of selecting text: dragging stays set
// until the button goes up, and dragDown is this frame's vertical motion in
// pixels (positive downward).
bool DrawEditBox(char* edit, size_t size, const char* shownText, float x, float y, bool& active, bool& dragging,
                 float& dragDown)
{
    // Zeroed on every call, so callers see a nonzero value only on frames where a drag moved.
    dragDown = 0.0f;
    ImGui::SetCursorPos(ImVec2(x, y));
    ImGui::SetNextItemWidth(static_cast<float>(FloatSlider::kEditWidth));
    if (dragging) {
        // The box follows the value while it moves; nothing is typed.
        std::snprintf(edit, size, "%s", shownText);
        ImGui::InputText("##edit", edit, size, ImGuiInputTextFlags_ReadOnly);
        // Releasing the left button ends the drag; active follows dragging, so the slider keeps
        // focus for the whole drag.
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left))
            dragDown = ImGui::GetIO().MouseDelta.y;
        else
            dragging = false;
        active = dragging;
        return false;
    }
    // While the box is not being edited, its buffer is rewritten from shownText every frame, so
    // outside changes show; while it is edited, the typed text stays.
    if (!active) std::snprintf(edit, size, "%s", shownText);
    const bool entered = ImGui::InputText("##edit", edit, size,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    active = ImGui::IsItemActive();
    // The drag must first pass kDragPixelsPerStep, and it must be more vertical than horizontal,
    // so a sideways drag still selects text.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, FloatSlider::kDragPixelsPerStep)) {
        const ImVec2 moved = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, FloatSlider::kDragPixelsPerStep);
        if (std::fabs(moved.y) > std::fabs(moved.x)) {
            // The typed text is dropped: the drag sets the value.
            ImGui::ClearActiveID();
            dragging = true;
            dragDown = moved.y;
            return false;
        }
    }
    // Submits on Enter and also whenever the box loses activity (a click elsewhere, Tab), even
    // with unchanged text.
    return entered || ImGui::IsItemDeactivated();
}

// Whole steps in carry (pixels, positive downward) for a vertical edit-box
// drag; upward motion gives positive steps. The rest stays in carry.
int TakeDragSteps(float& carry, float pixelsDown)
{
    // Because of the truncation, a partial step in either direction waits in carry. For example,
    // moving up 2.5 step-lengths (carry = -2.5 × kDragPixelsPerStep) gives 2 steps and leaves -0.5
    // × kDragPixelsPerStep.
    carry += pixelsDown;
    const float steps = std::trunc(-carry / static_cast<float>(FloatSlider::kDragPixelsPerStep));
    carry += steps * static_cast<float>(FloatSlider::kDragPixelsPerStep);
    return static_cast<int>(steps);
}

} // namespace

void Control::setFocus(bool focus)
{
    // Notifies the listener only when focus is gained, not on every frame the control keeps it.
    if (focus && !m_focus) {
        if (auto& listener = ToolWindow::FocusListener()) listener(this);
    }
    m_focus = focus;
}

void Control::drawTooltip() const
{
    // Applies to the item drawn last, so it must be called right after the control's widget.
    if (!tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip.c_str());
}

void Label::draw()
{
    ImGui::TextUnformatted(m_label.c_str());
}

void Button::click()
{
    // click can also be called without drawing; a disabled button ignores it completely.
    if (!m_enabled) return;
    markChanged();
    if (m_handler) m_handler(*this);
}

void Button::draw()
{
    const bool clicked =
        ImGui::Button(m_label.c_str(), ImVec2(static_cast<float>(rect.width), static_cast<float>(rect.height)));
    drawTooltip();
    // Last: the handler may tear down this control's window contents.
    if (clicked) click();
}

void ToggleButton::click()
{
    if (!m_enabled) return;
    // A bound toggle flips its variable. An unbound toggle keeps m_checked on click, leaving it to
    // the handler or setChecked.
    if (m_bound) *m_bound = !*m_bound;
    markChanged();
    if (m_handler) m_handler(*this);
}

void ToggleButton::setChecked(bool checked)
{
    // Writes through to the bound variable, so the button and the variable cannot disagree.
    if (m_bound)
        *m_bound = checked;
    else
        m_checked = checked;
}

void ToggleButton::draw()
{
    const bool on = checked();
    if (on) {
        // Two colours are pushed here; the PopStyleColor(2) below must stay in step with them.
        ImGui::PushStyleColor(ImGuiCol_Button, kCheckedColour);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kCheckedColour);
    }
    bool clicked = false;
    if (Usable(m_icon)) {
        // The picture is inset by 4 pixels to allow for the 2-pixel frame padding on each side
        // passed to ImageButton.
        const float side = static_cast<float>(std::min(rect.width, rect.height) - 4);
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        clicked = ImGui::ImageButton(TextureId(m_icon), ImVec2(side, side), ImVec2(0, 0), ImVec2(1, 1), 2);
        // An icon button has no visible text, so its label serves as the tooltip unless an
        // explicit tooltip is set.
        if (ImGui::IsItemHovered() && tooltip.empty()) ImGui::SetTooltip("%s", m_label.c_str());
        if (on) {
            // Pressed: a frame around the picture, which covers the button.
            const ImVec2 end(corner.x + side + 4.0f, corner.y + side + 4.0f);
            ImGui::GetWindowDrawList()->AddRect(corner, end, IM_COL32(255, 200, 40, 255), 0.0f, 0, 3.0f);
        }
    } else {
        clicked =
            ImGui::Button(m_label.c_str(), ImVec2(static_cast<float>(rect.width), static_cast<float>(rect.height)));
    }
    if (on) ImGui::PopStyleColor(2);
    drawTooltip();
    if (clicked) click();
}

void CheckBox::click()
{
    if (!m_enabled) return;
    *m_value = !*m_value;
    markChanged();
    if (m_handler) m_handler(*this);
}

void CheckBox::draw()
{
    // ImGui works on a copy, so the variable is flipped only through click, which checks enabled
    // and runs the handler.
    bool shown = *m_value;
    const bool clicked = ImGui::Checkbox(m_label.c_str(), &shown);
    drawTooltip();
    if (clicked) click();
}

ColourButton::ColourButton(std::string label, float* colour, Handler handler, int size, bool labelBeside)
    : Control(std::move(label)), m_colour(colour), m_handler(std::move(handler)), m_size(size),
      m_labelBeside(labelBeside)
{
}

ColourButton::ColourButton(std::string label, Material* material, Handler handler, int size, bool labelBeside)
    : Control(std::move(label)), m_material(material), m_handler(std::move(handler)), m_size(size),
      m_labelBeside(labelBeside)
{
}

float* ColourButton::colour() const
{
    // When a Material is given, its colour and texture take precedence and are read afresh on
    // every call, so edits to the material show at once.
    return m_material ? m_material->colour : m_colour;
}

GlTexture* ColourButton::texture() const
{
    return m_material ? m_material->texture : nullptr;
}

void ColourButton::click()
{
    if (!m_enabled) return;
    markChanged();
    if (m_handler) m_handler(*this);
}

void ColourButton::draw()
{
    const float* c = colour();
    // Only three floats are read; the swatch is always opaque.
    const ImVec4 shown(c[0], c[1], c[2], 1.0f);
    const float side = static_cast<float>(m_size);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    bool clicked = false;
    if (Usable(texture())) {
        // The last argument tints the texture by the colour, so a textured slot still shows its
        // colour.
        clicked = ImGui::ImageButton(TextureId(texture()), ImVec2(side - 4.0f, side - 4.0f), ImVec2(0, 0), ImVec2(1, 1),
                                     2, ImVec4(0, 0, 0, 0), shown);
    } else {
        clicked = ImGui::ColorButton("##colour", shown, ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha,
                                     ImVec2(side, side));
    }
    const bool hovered = ImGui::IsItemHovered();
    // A white 3-pixel outline with a black 1-pixel outline over it stays visible on both light and
    // dark colours.
    if (m_checked) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRect(corner, ImVec2(corner.x + side, corner.y + side), IM_COL32(255, 255, 255, 255), 0.0f, 0, 3.0f);
        list->AddRect(corner, ImVec2(corner.x + side, corner.y + side), IM_COL32(0, 0, 0, 255), 0.0f, 0, 1.0f);
    }
    if (m_labelBeside) {
        ImGui::SameLine(0.0f, 3.0f);
        // Centres the text on the button: for example, a 24-pixel button with a 13-pixel font
        // moves the text down 5.5 pixels.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (side - ImGui::GetFontSize()) * 0.5f);
        ImGui::TextUnformatted(m_label.c_str());
    } else if (hovered && tooltip.empty()) {
        ImGui::SetTooltip("%s", m_label.c_str());
    }
    if (hovered && !tooltip.empty()) ImGui::SetTooltip("%s", tooltip.c_str());
    if (clicked) click();
}

int FloatSlider::RowHeight(const std::string& label, int rowWidth)
{
    // Uses the fixed 7-pixel character width: a 20-character label needs 140 pixels and takes a
    // second row when the label space is narrower.
    const int textWidth = static_cast<int>(label.size()) * kCharWidth;
    return textWidth > SliderLabelWidth(rowWidth) ? kTrackbarHeight + kLabelAboveHeight : kTrackbarHeight;
}

// Accepts leading whitespace (via strtod) and trailing spaces or tabs. It rejects empty text,
// other trailing characters, infinities, NaN and overflow: "1.5 " gives 1.5, while "1.5x" and
// "1e999" fail.
bool ParseFiniteNumber(const char* text, double& value)
{
    if (!text) return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

FloatSlider::FloatSlider(std::string label, float* value, float minimum, float maximum)
    : Control(std::move(label)), m_value(value), m_minimum(minimum), m_maximum(maximum)
{
    // May widen the range or replace a non-finite variable before anything is drawn.
    Refresh();
}

void FloatSlider::Link(FloatSlider& lower, FloatSlider& upper)
{
    // Once linked, each slider keeps its value at least kPartnerGap away from the other's.
    lower.m_upperPartner = &upper;
    upper.m_lowerPartner = &lower;
}

float FloatSlider::keptOffPartners(float value) const
{
    // The lower partner is tested first, so when the partners are less than two gaps apart the
    // upper limit wins. For example, with lower at 1 and upper at 5, a value of 0.5 becomes 1 +
    // kPartnerGap.
    if (m_lowerPartner && value <= m_lowerPartner->value()) value = m_lowerPartner->value() + kPartnerGap;
    if (m_upperPartner && value >= m_upperPartner->value()) value = m_upperPartner->value() - kPartnerGap;
    return value;
}

void FloatSlider::Refresh()
{
    // A variable that is not a number (a damaged settings file) would make
    // the range NaN for good; it starts again from the minimum.
    if (!std::isfinite(*m_value)) *m_value = m_minimum;
    *m_value = keptOffPartners(*m_value);
    const float value = *m_value;
    // The range widens to hold the value instead of clamping it: a value of 12 in [0, 10] makes
    // the maximum 12 and the position 100, and the wider range stays.
    m_minimum = std::min(m_minimum, value);
    m_maximum = std::max(m_maximum, value);
    m_position = TrackbarPosition(value, m_minimum, m_maximum);
    std::snprintf(m_text, sizeof m_text, "%.2f", static_cast<double>(value));
    // m_shown records what the text shows, so draw can tell when the variable changed elsewhere.
    m_shown = value;
}

void FloatSlider::store(float value)
{
    *m_value = value;
    // Refresh also applies the partner gap and widens the range before the change is marked.
    Refresh();
    markChanged();
}

void FloatSlider::dragTo(int position)
{
    if (!m_enabled) return;
    position = std::clamp(position, 0, 100);
    // Maps the position linearly, for example position 37 in [0, 10] gives 3.7.
    store(m_minimum + static_cast<float>(position) * 0.01f * (m_maximum - m_minimum));
}

bool FloatSlider::submitText(const char* text)
{
    double parsed = 0.0;
    if (!m_enabled || !ParseFiniteNumber(text, parsed)) {
        // Rejected or disabled input restores the shown text from the variable and leaves the
        // variable unchanged.
        Refresh();
        return false;
    }
    // Typed values are clamped, not used to widen the range: "15" in [0, 10] stores 10.
    const double clamped = std::clamp(parsed, static_cast<double>(m_minimum), static_cast<double>(m_maximum));
    store(keptOffPartners(static_cast<float>(clamped)));
    return true;
}

void FloatSlider::stepBy(int steps)
{
    if (!m_enabled || steps == 0) return;
    // One step is a hundredth of the range: in [0, 10], three steps from 2.0 give 2.3.
    const double step = (static_cast<double>(m_maximum) - m_minimum) * 0.01;
    const double moved = std::clamp(static_cast<double>(*m_value) + steps * step, static_cast<double>(m_minimum),
                                    static_cast<double>(m_maximum));
    store(keptOffPartners(static_cast<float>(moved)));
}

void FloatSlider::dragEditBox(float pixelsDown)
{
    if (!m_enabled) return;
    stepBy(TakeDragSteps(m_dragCarry, pixelsDown));
}

void FloatSlider::setRange(float minimum, float maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum is raised to it. The variable is untouched, and the next Refresh
    // widens the range again if the value lies outside.
    m_maximum = std::max(minimum, maximum);
    // The trackbar shows the shown value within the new range.
    m_position = TrackbarPosition(m_shown, m_minimum, m_maximum);
}

void FloatSlider::draw()
{
    // Not while focused, so text being typed is not overwritten; otherwise it picks up values
    // changed elsewhere.
    if (!m_focus && !(*m_value == m_shown)) Refresh();
    float y = 0.0f;
    const float trackX = DrawSliderLabel(m_label, rect, y);
    ImGui::SetNextItemWidth(static_cast<float>(kTrackbarWidth));
    int position = m_position;
    // ImGui edits a copy, and the value is stored only when the trackbar reaches a new position,
    // so a click that does not move stores nothing.
    if (ImGui::SliderInt("##track", &position, 0, 100, "", ImGuiSliderFlags_NoInput) && position != m_position)
        dragTo(position);
    drawTooltip();
    // Starts from the last frame's focus, which DrawEditBox updates for this frame.
    bool active = m_focus;
    float dragDown = 0.0f;
    const bool wasDragging = m_editDragging;
    if (DrawEditBox(m_edit, sizeof m_edit, m_text, trackX + kTrackbarWidth + RowLayout::kMargin, y, active,
                    m_editDragging, dragDown))
        submitText(m_edit);
    // Cleared whenever this frame did not continue a drag, so pixels left from an earlier drag do
    // not add a step to a new one.
    if (!wasDragging) m_dragCarry = 0.0f;
    if (dragDown != 0.0f) dragEditBox(dragDown);
    // Last, so the focus listener learns of focus only after this frame's edits are applied.
    setFocus(active);
}

IntSlider::IntSlider(std::string label, int* value, int minimum, int maximum)
    : Control(std::move(label)), m_value(value), m_minimum(minimum), m_maximum(maximum)
{
    Refresh();
}

void IntSlider::Refresh()
{
    // Integers need neither the finite check nor partners; otherwise this matches
    // FloatSlider::Refresh.
    const int value = *m_value;
    m_minimum = std::min(m_minimum, value);
    m_maximum = std::max(m_maximum, value);
    m_position = TrackbarPosition(value, m_minimum, m_maximum);
    std::snprintf(m_text, sizeof m_text, "%i", value);
    m_shown = value;
}

void IntSlider::store(int value)
{
    *m_value = value;
    Refresh();
    markChanged();
}

void IntSlider::dragTo(int position)
{
    if (!m_enabled) return;
    position = std::clamp(position, 0, 100);
    const double value = m_minimum + position * 0.01 * (static_cast<double>(m_maximum) - m_minimum);
    // lround rounds halves away from zero: position 50 in [0, 7] gives 3.5, which stores 4.
    store(static_cast<int>(std::lround(value)));
}

bool IntSlider::submitText(const char* text)
{
    double parsed = 0.0;
    if (!m_enabled || !ParseFiniteNumber(text, parsed)) {
        Refresh();
        return false;
    }
    // Rounds before clamping: "2.6" stores 3, and "-1" in [0, 7] stores 0.
    const double clamped =
        std::clamp(std::round(parsed), static_cast<double>(m_minimum), static_cast<double>(m_maximum));
    store(static_cast<int>(clamped));
    return true;
}

void IntSlider::stepBy(int steps)
{
    if (!m_enabled || steps == 0) return;
    // Adds in long long, so a value near the int limits cannot overflow before the clamp.
    const long long moved = std::clamp(static_cast<long long>(*m_value) + steps, static_cast<long long>(m_minimum),
                                       static_cast<long long>(m_maximum));
    store(static_cast<int>(moved));
}

void IntSlider::dragEditBox(float pixelsDown)
{
    if (!m_enabled) return;
    stepBy(TakeDragSteps(m_dragCarry, pixelsDown));
}

void IntSlider::draw()
{
    if (!m_focus && *m_value != m_shown) Refresh();
    float y = 0.0f;
    const float trackX = DrawSliderLabel(m_label, rect, y);
    ImGui::SetNextItemWidth(static_cast<float>(FloatSlider::kTrackbarWidth));
    int position = m_position;
    if (ImGui::SliderInt("##track", &position, 0, 100, "", ImGuiSliderFlags_NoInput) && position != m_position)
        dragTo(position);
    drawTooltip();
    bool active = m_focus;
    float dragDown = 0.0f;
    const bool wasDragging = m_editDragging;
    if (DrawEditBox(m_edit, sizeof m_edit, m_text, trackX + FloatSlider::kTrackbarWidth + RowLayout::kMargin, y, active,
                    m_editDragging, dragDown))
        submitText(m_edit);
    if (!wasDragging) m_dragCarry = 0.0f;
    if (dragDown != 0.0f) dragEditBox(dragDown);
    setFocus(active);
}

int ChoiceList::RowHeight(const std::string& label, const std::vector<std::string>& texts, int rowWidth)
{
    size_t longest = 0;
    for (const std::string& text : texts)
        longest = std::max(longest, text.size());
    // The label, a gap, the text in its frame and the arrow button.
    const int needed = static_cast<int>(label.size() + longest) * kCharWidth + RowLayout::kMargin * 2 + 6 + 20;
    // A list without a label never needs a second row.
    return !label.empty() && needed > rowWidth ? kListHeight + kLabelAboveHeight : kListHeight;
}

void ChoiceList::choose(int index)
{
    // Indexes outside the texts are ignored, so the bound index only ever receives a valid entry.
    if (!m_enabled || index < 0 || index >= static_cast<int>(m_texts.size())) return;
    *m_index = index;
    markChanged();
    if (m_handler) m_handler(*this);
}

void ChoiceList::draw()
{
    const float x = ImGui::GetCursorPosX();
    const float y = ImGui::GetCursorPosY();
    float listX = x;
    float listY = y;
    if (!m_label.empty()) {
        ImGui::SetCursorPos(ImVec2(x, y + 2.0f));
        ImGui::TextUnformatted(m_label.c_str());
        // A taller rect puts the list under the label; otherwise it starts after the measured
        // label width, not the fixed character width.
        if (rect.height > kListHeight)
            listY = y + static_cast<float>(kLabelAboveHeight);
        else
            listX = x + ImGui::CalcTextSize(m_label.c_str()).x + RowLayout::kMargin * 2;
    }
    ImGui::SetCursorPos(ImVec2(listX, listY));
    ImGui::SetNextItemWidth(static_cast<float>(rect.width) - (listX - x));
    const int current = *m_index;
    const bool valid = current >= 0 && current < static_cast<int>(m_texts.size());
    int chosen = -1;
    // An out-of-range bound index shows an empty box rather than reading past the texts.
    if (ImGui::BeginCombo("##list", valid ? m_texts[static_cast<size_t>(current)].c_str() : "")) {
        for (size_t i = 0; i < m_texts.size(); ++i) {
            if (ImGui::Selectable(m_texts[i].c_str(), static_cast<int>(i) == current)) chosen = static_cast<int>(i);
        }
        ImGui::EndCombo();
    }
    drawTooltip();
    // Applied after EndCombo, so the handler runs once the popup is closed.
    if (chosen >= 0) choose(chosen);
}

void TextField::draw()
{
    const float x = ImGui::GetCursorPosX();
    const float y = ImGui::GetCursorPosY();
    float fieldX = x;
    if (!m_label.empty()) {
        ImGui::SetCursorPos(ImVec2(x, y + 2.0f));
        ImGui::TextUnformatted(m_label.c_str());
        fieldX = x + ImGui::CalcTextSize(m_label.c_str()).x + RowLayout::kMargin * 2;
    }
    ImGui::SetCursorPos(ImVec2(fieldX, y));
    char shown[260];
    // Longer text is cut at 259 characters; the box is read-only and nothing is written back.
    std::snprintf(shown, sizeof shown, "%s", m_text->c_str());
    ImGui::SetNextItemWidth(static_cast<float>(rect.width) - (fieldX - x));
    ImGui::InputText("##text", shown, sizeof shown, ImGuiInputTextFlags_ReadOnly);
    drawTooltip();
}

int ColourBox::component(int index) const
{
    // Index 0 reads red at shift 16, 1 green at shift 8, 2 blue at shift 0; other indexes are
    // clamped. For example, 0xFF336699 gives component(1) = 0x66 = 102.
    const int shift = 16 - 8 * std::clamp(index, 0, 2);
    return static_cast<int>((*m_argb >> shift) & 0xFFu);
}

void ColourBox::pick(int red, int green, int blue)
{
    if (!m_enabled) return;
    // Alpha is kept, and each component is clamped: pick(300, -5, 128) stores red 255, green 0 and
    // blue 128.
    const uint32_t alpha = *m_argb & 0xFF000000u;
    *m_argb = alpha | (static_cast<uint32_t>(std::clamp(red, 0, 255)) << 16) |
              (static_cast<uint32_t>(std::clamp(green, 0, 255)) << 8) | static_cast<uint32_t>(std::clamp(blue, 0, 255));
    markChanged();
    if (m_handler) m_handler(*this);
}

bool ColourBox::submitComponent(int index, const char* text)
{
    double parsed = 0.0;
    if (index < 0 || index > 2 || !ParseFiniteNumber(text, parsed)) return false;
    int rgb[3] = {component(0), component(1), component(2)};
    // Rounds, then clamps: "127.6" sets 128 and "300" sets 255, with the other two components
    // unchanged.
    rgb[index] = static_cast<int>(std::clamp(std::round(parsed), 0.0, 255.0));
    pick(rgb[0], rgb[1], rgb[2]);
    return true;
}

void ColourBox::draw()
{
    const float x = ImGui::GetCursorPosX();
    const float y = ImGui::GetCursorPosY();
    float rgb[3] = {static_cast<float>(component(0)) / 255.0f, static_cast<float>(component(1)) / 255.0f,
                    static_cast<float>(component(2)) / 255.0f};
    ImGui::ColorButton("##swatch", ImVec4(rgb[0], rgb[1], rgb[2], 1.0f),
                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(40, 40));
    // Three edit boxes under the swatch.
    static const char* const kNames[3] = {"R", "G", "B"};
    bool anyActive = false;
    for (int i = 0; i < 3; ++i) {
        // The three boxes share the label "##component", so each row needs its own ID.
        ImGui::PushID(i);
        ImGui::SetCursorPos(ImVec2(x, y + 44.0f + static_cast<float>(i) * 19.0f));
        ImGui::TextUnformatted(kNames[i]);
        ImGui::SetCursorPos(ImVec2(x + 10.0f, y + 42.0f + static_cast<float>(i) * 19.0f));
        ImGui::SetNextItemWidth(30.0f);
        // Rewritten from the colour only while the box is not being edited, as with slider edit
        // boxes.
        if (!m_editing[i]) std::snprintf(m_edit[i], sizeof m_edit[i], "%d", component(i));
        const bool entered = ImGui::InputText("##component", m_edit[i], sizeof m_edit[i],
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
        m_editing[i] = ImGui::IsItemActive();
        anyActive = anyActive || m_editing[i];
        if (entered || ImGui::IsItemDeactivated()) submitComponent(i, m_edit[i]);
        ImGui::PopID();
    }
    ImGui::SetCursorPos(ImVec2(x + 46.0f, y));
    ImGui::SetNextItemWidth(static_cast<float>(rect.width) - 46.0f);
    if (ImGui::ColorPicker3("##picker", rgb,
                            ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoInputs |
                                ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoSmallPreview |
                                ImGuiColorEditFlags_PickerHueBar))
        pick(static_cast<int>(std::lround(rgb[0] * 255.0f)), static_cast<int>(std::lround(rgb[1] * 255.0f)),
             static_cast<int>(std::lround(rgb[2] * 255.0f)));
    anyActive = anyActive || ImGui::IsItemActive();
    // The box holds focus while any component box or the picker is active.
    setFocus(anyActive);
}
