#include "platform/modal_loop.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "platform/main_window.h"
#include "platform/redraw_gate.h"
#include "platform/window_events.h"

bool RunModalLoop(const ModalHost* host, const std::function<bool()>& drawUi)
{
    if (!host || !host->window || !host->window->exists() || host->closeAtOnce) return false;
    MainWindow& window = *host->window;
    if (window.inUiFrame()) return false;
    bool open = true;
    // One more frame after the dialog closed: it leaves the screen before
    // the work it asked for starts, and its text field lets go of the
    // keyboard (Escape right after a dialog must reach the editor).
    bool closing = false;
    // The dialog's first frame is drawn whatever happened before.
    bool firstFrame = true;
    while ((open || !closing) && window.exists()) {
        closing = !open;
        SDL_Event event;
        bool handled = false;
        // The closing frame leaves waiting events to the editor's loop.
        while (!closing && SDL_PollEvent(&event)) {
            handled = true;
            if (event.type == SDL_WINDOWEVENT && event.window.event != SDL_WINDOWEVENT_CLOSE && host->listener)
                window.processEvent(event, *host->listener);
            else if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
                SDL_free(event.drop.file);
            else if (event.type != SDL_QUIT && event.type != SDL_WINDOWEVENT)
                window.processUiEvent(event);
        }
        // A dialog nobody touches looks the same frame after frame: wait
        // for an event instead of drawing it again.
        RedrawFacts facts;
        facts.eventsArrived = firstFrame || closing || handled || window.eventsSinceFrame();
        facts.workQueued = window.inputHeldBack();
        facts.statusChanged = window.statusChanged();
        facts.progressShown = window.progressShown();
        facts.uiSettling = window.uiSettling();
        facts.secondsToTimer = window.secondsToUiTimer();
        const RedrawDecision decision = DecideRedraw(facts);
        if (!decision.draw) {
            SDL_WaitEventTimeout(nullptr, decision.waitMs);
            continue;
        }
        firstFrame = false;
        int width = 0;
        int height = 0;
        window.viewSize(width, height);
        if (host->drawScene && width > 0 && height > 0) {
            host->drawScene();
        } else {
            glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        window.beginUiFrame();
        if (!closing) open = drawUi();
        window.drawStatusBar();
        window.endUiFrame();
        window.swapBuffers();
    }
    return true;
}
