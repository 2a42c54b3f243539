#include "app/editor_main.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "app/editor_app.h"
#include "app/file_commands.h"
#include "app/shell.h"
#include "app/version.h"
#include "commands/command_ids.h"
#include "commands/commands.h"
#include "platform/frame_timer.h"
#include "platform/main_window.h"
#include "platform/message_presenter.h"
#include "platform/modal_loop.h"
#include "platform/redraw_gate.h"
#include "platform/system_info.h"
#include "render/scene/scene_state.h"
#include "render/scene/screen_capture.h"
#include "shared/input_state.h"
#include "shared/message_box.h"
#include "shared/program_folder.h"
#include "shared/services.h"
#include "shared/status_text.h"
#include "tools/brush_controller.h"
#include "tools/tool_controller.h"
#include "ui/main_menu_bar.h"

namespace {

std::string CurrentFolder()
{
    std::string folder;
    if (char* cwd = getcwd(nullptr, 0)) {
        folder = std::string(cwd) + "/";
        std::free(cwd);
    }
    return folder;
}

// Frame step: the mouse as the view sees it. Buttons pressed over the user
// interface do not reach the view; a button held in the view keeps the
// mouse (captured and confined to the window) even when the cursor leaves.
void ReadFrameInput(MainWindow& window)
{
    InputState& input = Input();
    int width = 0;
    int height = 0;
    window.viewSize(width, height);
    const bool overUi = window.uiWantsMouse();
    const bool insideView = input.mouseX >= 0 && input.mouseY >= 0 && input.mouseX < width && input.mouseY < height;
    input.mouseInView = insideView && !overUi;

    // Keep receiving the mouse while a button is held in the view, even
    // when the cursor leaves the window; confine it to the window meanwhile.
    // While the user interface has the mouse (a tool window dragged, a
    // slider held) its own backend captures it; releasing the capture here
    // every frame would end the drag.
    if (!overUi) {
        const bool hold = input.windowActive && input.windowFocused && input.capturing && input.anyButtonDown();
        SDL_CaptureMouse(hold ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowMouseGrab(window.sdlWindow(), hold ? SDL_TRUE : SDL_FALSE);
    }

    if (overUi) {
        for (bool& clicked : input.buttonClicked)
            clicked = false;
        if (!input.altAtPress) input.buttonDown[MouseLeft] = false;
    }
}

// Frame step: the menu bar, the overlay text and the status bar.
void DrawUserInterface(MainWindow& window, EditorApp& app)
{
    window.beginUiFrame();
    // The user interface sets the arrow in every frame it begins; the
    // colour pick's cross replaces it over the view while Ctrl is held.
    ToolController* tools = app.toolController();
    if (tools && tools->colourPickCursor && !window.uiWantsMouse()) {
        static SDL_Cursor* pickCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
        if (pickCursor) SDL_SetCursor(pickCursor);
    }
    app.drawToolWindows();
    DrawMainMenuBar(app.undoHistory());
    app.drawOverlayText();
    window.drawStatusBar();
    window.endUiFrame();
}

// Frame step: the finished frame, read back before the swap.
void CaptureFrame(MainWindow& window, FramePixels& frame)
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window.sdlWindow(), &width, &height);
    CaptureBackBuffer(width, height, frame);
}

} // namespace

void RunOneFrame(MainWindow& window, EditorApp& app, FramePixels* capture)
{
    BeginFrame(Shell().wireframe);
    ReadFrameInput(window);
    Timer().Tick();
    app.update();
    app.render();
    DrawUserInterface(window, app);
    if (capture) CaptureFrame(window, *capture);
    // Queued commands and requests run before the next frame, and some of
    // them (saves, whole lightmaps) show a progress bar over this one.
    if (Commands().hasQueued() || app.workQueued()) window.keepFrame();
    window.swapBuffers();
    Input().endFrame();
}

const CommandSpec& EditorCommandLine()
{
    static const CommandSpec spec = {"",
                                     "[MAP]",
                                     0,
                                     "at most one map",
                                     {{"--frames", "N"},
                                      {"--screenshot", "FILE.png"},
                                      {"--command", "ID", 1, true},
                                      {"--print-status", "", 0},
                                      {"--stroke-log", "FILE"}},
                                     "opens the editor, with MAP if one is given",
                                     1};
    return spec;
}

int ParseRunOptions(int argc, char** argv, RunOptions& options)
{
    try {
        const ParsedCommand parsed = ParseCommand(EditorCommandLine(), argc - 1, argv + 1);
        if (parsed.helpRequested) return -2;
        if (const char* frames = parsed.value("--frames")) {
            const int count = ParseIntArgument(frames, "--frames");
            if (count < 1 || count > 100000000)
                throw UsageError{"--frames must be a whole number from 1 to 100000000, not \"" + std::string(frames) +
                                 "\"."};
            options.frames = count;
        }
        options.screenshot = parsed.value("--screenshot", "");
        // The editor works in its own folder: a map named from elsewhere
        // (a shell, a file manager) is made absolute while the folder it
        // was named from is still the current one.
        if (!parsed.arguments.empty()) {
            options.map = parsed.arguments[0];
            if (options.map.empty()) throw UsageError{"The map to open has an empty name."};
            if (options.map[0] != '/') options.map = CurrentFolder() + options.map;
        }
        options.strokeLog = parsed.value("--stroke-log", "");
        options.printStatus = parsed.has("--print-status");
        if (parsed.has("--command")) {
            for (const std::string& text : parsed.options.at("--command")) {
                const int id = ParseIntArgument(text.c_str(), "--command");
                if (id < 1 || id > 65535)
                    throw UsageError{"--command takes a menu command id from 1 to 65535, not " + text + "."};
                options.commands.push_back(id);
            }
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s\n", Sentence(error.message).c_str());
        return 2;
    }
    return -1;
}

namespace {

// The program folder is the working directory from here on.
void EnterProgramFolder()
{
    SetProgramFolder(FindProgramFolder().c_str());
    ChangeToProgramFolder();
}

// SDL with video and timer; false (with a message) when it fails.
bool StartSdl()
{
    // Closing the window is one quit request; SDL would add a second one
    // (and a second save prompt) for the last window closed.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Without a desktop SDL would settle for a driver nobody can see (the
    // console, an off-screen buffer): only desktop drivers are tried,
    // unless the user names one.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (!(chosen && *chosen)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "Glebora cannot open a window: no usable display (%s).\n", SDL_GetError());
        return false;
    }
    ShellState& shell = Shell();
    DesktopSize(shell.desktopWidth, shell.desktopHeight);
    return true;
}

// --print-status: the status bar's texts also go to stdout, so scripts can
// follow what the editor reports.
class PrintingStatusDisplay : public StatusDisplay {
public:
    explicit PrintingStatusDisplay(StatusDisplay& inner) : m_inner(inner) {}
    void showStatusText(const char* text) override
    {
        std::printf("%s\n", text);
        std::fflush(stdout);
        m_inner.showStatusText(text);
    }

private:
    StatusDisplay& m_inner;
};

// One run of the editor from start-up to exit: the composition root. It
// owns the main window, the modal host, the message presenter, the
// services record and the application, and is the window's listener. The
// record is in use for the whole run; each part puts its services in as
// it comes up. Members are declared in order of creation, so whatever path
// ends the run, the application (with its GL objects) goes first, while
// the context and every service it may report through still exist.
// The journal of --stroke-log: every stroke as the batch brush command
// replays it. Opened before the program enters its own folder, so the
// path is the caller's.
class StrokeLog {
public:
    bool isOpen() const { return m_file != nullptr; }
    bool open(const std::string& path)
    {
        m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
        return m_file != nullptr;
    }
    ~StrokeLog()
    {
        if (m_file) std::fclose(m_file);
    }
    void write(const StrokeNote& note)
    {
        if (!m_file) return;
        switch (note.kind) {
        case StrokeNote::Begin:
            if (std::strcmp(note.tool, "paint detail") == 0)
                writePaintBegin(note, "paint-detail " + std::to_string(note.slot + 1));
            else if (std::strcmp(note.tool, "paint color") == 0)
                writePaintBegin(note, "paint-color " + hexColour(note.argb));
            else
                std::fprintf(m_file, "# %s --radius %.9g --strength %.9g --softness %.9g\n", note.tool,
                             static_cast<double>(note.brush->radius), static_cast<double>(note.brush->strength),
                             static_cast<double>(note.brush->softness));
            break;
        case StrokeNote::Apply:
            std::fprintf(m_file, "%.9g %.9g %.9g\n", static_cast<double>(note.p.x), static_cast<double>(note.p.z),
                         static_cast<double>(note.amount));
            break;
        case StrokeNote::End:
            std::fprintf(m_file, "# end\n");
            break;
        }
        std::fflush(m_file);
    }

private:
    static std::string hexColour(uint32_t argb)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(argb));
        return text;
    }
    // The paint commands' words after the map: the slot or colour, then
    // the brush record as the panels left it. The amounts come with the
    // applications, so the strength is not among them.
    void writePaintBegin(const StrokeNote& note, const std::string& command)
    {
        const BrushSettings& brush = *note.brush;
        std::fprintf(m_file, "# %s --radius %.9g --softness %.9g --noise %.9g --scale %.9g", command.c_str(),
                     static_cast<double>(brush.radius), static_cast<double>(brush.softness),
                     static_cast<double>(brush.noise), static_cast<double>(brush.scale));
        if (brush.heightEnabled)
            std::fprintf(m_file, " --height %.9g --height-range %.9g", static_cast<double>(brush.height),
                         static_cast<double>(brush.heightRange));
        if (brush.slopeButtons[0] || brush.slopeButtons[1] || brush.slopeButtons[2] || brush.slopeButtons[3])
            std::fprintf(m_file, " --slopes %d%d%d%d", brush.slopeButtons[0] ? 1 : 0, brush.slopeButtons[1] ? 1 : 0,
                         brush.slopeButtons[2] ? 1 : 0, brush.slopeButtons[3] ? 1 : 0);
        // The picture is the caller's to give: a replay without it fails.
        if (note.textured) std::fprintf(m_file, " --texture");
        std::fprintf(m_file, "\n");
    }

    FILE* m_file = nullptr;
};

StrokeLog g_strokeLog;

class EditorSession : public WindowListener {
public:
    explicit EditorSession(const RunOptions& options);
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The start-up steps; false when the editor cannot run (the reason has
    // been shown and SDL is closed again).
    bool start();
    // Events first, a frame whenever none is waiting, until a quit.
    void runMessageLoop();
    // The screenshot, if asked for; SDL closes. Returns the exit code.
    int finish();

    // WindowListener.
    void onQuitRequest() override { requestQuit(); }
    void onWindowMoved(int x, int y) override;
    void onViewResized(int width, int height, bool maximized) override;
    // The files of one drop arrive together; they are handled once the
    // queue is empty, and a drop of several files is refused.
    void onDroppedFile(const char* path) override { m_droppedFiles.emplace_back(path); }

private:
    // Start-up steps.
    void createApplication();
    bool openMainWindow();
    void connectServices();
    void startApplication();

    // Loop steps.
    bool frameDue();
    // What may make the next frame differ from the last one.
    RedrawFacts redrawFacts();
    // Sleeps until an event arrives, at most milliseconds.
    void waitForEvents(int milliseconds);
    void handleDrops();
    void runFrame();
    // Every quit path (close box, Escape, --frames running out) ends here.
    void requestQuit();
    // The application (its settings saved on the way) and every GL object
    // it owns go while the context is still current; then the window.
    void shutdown();

    const RunOptions& m_options;
    const std::string m_startFolder;
    MainWindow m_window;
    ModalHost m_modalHost;
    DesktopMessagePresenter m_presenter{&m_window, &m_modalHost};
    PrintingStatusDisplay m_printingStatus{m_window};
    Services m_services;
    ServicesScope m_servicesInUse{m_services};
    std::unique_ptr<EditorApp> m_app;
    std::vector<std::string> m_droppedFiles;
    FramePixels m_lastFrame;
    int m_framesRun = 0;
    bool m_commandsRan = false;
    bool m_quitPosted = false;
};

EditorSession::EditorSession(const RunOptions& options) : m_options(options), m_startFolder(CurrentFolder()) {}

bool EditorSession::start()
{
    EnterProgramFolder();
    if (!StartSdl()) return false;
    createApplication();
    if (!openMainWindow()) {
        std::fprintf(stderr, "Glebora cannot open a window: %s\n", SDL_GetError());
        ShowErrorBox("Could not activate GL");
        shutdown();
        SDL_Quit();
        return false;
    }
    SeedBrushRandomness(); // paint noise and erosion repeat from run to run
    Timer().Reset();
    connectServices();
    startApplication();
    return true;
}

// The application, the tool-window manager, the settings.
void EditorSession::createApplication()
{
    m_app = std::make_unique<EditorApp>(m_services);
    m_app->createToolController();
    m_app->loadSettings("Glebora.ini");
    if (g_strokeLog.isOpen())
        m_app->toolController()->brushes.observer = [](const StrokeNote& note) { g_strokeLog.write(note); };
}

// The main window, always windowed, where the settings put it.
bool EditorSession::openMainWindow()
{
    ShellState& shell = Shell();
    shell.fullscreen = false;
    shell.maximized = OpensMaximized(shell.viewWidth, shell.viewHeight, shell.desktopWidth, shell.desktopHeight);
    const int x = shell.maximized ? 100 : shell.windowX;
    const int y = shell.maximized ? 100 : shell.windowY;
    const int width = shell.maximized ? 800 : shell.viewWidth;
    const int height = shell.maximized ? 600 : shell.viewHeight;
    if (!m_window.create(kProgramTitle, x, y, width, height, shell.maximized)) return false;
    shell.windowX = x;
    shell.windowY = y;
    shell.viewWidth = width;
    shell.viewHeight = height;
    return true;
}

// Message boxes, modal dialogs, the status text and the progress bar go
// through the window from here on.
void EditorSession::connectServices()
{
    const bool unattended = m_options.frames > 0;
    m_presenter.setAnswerAutomatically(unattended);
    m_modalHost.window = &m_window;
    m_modalHost.listener = this;
    // The scene under a dialog is drawn as a frame of the editor's loop
    // draws it, from a cleared frame: drawn over the last frame instead, the
    // dimming behind the dialog piled up and the tool windows showed through.
    m_modalHost.drawScene = [this] {
        if (!m_app) return;
        BeginFrame(Shell().wireframe);
        m_app->render();
    };
    m_modalHost.closeAtOnce = unattended;
    m_app->attachWindow(&m_window);
    m_app->attachModalHost(&m_modalHost);
    m_services.messages = &m_presenter;
    m_services.status = m_options.printStatus ? static_cast<StatusDisplay*>(&m_printingStatus) : &m_window;
    m_services.progress = &m_window;
}

// Status text, splash picture, title, menu commands, the start-up map;
// then the commands asked for on the command line.
void EditorSession::startApplication()
{
    m_window.show(Shell().maximized);
    SystemSetStatusText("Starting Glebora");
    // A scripted run (--frames) has nobody to greet, and its screenshots
    // must show the view rather than whatever the splash still covers.
    if (m_options.frames <= 0) m_app->showSplash();
    m_app->setTitle(kProgramTitle);
    m_app->bindCommands();
    if (!m_options.map.empty()) m_app->setStartupMap(m_options.map.c_str());
    m_app->init();
    for (int id : m_options.commands)
        Commands().queue(id);
}

void EditorSession::runMessageLoop()
{
    while (!m_quitPosted && m_window.exists()) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            m_window.processEvent(event, *this);
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
            continue;
        }
        if (!frameDue()) {
            // Nothing to draw into: sleep until something happens.
            waitForEvents(250);
            continue;
        }
        if (!m_app) break;
        const RedrawDecision decision = DecideRedraw(redrawFacts());
        if (!decision.draw) {
            waitForEvents(decision.waitMs);
            continue;
        }
        handleDrops();
        runFrame();
        m_commandsRan = Commands().runQueued() > 0;
        if (m_options.frames > 0 && m_framesRun >= m_options.frames && !m_quitPosted) requestQuit();
    }
}

RedrawFacts EditorSession::redrawFacts()
{
    RedrawFacts facts;
    facts.scripted = m_options.frames > 0;
    facts.eventsArrived = m_window.eventsSinceFrame();
    facts.sceneMoving = m_app->sceneMoving();
    facts.toolRunning = m_app->toolRunning();
    // Commands that ran after the last frame show their result in the next.
    facts.workQueued = m_commandsRan || m_app->workQueued() || m_window.inputHeldBack() || !m_droppedFiles.empty();
    facts.statusChanged = m_window.statusChanged();
    facts.progressShown = m_window.progressShown();
    facts.uiSettling = m_window.uiSettling();
    facts.secondsToTimer = SoonerTimer(m_app->secondsToTimer(), m_window.secondsToUiTimer());
    return facts;
}

void EditorSession::waitForEvents(int milliseconds)
{
    SDL_WaitEventTimeout(nullptr, milliseconds);
    // The wait is no part of the next frame: the camera must not make up
    // for it in one step.
    Timer().ResumeAfterWait();
}

bool EditorSession::frameDue()
{
    int width = 0;
    int height = 0;
    m_window.viewSize(width, height);
    return width > 20 && height > 20 && !m_window.minimized();
}

void EditorSession::handleDrops()
{
    if (m_droppedFiles.size() == 1) m_app->fileCommands().openDroppedFile(m_droppedFiles[0].c_str());
    m_droppedFiles.clear();
}

// The screenshot is of the last frame: the one --frames ends with, or
// (without a count) whichever frame comes before the quit.
void EditorSession::runFrame()
{
    const bool lastCounted = m_options.frames > 0 && m_framesRun + 1 >= m_options.frames;
    const bool capture = !m_options.screenshot.empty() && (m_options.frames <= 0 || lastCounted);
    RunOneFrame(m_window, *m_app, capture ? &m_lastFrame : nullptr);
    ++m_framesRun;
}

void EditorSession::requestQuit()
{
    if (m_app && !m_app->canClose()) return;
    shutdown();
    m_quitPosted = true;
}

void EditorSession::onWindowMoved(int x, int y)
{
    Shell().windowX = x;
    Shell().windowY = y;
}

void EditorSession::onViewResized(int width, int height, bool maximized)
{
    ShellState& shell = Shell();
    shell.viewWidth = width;
    shell.viewHeight = height;
    shell.maximized = maximized;
    if (Input().windowActive) {
        char text[64];
        std::snprintf(text, sizeof text, "width: %d height: %d", width, height);
        SystemSetStatusText(text);
    }
    if (m_app) m_app->reshape(width, height);
}

void EditorSession::shutdown()
{
    Shutdown(m_app, m_window);
}

// The screenshot path is the caller's: relative to where glebora started.
int EditorSession::finish()
{
    shutdown();
    m_services.progress = nullptr;
    m_services.status = nullptr;
    m_services.messages = nullptr;
    int exitCode = 0;
    if (!m_options.screenshot.empty()) {
        std::string path = m_options.screenshot;
        if (path[0] != '/') path = m_startFolder + path;
        if (!WriteFramePng(m_lastFrame, path.c_str())) {
            std::fprintf(stderr, "Could not write the screenshot %s.\n", path.c_str());
            exitCode = 1;
        }
    }
    Commands().clear();
    SDL_Quit();
    return exitCode;
}

} // namespace

int RunEditor(const RunOptions& options)
{
    if (!options.strokeLog.empty() && !g_strokeLog.open(options.strokeLog)) {
        std::fprintf(stderr, "Could not open the stroke log %s.\n", options.strokeLog.c_str());
        return 1;
    }
    EditorSession session(options);
    if (!session.start()) return 1;
    session.runMessageLoop();
    return session.finish();
}
