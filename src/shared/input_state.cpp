/*
 * Turns window events into the per-frame key, button and mouse flags of the single InputState,
 * which endFrame clears after each frame.
 */
#include "shared/input_state.h"

#include <cstring>

namespace {
bool validKey(int key) { return key >= 0 && key < 256; }
}  // namespace

void InputState::pressKey(int key)
{
    if (!validKey(key)) return;
    // keyPressed is set only on the up-to-down change, so a repeated press without a release is
    // not counted again.
    if (!keyDown[key]) keyPressed[key] = true;
    keyDown[key] = true;
}

void InputState::releaseKey(int key)
{
    if (!validKey(key)) return;
    // A release without a press does not flip the toggle.
    if (keyDown[key]) keyToggle[key] = !keyToggle[key];
    keyDown[key] = false;
}

// Only keyDown is cleared; toggles and this frame's presses stay.
void InputState::releaseAllKeys() { std::memset(keyDown, 0, sizeof keyDown); }

void InputState::pressButton(MouseButton button, bool altHeld)
{
    buttonDown[button] = true;
    altAtPress = altHeld;
    capturing = true;
}

void InputState::releaseButton(MouseButton button)
{
    capturing = false;
    if (buttonDown[button]) buttonClicked[button] = true;
    buttonDown[button] = false;
}

void InputState::moveMouse(int x, int y)
{
    // Movement adds up over every event of a frame until endFrame resets it.
    mouseDx += x - mouseX;
    mouseDy += y - mouseY;
    mouseX = x;
    mouseY = y;
}

void InputState::endFrame()
{
    mouseDx = 0;
    mouseDy = 0;
    std::memset(buttonClicked, 0, sizeof buttonClicked);
    std::memset(keyPressed, 0, sizeof keyPressed);
    wheel = 0;
}

void InputState::dropMouseGesture()
{
    mouseDx = 0;
    mouseDy = 0;
    std::memset(buttonClicked, 0, sizeof buttonClicked);
    // capturing is left as it is; only releaseButton clears it.
    std::memset(buttonDown, 0, sizeof buttonDown);
    wheel = 0;
}

InputState& Input()
{
    static InputState state;
    return state;
}
