// The controls of a tool window, each bound to a variable of the program.
//
// Editing a control writes its variable at once and marks the control
// changed (takeChanged reports that once); Refresh shows the variable
// again after the program changed it. Controls that show a variable
// directly (check boxes, choice lists, colour buttons) read it every frame;
// sliders keep the text and trackbar position they show, and refresh
// themselves when the variable moves under them while they do not have the
// focus.
//
// The editing operations (dragTo, submitText, click, choose, ...) are what
// the drawing code calls on user input, and are public so the rules can be
// exercised without a display. Controls never own what they are bound to;
// the bound variable must outlive the control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/row_layout.h"

class GlTexture;
class ToolWindow;
struct Material;

class Control {
public:
    using Handler = std::function<void(Control&)>;

    explicit Control(std::string label) : m_label(std::move(label)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // A disabled control is greyed and ignores input.
    virtual void Enable(bool enable) { m_enabled = enable; }
    // Shows the bound variable.
    virtual void Refresh() {}
    // Draws the control at its place in the current ImGui window.
    virtual void draw() = 0;

    bool enabled() const { return m_enabled; }
    bool hasFocus() const { return m_focus; }
    // True once after the user changed the control; the report clears it.
    bool takeChanged()
    {
        const bool changed = m_changed;
        m_changed = false;
        return changed;
    }
    bool changed() const { return m_changed; }

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }

    ControlRect rect;
    std::string tooltip;
    ToolWindow* window = nullptr;

protected:
    void markChanged() { m_changed = true; }
    // Records focus changes; gaining it tells the window manager.
    void setFocus(bool focus);
    void drawTooltip() const;

    std::string m_label;
    bool m_enabled = true;
    bool m_focus = false;
    bool m_changed = false;
};

class Label : public Control {
public:
    using Control::Control;
    void draw() override;
};

// A push button; the handler runs on every click.
class Button : public Control {
public:
    Button(std::string label, Handler handler) : Control(std::move(label)), m_handler(std::move(handler)) {}
    void click();
    void draw() override;

private:
    Handler m_handler;
};

// A button that stays pressed while checked, with text or an icon. Clicking
// runs the handler, which decides the checked state (a bound bool, when
// given, is toggled first and shown).
class ToggleButton : public Control {
public:
    ToggleButton(std::string label, Handler handler, GlTexture* icon = nullptr, bool* bound = nullptr)
        : Control(std::move(label)), m_handler(std::move(handler)), m_icon(icon), m_bound(bound)
    {
    }
    void click();
    void setChecked(bool checked);
    bool checked() const { return m_bound ? *m_bound : m_checked; }
    void setIcon(GlTexture* icon) { m_icon = icon; }
    GlTexture* icon() const { return m_icon; }
    void draw() override;

private:
    Handler m_handler;
    GlTexture* m_icon;
    bool* m_bound;
    bool m_checked = false;
};

// A check box bound to a bool: clicking toggles it, then runs the handler.
class CheckBox : public Control {
public:
    CheckBox(std::string label, bool* value, Handler handler = {})
        : Control(std::move(label)), m_value(value), m_handler(std::move(handler))
    {
    }
    void click();
    bool checked() const { return *m_value; }
    void draw() override;

private:
    bool* m_value;
    Handler m_handler;
};

// A square button showing a colour, or a material's colour and texture.
// It may stay pressed (the selected colour target) and may show its label
// beside it.
class ColourButton : public Control {
public:
    // Bound to four floats r, g, b, a in 0..1.
    ColourButton(std::string label, float* colour, Handler handler, int size = 30, bool labelBeside = false);
    // Bound to a material (colour and optional texture).
    ColourButton(std::string label, Material* material, Handler handler, int size = 30, bool labelBeside = false);

    void click();
    void setChecked(bool checked) { m_checked = checked; }
    bool checked() const { return m_checked; }
    Material* material() const { return m_material; }
    // The colour shown (the material's colour for a material button).
    float* colour() const;
    GlTexture* texture() const;
    bool textured() const { return texture() != nullptr; }
    int size() const { return m_size; }
    bool labelBeside() const { return m_labelBeside; }
    void draw() override;

private:
    float* m_colour = nullptr;
    Material* m_material = nullptr;
    Handler m_handler;
    int m_size;
    bool m_labelBeside;
    bool m_checked = false;
};

// Reads a whole text as a finite number; false for empty text, text with
// anything but one number (spaces around it allowed), NaN and infinities.
bool ParseFiniteNumber(const char* text, double& value);

// A labelled trackbar (positions 0 to 100) with an edit box, bound to a
// float between a minimum and a maximum. Min/max pairs link two sliders as
// partners so the lower stays below the upper.
class FloatSlider : public Control {
public:
    static constexpr int kTrackbarWidth = 50;
    static constexpr int kTrackbarHeight = 20;
    // Wide enough for "4000.00" in the interface font.
    static constexpr int kEditWidth = 54;
    // A label too long for the space left of the trackbar goes above it.
    static constexpr int kLabelAboveHeight = 16;
    // The height of a slider row whose label is label.
    static int RowHeight(const std::string& label, int rowWidth);
    static constexpr int kEditHeight = 15;
    static constexpr float kPartnerGap = 0.1f;
    // A vertical drag over the edit box moves the value one step (a
    // hundredth of the range) per this many pixels; upward raises it.
    static constexpr int kDragPixelsPerStep = 4;

    FloatSlider(std::string label, float* value, float minimum, float maximum);

    // Widens the range to take the variable, keeps it off its partner,
    // places the trackbar and writes the text.
    void Refresh() override;
    // The trackbar was moved to position (0..100) by the user.
    void dragTo(int position);
    // Enter in the edit box or the box lost the focus. Text that is not a
    // finite number changes nothing (false); otherwise the value is clamped
    // to the range and kept off the partner.
    bool submitText(const char* text);
    // Moves the value by steps hundredths of the range (negative: down),
    // within the range and off the partner.
    void stepBy(int steps);
    // The mouse moved pixelsDown (negative: up) while dragging in the edit
    // box with the left button held: one step per kDragPixelsPerStep.
    void dragEditBox(float pixelsDown);
    // Moves the bounds (the trackbar follows); the variable is left alone
    // until the next Refresh.
    void setRange(float minimum, float maximum);
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    float value() const { return *m_value; }
    int trackbarPosition() const { return m_position; }
    const char* text() const { return m_text; }

    // lower stays at least kPartnerGap below upper.
    static void Link(FloatSlider& lower, FloatSlider& upper);

    void draw() override;

private:
    void store(float value);
    float keptOffPartners(float value) const;

    float* m_value;
    float m_minimum;
    float m_maximum;
    FloatSlider* m_lowerPartner = nullptr;
    FloatSlider* m_upperPartner = nullptr;
    int m_position = 0;
    float m_shown = 0.0f;
    char m_text[32] = {};
    char m_edit[101] = {};
    bool m_editDragging = false;
    float m_dragCarry = 0.0f;
};

// As the float slider, for a whole number.
class IntSlider : public Control {
public:
    IntSlider(std::string label, int* value, int minimum, int maximum);

    void Refresh() override;
    void dragTo(int position);
    bool submitText(const char* text);
    // As the float slider's, one step being 1.
    void stepBy(int steps);
    void dragEditBox(float pixelsDown);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return *m_value; }
    int trackbarPosition() const { return m_position; }
    const char* text() const { return m_text; }

    void draw() override;

private:
    void store(int value);

    int* m_value;
    int m_minimum;
    int m_maximum;
    int m_position = 0;
    int m_shown = 0;
    char m_text[32] = {};
    char m_edit[101] = {};
    bool m_editDragging = false;
    float m_dragCarry = 0.0f;
};

// A drop-down list bound to an index into its texts. A row too narrow for
// the label and the longest text beside each other shows the label above
// the list.
class ChoiceList : public Control {
public:
    static constexpr int kListHeight = 20;
    static constexpr int kLabelAboveHeight = 16;
    // The height of a list row of rowWidth showing label and texts.
    static int RowHeight(const std::string& label, const std::vector<std::string>& texts, int rowWidth);

    ChoiceList(std::string label, int* index, Handler handler = {})
        : Control(std::move(label)), m_index(index), m_handler(std::move(handler))
    {
    }
    void addText(std::string text) { m_texts.push_back(std::move(text)); }
    // Shows index without running the handler (out of range: no selection).
    void select(int index) { *m_index = index; }
    // The user chose index: stored, then the handler runs.
    void choose(int index);
    int selected() const { return *m_index; }
    const std::vector<std::string>& texts() const { return m_texts; }
    void draw() override;

private:
    int* m_index;
    Handler m_handler;
    std::vector<std::string> m_texts;
};

// A read-only line of text bound to a string the program changes.
class TextField : public Control {
public:
    TextField(std::string label, const std::string* text) : Control(std::move(label)), m_text(text) {}
    const std::string& text() const { return *m_text; }
    void draw() override;

private:
    const std::string* m_text;
};

// A colour picker bound to one packed 0xAARRGGBB value: a swatch, a
// saturation/value field, a hue strip and edit boxes for red, green and
// blue (0 to 255).
class ColourBox : public Control {
public:
    ColourBox(std::string label, uint32_t* argb, Handler handler = {})
        : Control(std::move(label)), m_argb(argb), m_handler(std::move(handler))
    {
    }
    // The user picked a colour; alpha stays as it was.
    void pick(int red, int green, int blue);
    // An edit box of one component (0 red, 1 green, 2 blue) was submitted;
    // text that is not a finite number changes nothing, values are clamped
    // to 0..255.
    bool submitComponent(int component, const char* text);
    int component(int index) const;
    uint32_t value() const { return *m_argb; }
    void draw() override;

private:
    uint32_t* m_argb;
    Handler m_handler;
    char m_edit[3][8] = {};
    bool m_editing[3] = {};
};
