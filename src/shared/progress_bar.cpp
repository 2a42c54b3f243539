#include "shared/progress_bar.h"

#include <algorithm>

#include "shared/services.h"

namespace {

// The one bar's own state: the display it is shown on (nullptr: not
// shown) and the progress display generation it was shown in, its value and the
// whole percent last drawn.
ProgressDisplay* g_shownOn = nullptr;
unsigned g_shownIn = 0;
float g_value = 0.0f;
int g_whole = -1;

ProgressDisplay* display()
{
    return ActiveServices().progress;
}

// A bar stays shown only on the display it was shown on.
bool shown()
{
    if (g_shownOn && (g_shownIn != ProgressDisplayGeneration() || g_shownOn != display())) g_shownOn = nullptr;
    return g_shownOn != nullptr;
}

// NaN and out-of-range values must not reach the float-to-int conversion.
int wholePercent(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 100.0f) return 100;
    return static_cast<int>(value);
}

void moveTo(float value)
{
    int whole = wholePercent(value);
    if (whole == g_whole) return;
    g_whole = whole;
    if (g_shownOn) g_shownOn->moveBar(whole);
}

} // namespace

bool ProgressBar_IsShown()
{
    return shown();
}

float ProgressBar_Value()
{
    return g_value;
}

extern "C" void ProgressBar_Create()
{
    if (shown()) return;
    g_value = 0.0f;
    int width = 0;
    int height = 0;
    ProgressDisplay* target = display();
    if (!target || !target->clientSize(width, height)) return;
    if (width < 300 || height <= 20) return;
    g_shownOn = target;
    g_shownIn = ProgressDisplayGeneration();
    g_whole = -1;
    target->showBar(width / 2 - 150, height - height / 6 - 10, 300, 20);
    moveTo(0.0f);
}

extern "C" void ProgressBar_Set(float percent)
{
    if (!shown()) return;
    float value = percent > 0.0f ? std::min(percent, 100.0f) : 0.0f;
    if (value == g_value) return;
    g_value = value;
    moveTo(value);
}

extern "C" void ProgressBar_Add(float percent)
{
    if (!shown()) return;
    g_value += percent;
    moveTo(g_value);
}

extern "C" void ProgressBar_Destroy()
{
    if (!shown()) return;
    ProgressDisplay* target = g_shownOn;
    g_shownOn = nullptr;
    target->hideBar();
}
