#include "ui/toolkit/row_layout.h"

#include <algorithm>

ControlRect RowLayout::place(int width, int height)
{
    if (m_nextX + kMargin + width > m_width) {
        m_rowTop = m_lowestBottom;
        m_nextX = kMargin;
    }
    ControlRect rect{m_nextX, m_rowTop, width, height};
    m_nextX = rect.x + width + kMargin;
    m_lowestBottom = std::max(m_lowestBottom, m_rowTop + height + kMargin);
    return rect;
}

int RowLayout::newRow()
{
    const int shift = (m_width - m_nextX) / 2 - 2;
    m_nextX = kMargin;
    // An empty row still leaves a gap, so two new rows in a row separate
    // groups of controls.
    if (m_lowestBottom > m_rowTop)
        m_rowTop = m_lowestBottom;
    else
        m_rowTop += kMargin;
    return shift;
}

void RowLayout::clear()
{
    m_rowTop = 0;
    m_nextX = kMargin;
    m_lowestBottom = 0;
}
