// RedrawGate: whether the message loop draws a frame now or sleeps until
// the next event.
//
// Drawing a frame that looks exactly like the last one costs a software
// renderer a good part of a core, so the loop draws only when something
// may look different: events arrived (input, the window exposed, resized or
// focused), the camera moves or its smoothing has not yet come to rest, a
// tool works every frame (a button held, a stroke open), work waits for a
// frame (commands run after the last one, deferred requests, key releases
// held back by the tap latch, dropped files), the status text or the
// progress bar changed, or the user interface has not settled (its last
// frame still differed from the one before: a hover change, a window
// appearing, a fade). A run with a fixed number of frames draws every one.
// Otherwise the loop waits for an event, but no longer than the nearest
// timer that wants a frame (the splash's end, a delayed rescale, a text
// cursor's blink) and never longer than kMaxIdleWaitMs, so signals turned
// into events and anything polled are seen soon.
//
// The facts are gathered by the loop; the decision is pure, so it is tested
// headless as a table of cases.
#pragma once

struct RedrawFacts {
    bool scripted = false;        // a counted run (--frames): nothing waits
    bool eventsArrived = false;   // events were handled since the last frame
    bool sceneMoving = false;     // the camera moves or is still settling
    bool toolRunning = false;     // a tool works every frame (button held, stroke open)
    bool workQueued = false;      // requests, commands or held events wait for a frame
    bool statusChanged = false;   // the status text differs from the one last drawn
    bool progressShown = false;   // the progress bar is up
    bool uiSettling = false;      // the user interface's last frame still changed
    double secondsToTimer = -1.0; // the nearest timer that wants a frame; negative: none
};

struct RedrawDecision {
    bool draw = true;
    // When not drawing: how long the loop may sleep waiting for an event.
    int waitMs = 0;
};

// The longest single sleep; the loop checks again afterwards.
constexpr int kMaxIdleWaitMs = 500;

RedrawDecision DecideRedraw(const RedrawFacts& facts);

// The sooner of two timers, either of which may be negative (none).
double SoonerTimer(double a, double b);
