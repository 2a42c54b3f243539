#include "platform/redraw_gate.h"

#include <cmath>

RedrawDecision DecideRedraw(const RedrawFacts& facts)
{
    RedrawDecision decision;
    const bool changing = facts.scripted || facts.eventsArrived || facts.sceneMoving || facts.toolRunning ||
                          facts.workQueued || facts.statusChanged || facts.progressShown || facts.uiSettling;
    // A timer that is due (or overdue) wants its frame now.
    const bool timerDue = facts.secondsToTimer >= 0.0 && facts.secondsToTimer * 1000.0 < 1.0;
    if (changing || timerDue) return decision;

    decision.draw = false;
    decision.waitMs = kMaxIdleWaitMs;
    if (facts.secondsToTimer >= 0.0 && std::isfinite(facts.secondsToTimer)) {
        // Wake on the timer, not a millisecond before it: rounding up.
        const double ms = std::ceil(facts.secondsToTimer * 1000.0);
        if (ms < kMaxIdleWaitMs) decision.waitMs = static_cast<int>(ms);
    }
    return decision;
}

double SoonerTimer(double a, double b)
{
    if (a < 0.0) return b;
    if (b < 0.0) return a;
    return a < b ? a : b;
}
