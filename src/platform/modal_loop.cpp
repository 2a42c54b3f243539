#include "platform/modal_loop.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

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
// drawn once, read back from the frame, and shown as a picture under the
// dialog in the frames after, until the window changes.
class SceneSnapshot {
public:
    SceneSnapshot() = default;
    SceneSnapshot(const SceneSnapshot&) = delete;
    SceneSnapshot& operator=(const SceneSnapshot&) = delete;
    ~SceneSnapshot() { forget(); }

    // The frame's size in pixels (the user interface's display size).
    static void frameSize(int& width, int& height)
    {
        const ImGuiIO& io = ImGui::GetIO();
        width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
        height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    }

    bool fits() const
    {
        int width = 0;
        int height = 0;
        frameSize(width, height);
        return m_texture != 0 && width == m_width && height == m_height;
    }

    // Reads the scene just drawn into the back buffer.
    void take()
    {
        forget();
        frameSize(m_width, m_height);
        if (m_width <= 0 || m_height <= 0) return;
        std::vector<uint8_t> pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Stored without alpha: the picture is opaque whatever alpha the
        // scene left in the frame, so drawing it blends nothing in.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR) forget();
    }

    // Puts the picture under everything the user interface draws this
    // frame, pixel for pixel (rows bottom-up as the frame stores them).
    void show() const
    {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m_texture)),
                                                 ImVec2(0.0f, 0.0f), io.DisplaySize, ImVec2(0.0f, 1.0f),
                                                 ImVec2(1.0f, 0.0f));
    }

    void forget()
    {
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
        m_texture = 0;
        m_width = 0;
        m_height = 0;
    }

private:
    GLuint m_texture = 0;
    int m_width = 0;
    int m_height = 0;
};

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
    SceneSnapshot scene;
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
        if (drawsScene && !scene.fits()) {
            host->drawScene();
            scene.take();
        } else if (!drawsScene || !scene.fits()) {
            // (The snapshot, when shown, covers the whole frame.)
            glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        window.beginUiFrame();
        if (drawsScene && scene.fits()) scene.show();
        if (!closing) open = drawUi();
        window.drawStatusBar();
        window.endUiFrame(drawsScene && scene.fits());
        window.swapBuffers();
    }
    return true;
}
