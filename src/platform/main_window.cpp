#include "platform/main_window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "shared/input_state.h"

namespace {

const ImU32 kBarBackground = IM_COL32(212, 208, 200, 255);
const ImU32 kBarText = IM_COL32(0, 0, 0, 255);
const ImU32 kBarEdge = IM_COL32(128, 128, 128, 255);
const ImU32 kProgressFill = IM_COL32(49, 106, 197, 255);

// Everything the status bar and the progress bar draw, into any draw list.
void buildBars(ImDrawList& list, int windowWidth, int windowHeight, const char* status, bool barShown, int barX,
               int barY, int barWidth, int barHeight, int percent)
{
    float top = static_cast<float>(windowHeight - MainWindow::kStatusBarHeight);
    list.AddRectFilled(ImVec2(0, top), ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight)),
                       kBarBackground);
    list.AddLine(ImVec2(0, top), ImVec2(static_cast<float>(windowWidth), top), kBarEdge);
    list.AddText(ImVec2(4, top + 3), kBarText, status);
    if (!barShown) return;
    float x0 = static_cast<float>(barX);
    float y0 = static_cast<float>(barY + MainWindow::kMenuBarHeight);
    float x1 = x0 + static_cast<float>(barWidth);
    float y1 = y0 + static_cast<float>(barHeight);
    list.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kBarBackground);
    list.AddRectFilled(ImVec2(x0 + 2, y0 + 2),
                       ImVec2(x0 + 2 + (x1 - x0 - 4) * static_cast<float>(percent) / 100.0f, y1 - 2), kProgressFill);
    list.AddRect(ImVec2(x0, y0), ImVec2(x1, y1), kBarEdge);
}

// FNV-1a over raw bytes: a digest of what one frame drew.
uint64_t digestBytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

template <typename T> uint64_t digestValue(uint64_t hash, const T& value)
{
    return digestBytes(hash, &value, sizeof value);
}

// Everything the draw data would put on the screen: vertices, indices,
// and per command its clip rectangle, texture and range.
uint64_t digestDrawData(const ImDrawData* data)
{
    uint64_t hash = 14695981039346656037ULL;
    if (!data || !data->Valid) return hash;
    hash = digestValue(hash, data->DisplaySize);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        hash = digestBytes(hash, list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        hash = digestBytes(hash, list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& command : list->CmdBuffer) {
            hash = digestValue(hash, command.ClipRect);
            hash = digestValue(hash, command.TextureId);
            hash = digestValue(hash, command.VtxOffset);
            hash = digestValue(hash, command.IdxOffset);
            hash = digestValue(hash, command.ElemCount);
        }
    }
    return hash;
}

// A window that appears or changes size is drawn hidden for a frame while
// it measures its contents: the frame after shows it.
bool windowStillMeasuring()
{
    const ImGuiContext& g = *GImGui;
    for (const ImGuiWindow* window : g.Windows) {
        if (!window->Active) continue;
        if (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0 ||
            window->HiddenFramesForRenderOnly > 0 || window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0)
            return true;
    }
    return false;
}

} // namespace

MainWindow::~MainWindow()
{
    destroy();
}

bool MainWindow::create(const char* title, int x, int y, int viewWidth, int viewHeight, bool maximized)
{
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (!CreateContext(title, x, y, viewWidth, viewHeight + kMenuBarHeight, flags, m_gl)) return false;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // tool-window positions live in Glebora.ini
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    // A dialog darkens the view behind it well down, as the editor always
    // showed it (the light style's veil of 35% left the view bright).
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.20f, 0.20f, 0.20f, 0.75f);
    // Desktop double clicks allow half a second between the clicks.
    io.MouseDoubleClickTime = 0.5f;
    ImGuiStyle& style = ImGui::GetStyle();
    // 13-pixel font + 2 x 3.5 padding: the menu bar is exactly kMenuBarHeight.
    style.FramePadding.y = 3.5f;
    style.WindowRounding = 0.0f;
    ImGui_ImplSDL2_InitForOpenGL(m_gl.window, m_gl.context);
    ImGui_ImplOpenGL2_Init();
    m_imguiUp = true;
    return true;
}

void MainWindow::destroy()
{
    if (m_gl.window && SDL_GL_GetCurrentContext() == m_gl.context) {
        m_kept.forget();
        m_frameReuse.forget();
    } else {
        m_kept.abandon();
        m_frameReuse.abandon();
    }
    m_frameKept = false;
    m_keepPending = false;
    if (m_imguiUp) {
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        m_imguiUp = false;
        m_inUiFrame = false;
        m_uiFramesDrawn = 0;
    }
    DestroyContext(m_gl);
}

void MainWindow::show(bool maximized)
{
    if (!m_gl.window) return;
    SDL_ShowWindow(m_gl.window);
    if (maximized) SDL_MaximizeWindow(m_gl.window);
    SDL_RaiseWindow(m_gl.window);
}

void MainWindow::setTitle(const char* title)
{
    if (m_gl.window) SDL_SetWindowTitle(m_gl.window, title ? title : "");
}

void MainWindow::swapBuffers()
{
    if (m_gl.window) SDL_GL_SwapWindow(m_gl.window);
    m_frameKept = m_keepPending;
    m_keepPending = false;
}

void MainWindow::position(int& x, int& y) const
{
    x = 0;
    y = 0;
    if (m_gl.window) SDL_GetWindowPosition(m_gl.window, &x, &y);
}

void MainWindow::viewSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (!m_gl.window) return;
    SDL_GetWindowSize(m_gl.window, &width, &height);
    height = std::max(0, height - kMenuBarHeight);
}

bool MainWindow::minimized() const
{
    return m_gl.window && (SDL_GetWindowFlags(m_gl.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

bool MainWindow::maximized() const
{
    return m_gl.window && (SDL_GetWindowFlags(m_gl.window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void MainWindow::processEvent(const SDL_Event& event, WindowListener& listener)
{
    if (m_keyLatch.holdBack(event)) {
        m_heldListeners.push_back(&listener);
        return;
    }
    applyEvent(event, &listener);
}

void MainWindow::processUiEvent(const SDL_Event& event)
{
    if (m_keyLatch.holdBack(event)) {
        m_heldListeners.push_back(nullptr);
        return;
    }
    applyEvent(event, nullptr);
}

void MainWindow::applyEvent(const SDL_Event& event, WindowListener* listener)
{
    m_eventsSinceFrame = true;
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT && event.button.clicks >= 2)
        m_doubleClick = true;
    if (m_imguiUp) ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_MOUSEMOTION) {
        m_motionSeen = true;
        m_motionX = static_cast<float>(event.motion.x);
        m_motionY = static_cast<float>(event.motion.y);
    }
    if (!listener) return;
    EventContext context;
    context.viewTop = kMenuBarHeight;
    context.uiWantsKeyboard = uiWantsKeyboard();
    context.maximized = maximized();
    TranslateEvent(event, Input(), *listener, context);
}

void MainWindow::releaseHeldKeys()
{
    const std::vector<SDL_Event> held = m_keyLatch.frameDone();
    std::vector<WindowListener*> listeners;
    listeners.swap(m_heldListeners);
    for (size_t i = 0; i < held.size(); ++i) {
        WindowListener* listener = i < listeners.size() ? listeners[i] : nullptr;
        if (m_keyLatch.holdBack(held[i]))
            m_heldListeners.push_back(listener);
        else
            applyEvent(held[i], listener);
    }
}

void MainWindow::beginUiFrame()
{
    if (!m_imguiUp || m_inUiFrame) return;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend asks X for the global pointer, which stays put while the
    // pointer is captured for a drag on some servers; the motion events
    // keep coming, so a dragged window or slider follows them.
    ImGuiIO& mouseIo = ImGui::GetIO();
    const bool dragging = mouseIo.MouseDown[0] || mouseIo.MouseDown[1] || mouseIo.MouseDown[2];
    if (m_motionSeen && (dragging || ImGui::IsMousePosValid(&mouseIo.MousePos)))
        mouseIo.MousePos = ImVec2(m_motionX, m_motionY);
    // Two frames within one clock tick would hand ImGui a zero time step.
    ImGuiIO& io = ImGui::GetIO();
    if (!(io.DeltaTime > 0.0f)) io.DeltaTime = 1.0f / 1000.0f;
    ImGui::NewFrame();
    m_inUiFrame = true;
}

namespace {
double textCursorClock();
} // namespace

void MainWindow::endUiFrame(bool underIsPicture)
{
    if (!m_inUiFrame) return;
    ImGui::Render();
    ImDrawData* frame = ImGui::GetDrawData();
    // Before anything clips it: the frame as the user interface built it.
    const uint64_t looks = digestDrawData(frame);
    const ImGuiIO& io = ImGui::GetIO();
    const int width = static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const int height = static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    // Only a blinking cursor changes a few pixels with nothing happening;
    // then the last frame is reused and the cursor's rectangle drawn again.
    const bool blinking = !std::isnan(textCursorClock());
    const bool reused = underIsPicture && blinking && !m_eventsSinceFrame && frame &&
                        m_frameReuse.drawChangesOnly(*frame, width, height);
    ImGui_ImplOpenGL2_RenderDrawData(frame);
    if (!reused) {
        if (underIsPicture && blinking && frame)
            m_frameReuse.keep(*frame, width, height);
        else
            m_frameReuse.forget();
    }
    m_inUiFrame = false;
    ++m_uiFramesDrawn;
    m_doubleClick = false;
    noteUiFrameLooks(looks);
    // Held key events handed on now are news for the next frame.
    m_eventsSinceFrame = false;
    releaseHeldKeys();
}

void MainWindow::noteUiFrameLooks(uint64_t looks)
{
    // A blinking text cursor makes every other frame look different, and
    // each blink would draw a second, identical frame as if the interface
    // were settling. A frame is compared with the last one drawn in the
    // same blink state instead: the blink alone is no change, anything
    // else still is.
    uint64_t& sameBlink = m_uiLooks[textCursorBlinkedOff() ? 1 : 0];
    // A frame that handled events always gets one more: what the controls
    // changed while it was drawn (a slider's value, a request) is taken up
    // by the next frame's update, however the picture looked.
    m_uiChanged = looks != sameBlink || m_eventsSinceFrame;
    sameBlink = looks;
    // A run of changes counts from the last event: what input started may
    // take its frames to settle, however long the input itself lasted.
    m_uiMeasuring = windowStillMeasuring();
    if (m_eventsSinceFrame) m_uiChangeRun = 0;
    m_uiChangeRun = m_uiChanged || m_uiMeasuring ? m_uiChangeRun + 1 : 0;
    m_uiFrameEnded = SDL_GetPerformanceCounter();
}

bool MainWindow::uiSettling() const
{
    return m_uiChangeRun > 0 && m_uiChangeRun <= kMaxUiSettleFrames;
}

namespace {

// The text cursor shows while its clock is at most 0 (just typed) and for
// the first 0.8 s of every 1.2 s after that.
constexpr double kCursorShown = 0.8;
constexpr double kCursorPeriod = 1.2;

// The blinking cursor's clock, or NaN when no text field is being edited
// with a blinking cursor.
double textCursorClock()
{
    const ImGuiContext& g = *GImGui;
    if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.ActiveId != g.InputTextState.ID)
        return std::numeric_limits<double>::quiet_NaN();
    return g.InputTextState.CursorAnim;
}

} // namespace

bool MainWindow::textCursorBlinkedOff() const
{
    if (!m_imguiUp) return false;
    const double clock = textCursorClock();
    return clock > 0.0 && std::fmod(clock, kCursorPeriod) > kCursorShown;
}

double MainWindow::secondsToUiTimer() const
{
    if (!m_imguiUp) return -1.0;
    const double clock = textCursorClock();
    if (std::isnan(clock)) return -1.0;
    // The frame is wanted just after the cursor's next change.
    constexpr double kShown = kCursorShown;
    constexpr double kPeriod = kCursorPeriod;
    constexpr double kJustAfter = 0.005;
    double due = 0.0;
    if (!(clock > 0.0)) {
        due = kShown - clock;
    } else {
        const double phase = std::fmod(clock, kPeriod);
        due = phase <= kShown ? kShown - phase : kPeriod - phase;
    }
    // The clock is as the last frame left it; time has passed since.
    const double since = static_cast<double>(SDL_GetPerformanceCounter() - m_uiFrameEnded) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
    return std::max(0.0, due + kJustAfter - since);
}

bool MainWindow::uiWantsMouse() const
{
    return m_imguiUp && ImGui::GetIO().WantCaptureMouse;
}

// A text field, or an open menu or popup (which takes the keyboard the way
// a desktop menu does: Escape closes it instead of quitting).
bool MainWindow::uiWantsKeyboard() const
{
    return m_imguiUp && (ImGui::GetIO().WantTextInput || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
}

void MainWindow::drawStatusBar()
{
    if (!m_inUiFrame) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_gl.window, &width, &height);
    m_drawnStatus = GetStatusText();
    m_barChanged = false;
    buildBars(*ImGui::GetForegroundDrawList(), width, height, m_drawnStatus.c_str(), m_barShown, m_barX, m_barY,
              m_barWidth, m_barHeight, m_barPercent);
}

void MainWindow::showStatusText(const char* /*text*/)
{
    // Frames draw the text anyway; only blocking work needs it now.
    if (!m_inUiFrame) drawImmediately();
}

bool MainWindow::clientSize(int& width, int& height)
{
    if (!m_gl.window) return false;
    viewSize(width, height);
    return true;
}

void MainWindow::showBar(int x, int y, int width, int height)
{
    m_barShown = true;
    m_barChanged = true;
    m_barX = x;
    m_barY = y;
    m_barWidth = width;
    m_barHeight = height;
    m_barPercent = 0;
}

void MainWindow::moveBar(int wholePercent)
{
    m_barPercent = std::clamp(wholePercent, 0, 100);
    m_barChanged = true;
    if (!m_inUiFrame) drawImmediately();
}

void MainWindow::hideBar()
{
    m_barShown = false;
    // The bar was drawn over the last frame: a frame must cover it again.
    m_barChanged = true;
}

void MainWindow::keepFrame()
{
    if (!m_gl.window || SDL_GL_GetCurrentContext() != m_gl.context) return;
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_gl.window, &width, &height);
    m_keepPending = m_kept.take(width, height);
}

// Long work blocks the loop, so no frame will show the bars for a while:
// draw them over the last frame and show them. The frame was kept when
// the work was queued; drawing into the front buffer instead is the last
// resort, since many window systems never show it (the view went black
// behind the bar).
void MainWindow::drawImmediately()
{
    if (!m_imguiUp || !uiReady() || !m_gl.window) return;
    if (SDL_GL_GetCurrentContext() != m_gl.context) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_gl.window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // A bar that moves by a percent every few milliseconds is not worth a
    // whole picture each time; a new text and the bar's ends are.
    const uint64_t now = SDL_GetTicks64();
    const bool textChanged = m_immediateStatus != GetStatusText();
    if (!textChanged && m_barPercent != 0 && m_barPercent != 100 && now - m_lastImmediateTicks < kImmediateMs) return;
    m_lastImmediateTicks = now;
    m_immediateStatus = GetStatusText();

    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)));
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    if (m_frameKept) {
        // The texture's rows start at the bottom.
        m_kept.addTo(list, ImVec2(static_cast<float>(width), static_cast<float>(height)));
    }
    buildBars(list, width, height, GetStatusText(), m_barShown, m_barX, m_barY, m_barWidth, m_barHeight, m_barPercent);
    list.PopTextureID();
    list.PopClipRect();

    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    data.FramebufferScale = ImVec2(1, 1);

    if (m_frameKept) {
        ImGui_ImplOpenGL2_RenderDrawData(&data);
        SDL_GL_SwapWindow(m_gl.window);
        return;
    }
    glDrawBuffer(GL_FRONT);
    ImGui_ImplOpenGL2_RenderDrawData(&data);
    glDrawBuffer(GL_BACK);
    glFlush();
}
