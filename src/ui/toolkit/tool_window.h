// ToolWindow: a floating window of the editor that lays out labelled
// controls in rows (RowLayout) and owns them.
//
// Windows float inside the main window; positions are client coordinates
// of the main window. A window is hidden until shown, has a fixed width,
// and is as tall as its controls (fit). Each window is registered in the
// program's table of tool windows while it exists; drawAll draws every
// visible one inside a user-interface frame.
//
// Timers: one period per window (1000 ms at creation); tick runs the timer
// handler and sends the Timer message whenever a period has passed.
// The message hook sees the window's messages first (closing, timer); a
// hook that returns true has handled the message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/controls.h"
#include "ui/toolkit/row_layout.h"

enum class WindowMessage { Close, Timer };

class ToolWindow {
public:
    static constexpr int kDefaultTimerMs = 1000;

    // noSystemMenu: no close box.
    ToolWindow(std::string title, int width, bool noSystemMenu);
    ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // The title shown; the window keeps its identity (and position) when a
    // panel renames it.
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& title() const { return m_title; }
    const std::string& name() const { return m_name; }

    // Adds a control at the next place of the layout; the window owns it.
    template <typename T, typename... Args> T& add(Args&&... args)
    {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *control;
        adopt(std::move(control));
        return ref;
    }
    // Adds a control of a size the caller chooses.
    template <typename T, typename... Args> T& addSized(int width, int height, Args&&... args)
    {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        control->rect.width = width;
        control->rect.height = height;
        T& ref = *control;
        adopt(std::move(control));
        return ref;
    }
    Label& addLabel(std::string text);
    Button& addButton(std::string text, Control::Handler handler);
    CheckBox& addCheckBox(std::string text, bool* value, Control::Handler handler = {});
    FloatSlider& addFloatSlider(std::string text, float* value, float minimum, float maximum);
    IntSlider& addIntSlider(std::string text, int* value, int minimum, int maximum);
    // The texts are given here so the row is laid out for the longest.
    ChoiceList& addChoiceList(std::string text, int* index, std::vector<std::string> texts,
                              Control::Handler handler = {});
    ColourBox& addColourBox(uint32_t* argb, Control::Handler handler = {});

    // Ends the current row (centring its controls when asked).
    void addRow(bool centre = false);
    // Sizes the window to its controls and refreshes every control that
    // does not have the focus.
    void fit();
    // Destroys every control and starts the layout again.
    void clear();
    void refreshAll();

    // Moves the window (outer top-left corner).
    void place(int x, int y);
    void show(bool visible);
    bool visible() const { return m_visible; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_layout.width(); }
    int outerWidth() const { return m_layout.fittedWidth(); }
    int outerHeight() const { return m_layout.fittedHeight(); }
    const std::vector<std::unique_ptr<Control>>& controls() const { return m_controls; }
    const RowLayout& layout() const { return m_layout; }

    void setTimer(int periodMs) { m_timerMs = periodMs; }
    int timerPeriod() const { return m_timerMs; }
    std::function<void()> onTimer;
    // Runs the timer when its period has passed since the last run.
    void tick(double nowSeconds);

    std::function<bool(WindowMessage)> messageHook;
    // Sends a message through the hook; an unhandled Close hides the window.
    void send(WindowMessage message);

    // Draws the window and its controls (inside a user-interface frame).
    void draw();
    // Whether the mouse is over the window (as of the last draw).
    bool hovered() const { return m_hovered; }

    // Every tool window that exists, in order of creation.
    static const std::vector<ToolWindow*>& All();
    static void DrawAll();
    static void TickAll(double nowSeconds);
    // Seconds from nowSeconds until the next window timer that someone
    // listens to (onTimer) runs; 0 for a timer not yet started (its first
    // tick starts it), negative when there is none.
    static double SecondsToNextTimer(double nowSeconds);
    // Told when a control gains the focus.
    static std::function<void(Control*)>& FocusListener();

private:
    void adopt(std::unique_ptr<Control> control);

    std::string m_name;
    std::string m_title;
    bool m_closeBox;
    RowLayout m_layout;
    std::vector<std::unique_ptr<Control>> m_controls;
    size_t m_rowStart = 0;
    unsigned m_generation = 0;
    int m_x = 0;
    int m_y = 23;
    bool m_placeRequested = true;
    bool m_visible = false;
    bool m_hovered = false;
    int m_timerMs = kDefaultTimerMs;
    double m_lastTimer = -1.0;
};
