#include "platform/modal_loop.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "platform/frame_picture.h"
#include "platform/main_window.h"
#include "platform/redraw_gate.h"
#include "platform/window_events.h"

#include <cstdint>
#include <vector>

namespace {

// The scene behind a dialog stays as it is while the dialog is up (the
// dialog has the input; nothing moves the camera or edits the map), yet
// drawing it costs a software renderer most of a frame, and a blinking
// text cursor asks for a frame every 0.4 to 0.8 s. The scene is therefore
// drawn once, kept as a picture, and shown under the dialog in the frames
// after, until the window changes.
void FrameSize(int& width, int& height)
{
    const ImGuiIO& io = ImGui::GetIO();
    width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
}

bool SceneFits(const FramePicture& scene)
{
    int width = 0;
    int height = 0;
    FrameSize(width, height);
    return scene.fits(width, height);
}

} // namespace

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
    FramePicture scene;
    // The picture goes with the loop; the context outlives it.
    struct ForgetScene {
        FramePicture& scene;
        ~ForgetScene() { scene.forget(); }
    } forgetScene{scene};
    while ((open || !closing) && window.exists()) {
        closing = !open;
        SDL_Event event;
        bool handled = false;
        // The closing frame leaves waiting events to the editor's loop.
        while (!closing && SDL_PollEvent(&event)) {
            handled = true;
            // A window that changed may need the scene drawn anew.
            if (event.type == SDL_WINDOWEVENT) scene.forget();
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
        const bool drawsScene = host->drawScene && width > 0 && height > 0;
        if (drawsScene && !SceneFits(scene)) {
            host->drawScene();
            int frameWidth = 0;
            int frameHeight = 0;
            FrameSize(frameWidth, frameHeight);
            scene.take(frameWidth, frameHeight);
        } else if (!drawsScene || !SceneFits(scene)) {
            // (The snapshot, when shown, covers the whole frame.)
            glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        window.beginUiFrame();
        if (drawsScene && SceneFits(scene)) scene.addTo(*ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize);
        if (!closing) open = drawUi();
        window.drawStatusBar();
        window.endUiFrame(drawsScene && SceneFits(scene));
        window.swapBuffers();
    }
    return true;
}
