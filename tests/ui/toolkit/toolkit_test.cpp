/*
 * Exercises the UI toolkit without a running program: RowLayout's row-by-row placement with
 * 3-pixel margins, the controls' handling of clicks, typed text, trackbar drags and vertical drags
 * over the edit box, and ToolWindow's timer, message hook, fitting and clearing. Controls write
 * through pointers to the test's own variables and read them back, so most checks look at those
 * variables. Sliders map their range onto trackbar positions 0 to 100, clamp or refuse typed
 * input, and keep linked pairs 0.1 apart. The last two tests drive the real ImGui draw code
 * headless, the second feeding mouse frames to drag across an edit box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <imgui.h>

#include "props/material.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/row_layout.h"
#include "ui/toolkit/tool_window.h"

namespace {

TEST(RowLayout, PlacesControlsInRowsThatWrapAtTheWindowWidth)
{
    // The toolbar: 73 pixels wide, two 32-pixel buttons to a row.
    RowLayout toolbar(73);
    // With a 3-pixel margin the first button lands at x 3; the second starts at 3 + 32 + 3 = 38,
    // and a third at 38 + 32 + 3 = 73 would pass the 73-pixel width, so it wraps to x 3 on a row
    // at 32 + 3 = 35.
    ControlRect first = toolbar.place(32, 32);
    ControlRect second = toolbar.place(32, 32);
    ControlRect third = toolbar.place(32, 32);
    EXPECT_EQ(first.x, 3);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(second.x, 38);
    EXPECT_EQ(second.y, 0);
    EXPECT_EQ(third.x, 3);
    EXPECT_EQ(third.y, 35);
    // The lowest control ends at 35 + 32 = 67, and the expected 70 adds the 3-pixel margin below
    // it.
    EXPECT_EQ(toolbar.lowestBottom(), 70);
    EXPECT_EQ(toolbar.fittedWidth(), 75);
    EXPECT_EQ(toolbar.fittedHeight(), 95);

    // A new row starts below the lowest control; an empty row adds a margin.
    RowLayout panel(180);
    panel.place(40, 20);
    panel.place(40, 30);
    // The taller 30-pixel control sets the row's bottom, so the next row starts at 30 + 3 = 33;
    // calling newRow again on an empty row only adds another margin, giving 36.
    panel.newRow();
    EXPECT_EQ(panel.rowTop(), 33);
    panel.newRow();
    EXPECT_EQ(panel.rowTop(), 36);
    // 174 pixels plus a 3-pixel margin on each side exactly fills the 180-pixel width, so the
    // control stays on the new row at x 3.
    ControlRect next = panel.place(174, 20);
    EXPECT_EQ(next.x, 3);
    EXPECT_EQ(next.y, 36);
}

TEST(RowLayout, CentringShiftsTheRowByHalfItsFreeSpace)
{
    ToolWindow window("Centre Test", 180, true);
    window.add<ToggleButton>("a", Control::Handler{});
    Control& a = *window.controls()[0];
    ASSERT_EQ(a.rect.x, 3);
    const int width = a.rect.width;
    // addRow(true) centres the finished row by moving the controls already placed in it, so the
    // first button's rect changes after the call.
    window.addRow(true);
    // next x was 3 + width + 3; shift (180 - next x) / 2 - 2.
    EXPECT_EQ(a.rect.x, 3 + (180 - (6 + width)) / 2 - 2);
}

TEST(Controls, ButtonsAndCheckBoxesRunTheirHandlersAndWriteTheirVariables)
{
    int clicks = 0;
    // A Button has no bound variable: clicking only runs the handler and marks the control
    // changed.
    Button button("Generate", [&](Control&) { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1);
    // takeChanged reports the pending change and clears it, so a second call returns false.
    EXPECT_TRUE(button.takeChanged());
    EXPECT_FALSE(button.takeChanged());
    // A disabled control ignores clicks: the handler does not run and the count stays 1.
    button.Enable(false);
    button.click();
    EXPECT_EQ(clicks, 1);

    bool fog = false;
    int handled = 0;
    // A click flips the bound bool and runs the handler.
    CheckBox box("Fog", &fog, [&](Control&) { ++handled; });
    box.click();
    EXPECT_TRUE(fog);
    EXPECT_EQ(handled, 1);
    fog = false; // the program changes it: the box shows it at once
    EXPECT_FALSE(box.checked());
    // Disabled, the box no longer writes its variable on a click.
    box.Enable(false);
    box.click();
    EXPECT_FALSE(fog);

    bool grid = false;
    // Given a bool pointer, the toggle is bound to grid: a click writes grid and checked()
    // reflects it.
    ToggleButton bound("Grid", Control::Handler{}, nullptr, &grid);
    bound.click();
    EXPECT_TRUE(grid);
    EXPECT_TRUE(bound.checked());
    // Without a bound variable the toggle holds its own state, which only the handler changes here
    // through setChecked.
    ToggleButton toggle("Raise", [](Control& c) { static_cast<ToggleButton&>(c).setChecked(true); });
    EXPECT_FALSE(toggle.checked());
    toggle.click();
    EXPECT_TRUE(toggle.checked());
}

TEST(Controls, ColourButtonsShowTheirColourOrMaterial)
{
    float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    int clicks = 0;
    ColourButton plain("Ambient", colour, [&](Control&) { ++clicks; });
    // colour() hands back the very array passed in; EXPECT_EQ compares the pointers.
    EXPECT_EQ(plain.colour(), colour);
    EXPECT_FALSE(plain.textured());
    plain.click();
    EXPECT_EQ(clicks, 1);

    Material material(0.1f, 0.2f, 0.3f, 1.0f);
    // Built from a Material, the button shows the material's colour array and keeps the material
    // pointer; 24 is its reported size.
    ColourButton slot("Paint 1", &material, Control::Handler{}, 24, true);
    EXPECT_EQ(slot.colour(), material.colour);
    EXPECT_EQ(slot.material(), &material);
    EXPECT_EQ(slot.size(), 24);
}

TEST(Controls, FloatSliderShowsEditsAndWidensItsRange)
{
    float value = 0.25f;
    FloatSlider slider("Strength", &value, 0.0f, 1.0f);
    // Trackbar positions run 0 to 100 over the range: 0.25 in [0, 1] gives 25, and the text shows
    // two decimals.
    EXPECT_EQ(slider.trackbarPosition(), 25);
    EXPECT_STREQ(slider.text(), "0.25");

    // Typed values are clamped to the range: 5 becomes 1.0 at position 100, and an accepted edit
    // marks the slider changed.
    EXPECT_TRUE(slider.submitText("5"));
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(slider.trackbarPosition(), 100);
    EXPECT_TRUE(slider.takeChanged());

    // Position 40 maps back to 0 + 40 / 100 * (1 - 0) = 0.4.
    slider.dragTo(40);
    EXPECT_FLOAT_EQ(value, 0.4f);
    EXPECT_STREQ(slider.text(), "0.40");

    value = 2.0f; // set by the program, outside the range
    // Refresh widens the range to take in a program-set value rather than clamping it, so the
    // maximum grows to 2.0 and the trackbar sits at 100.
    slider.Refresh();
    EXPECT_FLOAT_EQ(slider.maximum(), 2.0f);
    EXPECT_EQ(slider.trackbarPosition(), 100);
    EXPECT_STREQ(slider.text(), "2.00");

    // While disabled, both dragging and typing leave the value at 2.0, and submitText reports the
    // refusal.
    slider.Enable(false);
    slider.dragTo(0);
    EXPECT_FALSE(slider.submitText("0.5"));
    EXPECT_FLOAT_EQ(value, 2.0f);
}

TEST(Controls, EditBoxesRefuseTextThatIsNotAFiniteNumber)
{
    // Each entry is refused: not-a-number and infinite spellings, empty or blank text, trailing
    // junk, and 1e999, which overflows float.
    const char* const refused[] = {"nan", "NaN", "inf", "-inf", "", "  ", "abc", "1e999", "0.5x", "infinity"};
    // A fresh pair of sliders per entry keeps one refusal from affecting the next; after a refusal
    // the text reverts to the value and no change is pending.
    for (const char* text : refused) {
        float value = 0.5f;
        FloatSlider slider("Softness", &value, 0.0f, 1.0f);
        EXPECT_FALSE(slider.submitText(text)) << '"' << text << '"';
        EXPECT_FLOAT_EQ(value, 0.5f) << '"' << text << '"';
        EXPECT_STREQ(slider.text(), "0.50");
        EXPECT_FALSE(slider.changed());

        int whole = 8;
        IntSlider lod("LOD", &whole, 4, 40);
        EXPECT_FALSE(lod.submitText(text)) << '"' << text << '"';
        EXPECT_EQ(whole, 8);
    }
    float value = 0.5f;
    FloatSlider slider("Softness", &value, 0.0f, 1.0f);
    // Spaces around a number do not make it refused.
    EXPECT_TRUE(slider.submitText(" 0.75 "));
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST(Controls, SliderWithoutWidthNeverDividesByZero)
{
    float value = 5.0f;
    // With minimum equal to maximum the range has no width: the trackbar stays at 0 and a drag
    // leaves the value at 5 and finite.
    FloatSlider slider("Fixed", &value, 5.0f, 5.0f);
    EXPECT_EQ(slider.trackbarPosition(), 0);
    slider.dragTo(70);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_TRUE(std::isfinite(value));

    int whole = 3;
    IntSlider ints("Fixed", &whole, 3, 3);
    EXPECT_EQ(ints.trackbarPosition(), 0);
    ints.dragTo(100);
    EXPECT_EQ(whole, 3);

    // A variable that is not a number starts again from the minimum.
    float broken = std::numeric_limits<float>::quiet_NaN();
    // Construction replaces a NaN variable with the minimum and keeps the given maximum.
    FloatSlider repaired("Broken", &broken, 1.0f, 10.0f);
    EXPECT_FLOAT_EQ(broken, 1.0f);
    EXPECT_FLOAT_EQ(repaired.maximum(), 10.0f);
}

TEST(Controls, IntSliderShowsWholeNumbers)
{
    int lod = 8;
    IntSlider slider("LOD", &lod, 4, 40);
    EXPECT_EQ(slider.trackbarPosition(), 11); // trunc(4 / 36 * 100)
    EXPECT_STREQ(slider.text(), "8");
    slider.dragTo(100);
    EXPECT_EQ(lod, 40);
    // Typed text is read as a number and rounded to the nearest whole: 12.6 gives 13, while 100 is
    // clamped to the maximum 40.
    EXPECT_TRUE(slider.submitText("12.6"));
    EXPECT_EQ(lod, 13);
    EXPECT_TRUE(slider.submitText("100"));
    EXPECT_EQ(lod, 40);
    lod = 2;
    // As with floats, Refresh widens the minimum down to a program-set 2, which puts the trackbar
    // at 0.
    slider.Refresh();
    EXPECT_EQ(slider.minimum(), 2);
    EXPECT_EQ(slider.trackbarPosition(), 0);
}

TEST(Controls, VerticalDragOverTheEditBoxStepsTheValue)
{
    // Pixels moved (negative: up) in the calls of one drag, and the values
    // reached: a hundredth of the range (or 1 for whole numbers) per four
    // pixels, leftovers carried to the next move, the range never left.
    struct Case {
        float moves[3];
        float expectFloat; // [0, 200] from 100
        int expectInt;     // [4, 40] from 8
    };
    // Per step the float moves 200 / 100 = 2 and the int 1: -4 is one step up (102, 9); -3 then -3
    // is 6 pixels, one step with 2 carried (102, 9); -8, +8, +8 nets two steps down (96, 6); plus
    // or minus 1000 pins to the ends; -2 then +1 nets one pixel, no step.
    const Case cases[] = {
        {{-4.0f, 0.0f, 0.0f}, 102.0f, 9},     {{-3.0f, -3.0f, 0.0f}, 102.0f, 9}, {{-8.0f, 8.0f, 8.0f}, 96.0f, 6},
        {{-1000.0f, 0.0f, 0.0f}, 200.0f, 40}, {{1000.0f, 0.0f, 0.0f}, 0.0f, 4},  {{-2.0f, 1.0f, 0.0f}, 100.0f, 8},
    };
    for (const Case& c : cases) {
        float value = 100.0f;
        FloatSlider slider("Radius", &value, 0.0f, 200.0f);
        int whole = 8;
        IntSlider lod("LOD", &whole, 4, 40);
        for (float move : c.moves) {
            slider.dragEditBox(move);
            lod.dragEditBox(move);
        }
        EXPECT_FLOAT_EQ(value, c.expectFloat) << c.moves[0];
        EXPECT_EQ(whole, c.expectInt) << c.moves[0];
        // With a 200-wide range the trackbar position is the value halved.
        EXPECT_EQ(slider.trackbarPosition(), static_cast<int>(c.expectFloat / 2.0f));
    }
    // A disabled slider does not move; a partner stops the drag short of it.
    float value = 0.5f;
    FloatSlider off("Softness", &value, 0.0f, 1.0f);
    off.Enable(false);
    off.dragEditBox(-40.0f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    float low = 100.0f;
    float high = 102.0f;
    FloatSlider lower("Near", &low, 0.0f, 1000.0f);
    FloatSlider upper("Far", &high, 0.0f, 1000.0f);
    FloatSlider::Link(lower, upper);
    // 400 pixels up is 100 steps of 1000 / 100 = 10, far past the partner, so the value stops 0.1
    // below 102 and the move still counts as a change.
    lower.dragEditBox(-400.0f);
    EXPECT_NEAR(low, 101.9f, 1e-3f);
    EXPECT_TRUE(lower.takeChanged());
}

TEST(Controls, LinkedSlidersKeepTheLowerBelowTheUpper)
{
    float low = 100.0f;
    float high = 200.0f;
    FloatSlider lower("Near", &low, 0.0f, 1000.0f);
    FloatSlider upper("Far", &high, 0.0f, 1000.0f);
    FloatSlider::Link(lower, upper);

    struct Case {
        FloatSlider* slider;
        const char* text;
        float expectLow;
        float expectHigh;
    };
    // For the upper slider, 199.9 equals the lower value and becomes 199.9 + 0.1 = 200; 10 lies
    // below the partner and also becomes 200; 500 is taken as typed.
    const Case cases[] = {
        {&lower, "150", 150.0f, 200.0f},                                    // inside: taken as typed
        {&lower, "200", 199.9f, 200.0f},                                    // not below the partner: 0.1 below it
        {&lower, "900", 199.9f, 200.0f}, {&upper, "199.9", 199.9f, 200.0f}, // not above the partner: 0.1 above it
        {&upper, "10", 199.9f, 200.0f},  {&upper, "500", 199.9f, 500.0f},
    };
    for (const Case& c : cases) {
        // Cases run in order on the same pair, so each starts from the values the one before left.
        c.slider->submitText(c.text);
        EXPECT_NEAR(low, c.expectLow, 1e-3f) << c.text;
        EXPECT_NEAR(high, c.expectHigh, 1e-3f) << c.text;
    }
    // A value the program moved across its partner is moved back on refresh.
    low = 600.0f;
    // Refresh moves the program-set 600 back to 0.1 below the upper's 500.
    lower.Refresh();
    EXPECT_NEAR(low, 499.9f, 1e-3f);
    // Dragging across the partner stops short of it as well.
    upper.dragTo(0);
    EXPECT_NEAR(high, low + 0.1f, 1e-3f);
}

TEST(Controls, ChoiceListsAndTextFieldsShowTheirVariables)
{
    int mode = 1;
    int handled = 0;
    ChoiceList list("Color Mode", &mode, [&](Control&) { ++handled; });
    for (const char* text : {"add", "add minus half", "multiply"})
        list.addText(text);
    // choose acts as a user pick: it writes the index and runs the handler.
    list.choose(2);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(handled, 1);
    list.choose(3); // no such entry
    // -1 is ignored as well, so mode and the handler count stay unchanged.
    list.choose(-1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(handled, 1);
    // select writes the index without running the handler.
    list.select(0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(handled, 1);

    std::string name = "sky_back.png";
    TextField field("Back", &name);
    // The field reads the bound string each time, so clearing it shows at once.
    name = "";
    EXPECT_EQ(field.text(), "");
}

TEST(ToolWindow, ListsTooWideForTheirRowShowTheLabelAbove)
{
    // 174 pixels inside a 180-pixel window, 7 pixels a character.
    struct Case {
        const char* label;
        std::vector<std::string> texts;
        int height;
    };
    // A height of 36 means the label sits on its own row above the list; 20 is a single row, as
    // when the texts fit or there is no label to move.
    const Case cases[] = {
        {"Color Mode", {"add", "add minus half", "multiply"}, 36}, // 10 + 14 characters do not fit
        {"Color Mode", {"add", "multiply"}, 20},
        {"", {"a text far too long for any row of this window"}, 20}, // no label to move
    };
    for (const Case& c : cases) {
        ToolWindow window("List Test", 180, true);
        int index = 0;
        ChoiceList& list = window.addChoiceList(c.label, &index, c.texts);
        // addChoiceList keeps the texts it was given, in order.
        EXPECT_EQ(list.rect.height, c.height) << c.label << " " << c.texts[0];
        EXPECT_EQ(list.texts(), c.texts);
    }
}

TEST(Controls, ColourBoxPicksRgbAndKeepsAlpha)
{
    // The colour is packed as ARGB: alpha 0x80 in the top byte, then red 0x11, green 0x22 and blue
    // 0x33, which components 0 to 2 read back.
    uint32_t colour = 0x80112233u;
    int handled = 0;
    ColourBox box("Color Box", &colour, [&](Control&) { ++handled; });
    EXPECT_EQ(box.component(0), 0x11);
    EXPECT_EQ(box.component(1), 0x22);
    EXPECT_EQ(box.component(2), 0x33);
    // Picking replaces the three colour bytes and keeps alpha: 255, 0, 128 gives 0x80FF0080.
    box.pick(255, 0, 128);
    EXPECT_EQ(colour, 0x80FF0080u);
    // 300 is clamped to 255, setting green to FF.
    EXPECT_TRUE(box.submitComponent(1, "300"));
    EXPECT_EQ(colour, 0x80FFFF80u);
    EXPECT_FALSE(box.submitComponent(2, "nan"));
    EXPECT_FALSE(box.submitComponent(2, ""));
    EXPECT_EQ(colour, 0x80FFFF80u);
    // Only the pick and the accepted edit ran the handler; refused text did not.
    EXPECT_EQ(handled, 2);
}

TEST(ToolWindow, TimerRunsOncePerPeriodAndTheHookSeesMessagesFirst)
{
    ToolWindow window("Timer Test", 180, false);
    int timers = 0;
    window.onTimer = [&] { ++timers; };
    // The first tick starts the timer: 10.5 is too early, 11.0 fires, and 11.9 does not fire
    // again.
    window.tick(10.0);
    window.tick(10.5);
    EXPECT_EQ(timers, 0);
    window.tick(11.0);
    EXPECT_EQ(timers, 1);
    window.tick(11.9);
    EXPECT_EQ(timers, 1);

    window.show(true);
    window.send(WindowMessage::Close); // no hook: closing hides
    EXPECT_FALSE(window.visible());

    int closes = 0;
    window.show(true);
    // A hook returning true claims the message, so Close no longer hides the window; returning
    // false leaves other messages to the default handling.
    window.messageHook = [&](WindowMessage message) {
        if (message != WindowMessage::Close) return false;
        ++closes;
        return true;
    };
    window.send(WindowMessage::Close);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.visible());
    // Ticking at 13.0 after a gap fires once, taking the count from 1 to 2.
    window.tick(13.0);
    EXPECT_EQ(timers, 2);
}

TEST(ToolWindow, FitRefreshesControlsAndClearEmptiesTheWindow)
{
    ToolWindow window("Fit Test", 180, true);
    float radius = 10.0f;
    // The slider is built showing 10; the later change to 50 appears only once fit refreshes the
    // controls.
    FloatSlider& slider = window.addFloatSlider("Radius", &radius, 1.0f, 100.0f);
    window.addRow();
    bool flag = false;
    window.addCheckBox("Height", &flag);
    radius = 50.0f;
    window.fit();
    EXPECT_STREQ(slider.text(), "50.00");
    EXPECT_EQ(window.controls().size(), 2u);
    // The slider's row is 20 high, so after addRow the check box starts at 20 + 3 = 23.
    EXPECT_EQ(window.controls()[1]->rect.y, 23);
    // The check box ends at 23 + 20 = 43; the margin of 3 and a further 25 make the window's outer
    // height.
    EXPECT_EQ(window.outerHeight(), 23 + 20 + 3 + 25);
    // clear removes every control and resets the layout, so lowestBottom returns to 0.
    window.clear();
    EXPECT_TRUE(window.controls().empty());
    EXPECT_EQ(window.layout().lowestBottom(), 0);
}

// Every control kind drawn by ImGui without a display: the draw code must
// hold together (and stay clean under the sanitizers).
TEST(ToolWindow, DrawsEveryControlKindHeadless)
{
    // ImGui needs a display size, a positive frame time and a built font atlas before NewFrame;
    // GetTexDataAsRGBA32 builds the atlas, and its pixels are not used further.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    ToolWindow window("Every Control", 180, false);
    float value = 0.5f;
    int whole = 8;
    bool flag = true;
    int choice = 1;
    uint32_t argb = 0xFF336699u;
    float colour[4] = {1, 0, 0, 1};
    Material material(0, 1, 0, 1);
    std::string text = "name.png";
    int clicks = 0;
    window.addLabel("Slope");
    window.addButton("Set Palette", [&](Control&) { ++clicks; });
    window.add<ToggleButton>("Raise", Control::Handler{});
    window.addCheckBox("Fog", &flag);
    window.addFloatSlider("Radius", &value, 0.0f, 1.0f);
    // The IntSlider is disabled, so its disabled draw path runs as well.
    window.addIntSlider("LOD", &whole, 4, 40).Enable(false);
    window.addChoiceList("Color Mode", &choice, {"add", "multiply"});
    window.add<ColourButton>("Ambient", colour, Control::Handler{});
    window.add<ColourButton>("Paint 1", &material, Control::Handler{}, 24, true);
    window.add<TextField>("Back", &text);
    window.addColourBox(&argb);
    window.fit();
    window.place(10, 30);
    window.show(true);
    // Three frames with no mouse input: no handler runs and the values stay as set.
    for (int frame = 0; frame < 3; ++frame) {
        ImGui::NewFrame();
        ToolWindow::DrawAll();
        ImGui::Render();
    }
    // Drawing keeps the position set by place.
    EXPECT_EQ(window.x(), 10);
    EXPECT_EQ(window.y(), 30);
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(value, 0.5f);
    ImGui::DestroyContext(context);
}

// The edit box drawn by ImGui: a press in it that moves up changes the
// value step by step (not the text selection), and the box shows the value.
TEST(ToolWindow, MouseDraggedUpOverAnEditBoxRaisesTheValue)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    struct Case {
        float pixelsPerFrame;
        float expect;
    };
    // Five frames of motion after the press, four pixels a step.
    const Case cases[] = {{-8.0f, 60.0f}, {6.0f, 43.0f}, {0.0f, 50.0f}};
    for (const Case& c : cases) {
        ToolWindow window("Drag Test", 180, true);
        float value = 50.0f;
        FloatSlider& slider = window.addFloatSlider("Radius", &value, 0.0f, 100.0f);
        window.fit();
        window.place(10, 30);
        window.show(true);
        // Sets the mouse position and left button, then runs one whole frame.
        auto frame = [&](float x, float y, bool down) {
            io.MousePos = ImVec2(x, y);
            io.MouseDown[0] = down;
            ImGui::NewFrame();
            ToolWindow::DrawAll();
            ImGui::Render();
        };
        // The first frame, with the mouse away at the origin, draws the window once before any
        // aiming or press.
        frame(0.0f, 0.0f, false);
        // The edit box sits right of the label and the trackbar, below the
        // title bar (the font's height and the windows' frame padding of 2).
        const float boxX = 10.0f + static_cast<float>(slider.rect.x + slider.rect.width) - 20.0f;
        const float top = ImGui::GetFontSize() + 2.0f * 2.0f + 2.0f;
        float y = 30.0f + top + static_cast<float>(slider.rect.y) + 7.0f;
        // The mouse moves onto the box in one frame and is pressed in the next, so the press
        // starts on the box.
        frame(boxX, y, false);
        frame(boxX, y, true);
        for (int i = 0; i < 5; ++i) {
            y += c.pixelsPerFrame;
            frame(boxX, y, true);
        }
        // Two frames with the button up follow the motion before the value and text are checked.
        frame(boxX, y, false);
        frame(boxX, y, false);
        EXPECT_FLOAT_EQ(value, c.expect) << c.pixelsPerFrame;
        char shown[16];
        // The box shows the value with two decimals, so 60 appears as 60.00.
        std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(c.expect));
        EXPECT_STREQ(slider.text(), shown);
    }
    ImGui::DestroyContext(context);
}

} // namespace
