// Keys tapped and buttons clicked faster than a frame still count.
//
// The loop handles every waiting event before it draws a frame, and the
// user interface reads key and button states once per frame: a key pressed
// and released between two frames would never be seen down, and the two
// clicks of a double click would be one. The latch lets each key and
// button change its state once per frame and holds back its later events
// (a release, a second tap) until the next frame has been drawn; the main
// window then hands the held events on, in order. Once a key or button has
// gone down since the last frame, every release waits too: a chord typed
// faster than a frame (Ctrl let go just after S goes down) stays a chord.
#pragma once

#include <SDL_events.h>

#include <vector>

class KeyTapLatch {
public:
    // True when a key, button or text event must wait: the key or button
    // already went down or up since the last frame, it is a release after
    // some press since the last frame, or an earlier such event is waiting
    // (so their order is kept). Other events pass.
    bool holdBack(const SDL_Event& event);
    // After a frame: the held events in arrival order; hand them on through
    // holdBack again, since each key still changes once per frame.
    std::vector<SDL_Event> frameDone();

private:
    bool changedThisFrame(int id) const;

    std::vector<int> m_changed;
    bool m_pressedSinceFrame = false;
    std::vector<SDL_Event> m_held;
};
