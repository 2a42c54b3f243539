// MainWindow: the one top-level window of the program.
//
// An SDL window with its GL context, the Dear ImGui layer that draws the
// menu bar, the status bar and the tool windows, and the displays that
// core code reaches through the services record: the status text and the
// progress bar.
// The window's client area is split the way a desktop window with a menu
// is: the menu bar on top, below it the 3D view, whose bottom 20 pixels
// the status bar covers.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_picture.h"
#include "platform/frame_reuse.h"
#include "platform/key_tap_latch.h"
#include "platform/window_events.h"
#include "render/gl/gl_context.h"
#include "shared/progress_bar.h"
#include "shared/status_text.h"

class MainWindow : public StatusDisplay, public ProgressDisplay {
public:
    static constexpr int kMenuBarHeight = 20;
    static constexpr int kStatusBarHeight = 20;

    MainWindow() = default;
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the hidden window and its context at the given position and
    // 3D-view size; false when no GL context could be made ("Could not
    // activate GL" is the caller's to show).
    bool create(const char* title, int x, int y, int viewWidth, int viewHeight, bool maximized);
    // Releases the user interface, the context and the window; does
    // nothing the second time.
    void destroy();
    bool exists() const { return m_gl.window != nullptr; }

    void show(bool maximized);
    void setTitle(const char* title);
    // Keeps a copy of the finished frame before its swap, when work that
    // may block the loop for a while is queued behind it: the progress bar
    // is then drawn over that picture until the next frame is shown.
    void keepFrame();
    void swapBuffers();

    SDL_Window* sdlWindow() const { return m_gl.window; }
    int samples() const { return m_gl.samples; }
    void position(int& x, int& y) const;
    void viewSize(int& width, int& height) const;
    bool minimized() const;
    bool maximized() const;

    // Hands one event to the user interface and then to the input state.
    // The release of a key tapped within one frame waits for the frame's
    // end (see KeyTapLatch).
    void processEvent(const SDL_Event& event, WindowListener& listener);
    // The same for the user interface alone (modal dialogs).
    void processUiEvent(const SDL_Event& event);

    // User-interface frame: everything drawn with ImGui goes between these.
    // underIsPicture: an opaque picture covers the whole frame under the
    // user interface (the scene under a dialog, see RunModalLoop), so a
    // frame that differs from the last in a blinking cursor alone may be
    // drawn as the last frame plus the cursor's rectangle (FrameReuse).
    void beginUiFrame();
    void endUiFrame(bool underIsPicture = false);
    bool inUiFrame() const { return m_inUiFrame; }
    bool uiReady() const { return m_uiFramesDrawn > 0; }
    // The pointer is over a menu, a tool window or another control.
    bool uiWantsMouse() const;
    bool uiWantsKeyboard() const;
    // The left button's press seen in this frame was the second of a double
    // click, as the desktop times it (however long the frames took).
    bool doubleClickedThisFrame() const { return m_doubleClick; }
    // Draws the status bar (and the progress bar while one is shown); call
    // inside a user-interface frame.
    void drawStatusBar();

    // ---- What still wants a frame when no new event comes ----
    // Events (input, window changes) were handled since the last
    // user-interface frame ended, including key events the tap latch
    // handed on after it.
    bool eventsSinceFrame() const { return m_eventsSinceFrame; }
    // Key or button events held back until the next frame.
    bool inputHeldBack() const { return !m_heldListeners.empty(); }
    // The user interface has not settled: its last frame looked different
    // from the one before (a hover, a menu, a window or a fade), or a
    // window is still measuring itself, drawn hidden for a frame. A run of
    // changes that no event started ends after kMaxUiSettleFrames, so text
    // that changes with every frame (the frame rate) cannot keep the loop
    // drawing for good.
    static constexpr int kMaxUiSettleFrames = 30;
    bool uiSettling() const;
    // The status text is not the one the last frame drew.
    bool statusChanged() const { return m_drawnStatus != GetStatusText(); }
    // The progress bar is up, or came or went since the last frame.
    bool progressShown() const { return m_barShown || m_barChanged; }
    // Seconds until the user interface wants a frame of its own (the
    // blinking cursor of the text field being edited); negative: none.
    double secondsToUiTimer() const;

    // StatusDisplay: while no frame runs (long work blocks the loop) the
    // new text is drawn at once.
    void showStatusText(const char* text) override;
    // ProgressDisplay.
    bool clientSize(int& width, int& height) override;
    void showBar(int x, int y, int width, int height) override;
    void moveBar(int wholePercent) override;
    void hideBar() override;

private:
    void drawImmediately();
    void applyEvent(const SDL_Event& event, WindowListener* listener);
    // After a frame: the key releases the latch held back.
    void releaseHeldKeys();
    // After a user-interface frame: did it look like the one before?
    void noteUiFrameLooks(uint64_t looks);

    GlWindow m_gl;
    FramePicture m_kept;        // the frame before queued commands
    bool m_keepPending = false; // kept for the frame about to be swapped
    bool m_frameKept = false;   // the frame on screen is m_kept
    // Drawing the bars while long work blocks the loop: at most one picture
    // per kImmediateMs, unless the text changed.
    static constexpr uint64_t kImmediateMs = 40;
    uint64_t m_lastImmediateTicks = 0;
    std::string m_immediateStatus;
    KeyTapLatch m_keyLatch;
    bool m_doubleClick = false;
    std::vector<WindowListener*> m_heldListeners; // per held event; nullptr: user interface only
    bool m_imguiUp = false;
    bool m_inUiFrame = false;
    int m_uiFramesDrawn = 0;
    // The pointer as the motion events report it, in window pixels.
    bool m_motionSeen = false;
    float m_motionX = 0.0f;
    float m_motionY = 0.0f;

    bool m_eventsSinceFrame = false;
    // The text field being edited has its blinking cursor off just now.
    bool textCursorBlinkedOff() const;
    // Digests of the last frame's user-interface drawing with the text
    // cursor shown (or no cursor) [0] and with it blinked off [1].
    uint64_t m_uiLooks[2] = {0, 0};
    FrameReuse m_frameReuse;
    int m_uiChangeRun = 0;      // frames in a row that looked different, since the last event
    bool m_uiChanged = false;   // the last frame looked different from the one before
    bool m_uiMeasuring = false; // a window was drawn hidden to measure itself
    std::string m_drawnStatus;
    uint64_t m_uiFrameEnded = 0; // performance counter when the last frame ended

    bool m_barShown = false;
    bool m_barChanged = false;
    int m_barX = 0;
    int m_barY = 0;
    int m_barWidth = 0;
    int m_barHeight = 0;
    int m_barPercent = 0;
};
