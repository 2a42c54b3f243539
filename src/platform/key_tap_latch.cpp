#include "platform/key_tap_latch.h"

#include <algorithm>

namespace {

constexpr int kNotInput = -1;
constexpr int kText = -2;

// Keys by scancode, mouse buttons after them; text has no state of its own.
int inputId(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return static_cast<int>(event.key.keysym.scancode);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return SDL_NUM_SCANCODES + event.button.button;
    case SDL_TEXTINPUT:
        return kText;
    default:
        return kNotInput;
    }
}

} // namespace

bool KeyTapLatch::changedThisFrame(int id) const
{
    return std::find(m_changed.begin(), m_changed.end(), id) != m_changed.end();
}

bool KeyTapLatch::holdBack(const SDL_Event& event)
{
    const int id = inputId(event);
    if (id == kNotInput) return false;
    // Keys, buttons and text keep their order: "ab" and then Return stay in order.
    const bool release = event.type == SDL_KEYUP || event.type == SDL_MOUSEBUTTONUP;
    if (!m_held.empty() || (id != kText && changedThisFrame(id)) || (release && m_pressedSinceFrame)) {
        m_held.push_back(event);
        return true;
    }
    // Auto-repeat changes nothing.
    const bool repeat = event.type == SDL_KEYDOWN && event.key.repeat;
    if (id != kText && !repeat) m_changed.push_back(id);
    if (!repeat && (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN)) m_pressedSinceFrame = true;
    return false;
}

std::vector<SDL_Event> KeyTapLatch::frameDone()
{
    m_changed.clear();
    m_pressedSinceFrame = false;
    std::vector<SDL_Event> held;
    held.swap(m_held);
    return held;
}
