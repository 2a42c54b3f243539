// RowLayout: where the next control of a tool window goes.
//
// Controls are placed left to right in rows inside a window of fixed width;
// a control that does not fit starts a new row below the lowest control so
// far. Positions are in pixels from the top-left corner of the window's
// client area. Pure arithmetic: the tool window keeps one and asks it for
// every control it adds.
#pragma once

struct ControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class RowLayout {
public:
    static constexpr int kMargin = 3;
    // Added to the lowest bottom for the window's outer height (title bar
    // and frame).
    static constexpr int kFrameHeight = 25;

    explicit RowLayout(int width) : m_width(width) {}

    // The place of a control of width x height; a new row when it would
    // reach past the window's right edge.
    ControlRect place(int width, int height);
    // Starts a new row; returns how far the row just ended should move right
    // to be centred (callers that centre shift its controls by that).
    int newRow();
    void clear();

    int width() const { return m_width; }
    int rowTop() const { return m_rowTop; }
    int nextX() const { return m_nextX; }
    int lowestBottom() const { return m_lowestBottom; }
    // The window's outer size once every control is placed.
    int fittedWidth() const { return m_width + 2; }
    int fittedHeight() const { return m_lowestBottom + kFrameHeight; }

private:
    int m_width;
    int m_rowTop = 0;
    int m_nextX = kMargin;
    int m_lowestBottom = 0;
};
