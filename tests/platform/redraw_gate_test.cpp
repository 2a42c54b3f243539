// Whether the loop draws a frame or sleeps: every reason to draw on its
// own, nothing at all, and the timers that cut the sleep short. No window
// is needed: the decision is pure.
#include "platform/redraw_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row per situation: the facts handed to DecideRedraw, whether a frame must be drawn and, only
// when it sleeps, the expected wait in milliseconds.
struct GateCase {
    const char* what;
    RedrawFacts facts;
    bool draw;
    int waitMs; // when not drawing
};

// Starts from default facts and sets the one boolean chosen by pointer-to-member, so each reason
// to draw is tested alone.
RedrawFacts With(bool RedrawFacts::*fact)
{
    RedrawFacts facts;
    facts.*fact = true;
    return facts;
}

// Sets only the time to the next timer. The cases treat negative, NaN and infinite values as no
// timer.
RedrawFacts TimerIn(double seconds)
{
    RedrawFacts facts;
    facts.secondsToTimer = seconds;
    return facts;
}

TEST(RedrawGate, DrawsOnlyWhenSomethingMayLookDifferent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Timer arithmetic: 0.0004 s is under a millisecond and draws now; 0.1234 s is 123.4 ms,
    // rounded up to 124 so the sleep does not end before the timer; 200 ms is kept, while 3 s is
    // cut to kMaxIdleWaitMs.
    const GateCase cases[] = {
        {"nothing changes: sleep as long as allowed", RedrawFacts{}, false, kMaxIdleWaitMs},
        {"a counted run draws every frame", With(&RedrawFacts::scripted), true, 0},
        {"input or a window change", With(&RedrawFacts::eventsArrived), true, 0},
        {"the camera moves or settles", With(&RedrawFacts::sceneMoving), true, 0},
        {"a button held, a stroke open", With(&RedrawFacts::toolRunning), true, 0},
        {"requests wait for a frame", With(&RedrawFacts::workQueued), true, 0},
        {"a new status text", With(&RedrawFacts::statusChanged), true, 0},
        {"the progress bar", With(&RedrawFacts::progressShown), true, 0},
        {"the user interface still settling", With(&RedrawFacts::uiSettling), true, 0},
        {"a timer due now", TimerIn(0.0), true, 0},
        {"a timer due within the millisecond", TimerIn(0.0004), true, 0},
        {"a timer soon: sleep until it, rounded up", TimerIn(0.1234), false, 124},
        {"a timer in exactly 200 ms", TimerIn(0.2), false, 200},
        {"a timer far off: the longest sleep", TimerIn(3.0), false, kMaxIdleWaitMs},
        {"no timer (negative)", TimerIn(-1.0), false, kMaxIdleWaitMs},
        {"a timer that is not a number is none", TimerIn(nan), false, kMaxIdleWaitMs},
        {"a timer at infinity is none", TimerIn(infinity), false, kMaxIdleWaitMs},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RedrawDecision decision = DecideRedraw(c.facts);
        EXPECT_EQ(decision.draw, c.draw);
        // The wait is checked only when the gate sleeps; a drawing decision's wait is not part of
        // the contract tested here.
        if (!c.draw) {
            EXPECT_EQ(decision.waitMs, c.waitMs);
        }
    }
}

TEST(RedrawGate, AnyReasonDrawsWhateverTheTimerSays)
{
    // A reason to draw wins whether the timer is far off (10 s) or absent (-1).
    RedrawFacts facts = With(&RedrawFacts::sceneMoving);
    facts.secondsToTimer = 10.0;
    EXPECT_TRUE(DecideRedraw(facts).draw);
    facts = With(&RedrawFacts::uiSettling);
    facts.secondsToTimer = -1.0;
    EXPECT_TRUE(DecideRedraw(facts).draw);
}

TEST(RedrawGate, SoonerTimerIgnoresTheMissingOne)
{
    // Negative means no timer, so the other value wins: (-1, 0.5) gives 0.5 and (-1, -1) stays -1.
    // Zero is a real timer and beats 0.2.
    struct {
        double a, b, sooner;
    } const cases[] = {
        {-1.0, -1.0, -1.0}, {-1.0, 0.5, 0.5}, {0.5, -1.0, 0.5}, {0.5, 0.2, 0.2}, {0.0, 0.2, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SoonerTimer(c.a, c.b), c.sooner) << c.a << " " << c.b;
}

} // namespace
