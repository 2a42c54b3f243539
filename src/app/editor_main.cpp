#include "app/editor_main.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/system_info.h"
#include "render/scene/scene_state.h"
#include "render/scene/screen_capture.h"
#include "shared/input_state.h"
#include "shared/message_box.h"
#include "shared/program_folder.h"
#include "shared/status_text.h"
#include "tools/brush_controller.h"
#include "ui/main_menu_bar.h"

namespace {

bool g_quitPosted = false;

// Every quit path (close box, Escape, --frames running out) ends here.
void QuitRequest()
{
    EditorApp* app = CurrentApp();
    if (app && !app->canClose()) return;
    Shutdown();
    g_quitPosted = true;
}

class ShellWindowListener : public WindowListener {
public:
    void onQuitRequest() override { QuitRequest(); }

    void onWindowMoved(int x, int y) override
    {
        Shell().windowX = x;
        Shell().windowY = y;
    }

    void onViewResized(int width, int height, bool maximized) override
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
        if (EditorApp* app = CurrentApp()) app->reshape(width, height);
    }

    // The files of one drop arrive together; they are handled once the
    // queue is empty, and a drop of several files is refused.
    void onDroppedFile(const char* path) override { droppedFiles.emplace_back(path); }

    void handleDrops(EditorApp& app)
    {
        if (droppedFiles.size() == 1) app.fileCommands().openDroppedFile(droppedFiles[0].c_str());
        droppedFiles.clear();
    }

    std::vector<std::string> droppedFiles;
};

} // namespace

void RunOneFrame(MainWindow& window, EditorApp& app, FramePixels* capture)
{
    BeginFrame(Shell().wireframe);

    InputState& input = Input();
    int width = 0;
    int height = 0;
    window.viewSize(width, height);
    bool overUi = window.uiWantsMouse();
    bool insideView = input.mouseX >= 0 && input.mouseY >= 0 && input.mouseX < width && input.mouseY < height;
    input.mouseInView = insideView && !overUi;

    // Keep receiving the mouse while a button is held in the view, even
    // when the cursor leaves the window; confine it to the window meanwhile.
    bool hold = input.windowActive && input.windowFocused && input.capturing && input.anyButtonDown();
    SDL_CaptureMouse(hold ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowMouseGrab(window.sdlWindow(), hold ? SDL_TRUE : SDL_FALSE);

    if (overUi) {
        for (bool& clicked : input.buttonClicked)
            clicked = false;
        if (!input.altAtPress) input.buttonDown[MouseLeft] = false;
    }

    Timer().Tick();
    app.update();
    app.render();

    window.beginUiFrame();
    DrawMainMenuBar();
    app.drawOverlayText();
    window.drawStatusBar();
    window.endUiFrame();
    if (capture) {
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GL_GetDrawableSize(window.sdlWindow(), &windowWidth, &windowHeight);
        CaptureBackBuffer(windowWidth, windowHeight, *capture);
    }
    window.swapBuffers();
    input.endFrame();
}

const CommandSpec& EditorCommandLine()
{
    static const CommandSpec spec = {
        "",
        "",
        0,
        "no arguments",
        {{"--frames", "N"}, {"--screenshot", "FILE.png"}, {"--command", "ID", 1, true}, {"--print-status", "", 0}},
        "opens the editor"};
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

// The services the window provides to everything below it, installed in
// this order and removed in reverse when the record goes.
struct WindowServices {
    MainWindow* window;
    MessagePresenter* messages;
    ModalHost* modal;
    StatusDisplay* status;
    ProgressDisplay* progress;
};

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

class InstalledServices {
public:
    explicit InstalledServices(const WindowServices& services)
    {
        SetMainWindow(services.window);
        SetMessagePresenter(services.messages);
        SetModalHost(services.modal);
        SetStatusDisplay(services.status);
        SetProgressDisplay(services.progress);
    }
    ~InstalledServices()
    {
        SetProgressDisplay(nullptr);
        SetStatusDisplay(nullptr);
        SetModalHost(nullptr);
        SetMessagePresenter(nullptr);
        SetMainWindow(nullptr);
    }
    InstalledServices(const InstalledServices&) = delete;
    InstalledServices& operator=(const InstalledServices&) = delete;
};

std::string CurrentFolder()
{
    std::string folder;
    if (char* cwd = getcwd(nullptr, 0)) {
        folder = std::string(cwd) + "/";
        std::free(cwd);
    }
    return folder;
}

// Step 1: the program folder is the working directory from here on.
void EnterProgramFolder()
{
    SetProgramFolder(FindProgramFolder().c_str());
    ChangeToProgramFolder();
}

// Step 2: SDL with video and timer; false (with a message) when it fails.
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
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool desktop = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (!desktop && !(chosen && *chosen)) {
        std::fprintf(stderr,
                     "Glebora cannot open a window: no desktop display (X11 or Wayland) is available (DISPLAY=%s, "
                     "video driver %s).\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "unset", driver ? driver : "none");
        SDL_Quit();
        return false;
    }
    ShellState& shell = Shell();
    DesktopSize(shell.desktopWidth, shell.desktopHeight);
    return true;
}

// Steps 3-5: the application, the tool-window manager, the settings. The
// shell owns the application from here until Shutdown.
EditorApp& CreateApplication()
{
    auto* app = new EditorApp();
    SetCurrentApp(app);
    app->createToolController();
    app->loadSettings("Glebora.ini");
    return *app;
}

// Step 6: the main window, always windowed, where the settings put it.
bool OpenMainWindow(MainWindow& window)
{
    ShellState& shell = Shell();
    shell.fullscreen = false;
    shell.maximized = OpensMaximized(shell.viewWidth, shell.viewHeight, shell.desktopWidth, shell.desktopHeight);
    int x = shell.maximized ? 100 : shell.windowX;
    int y = shell.maximized ? 100 : shell.windowY;
    int width = shell.maximized ? 800 : shell.viewWidth;
    int height = shell.maximized ? 600 : shell.viewHeight;
    SetMainWindow(&window);
    const bool created = window.create(kProgramTitle, x, y, width, height, shell.maximized);
    SetMainWindow(nullptr);
    if (!created) return false;
    shell.windowX = x;
    shell.windowY = y;
    shell.viewWidth = width;
    shell.viewHeight = height;
    return true;
}

// Steps 7-13: status text, splash picture, title, menu commands, the
// start-up map; then the commands asked for on the command line.
void StartApplication(MainWindow& window, EditorApp& app, const RunOptions& options)
{
    window.show(Shell().maximized);
    SystemSetStatusText("Starting Glebora");
    app.showSplash();
    app.setTitle(kProgramTitle);
    app.bindCommands();
    app.init();
    for (int id : options.commands)
        Commands().queue(id);
}

// Step 14: events first, a frame whenever none is waiting, until a quit.
// lastFrame receives the frame a screenshot is taken of.
void RunMessageLoop(MainWindow& window, ShellWindowListener& listener, const RunOptions& options,
                    FramePixels& lastFrame)
{
    int framesRun = 0;
    while (!g_quitPosted && window.exists()) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            window.processEvent(event, listener);
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
            continue;
        }
        int viewWidth = 0;
        int viewHeight = 0;
        window.viewSize(viewWidth, viewHeight);
        if (viewWidth <= 20 || viewHeight <= 20 || window.minimized()) {
            // Nothing to draw: sleep until something happens.
            SDL_WaitEventTimeout(nullptr, 250);
            continue;
        }
        EditorApp* current = CurrentApp();
        if (!current) break;
        if (!listener.droppedFiles.empty()) listener.handleDrops(*current);
        // The screenshot is of the last frame: the one --frames ends with,
        // or (without a count) whichever frame comes before the quit.
        bool lastCounted = options.frames > 0 && framesRun + 1 >= options.frames;
        bool capture = !options.screenshot.empty() && (options.frames <= 0 || lastCounted);
        RunOneFrame(window, *current, capture ? &lastFrame : nullptr);
        ++framesRun;
        Commands().runQueued();
        if (options.frames > 0 && framesRun >= options.frames && !g_quitPosted) QuitRequest();
    }
}

// The screenshot path is the caller's: relative to where glebora started.
int WriteScreenshot(const RunOptions& options, const std::string& startFolder, const FramePixels& frame)
{
    if (options.screenshot.empty()) return 0;
    std::string path = options.screenshot;
    if (path[0] != '/') path = startFolder + path;
    if (WriteFramePng(frame, path.c_str())) return 0;
    std::fprintf(stderr, "Could not write the screenshot %s.\n", path.c_str());
    return 1;
}

} // namespace

int RunEditor(const RunOptions& options)
{
    const std::string startFolder = CurrentFolder();
    EnterProgramFolder();
    g_quitPosted = false;
    if (!StartSdl()) return 1;
    EditorApp& app = CreateApplication();

    MainWindow window;
    if (!OpenMainWindow(window)) {
        std::fprintf(stderr, "Glebora cannot open a window: %s\n", SDL_GetError());
        ShowErrorBox("Could not activate GL");
        Shutdown();
        SDL_Quit();
        return 1;
    }
    SeedBrushRandomness(); // paint noise and erosion repeat from run to run
    Timer().Reset();

    ShellWindowListener listener;
    DesktopMessagePresenter presenter(&window);
    presenter.setAnswerAutomatically(options.frames > 0);
    ModalHost modalHost;
    modalHost.window = &window;
    modalHost.listener = &listener;
    modalHost.drawScene = [] {
        if (EditorApp* current = CurrentApp()) current->render();
    };
    modalHost.closeAtOnce = options.frames > 0;
    FramePixels lastFrame;
    PrintingStatusDisplay printingStatus(window);
    StatusDisplay* status = options.printStatus ? static_cast<StatusDisplay*>(&printingStatus) : &window;
    {
        InstalledServices services({&window, &presenter, &modalHost, status, &window});
        StartApplication(window, app, options);
        RunMessageLoop(window, listener, options, lastFrame);
        Shutdown();
    }
    const int exitCode = WriteScreenshot(options, startFolder, lastFrame);
    Commands().clear();
    SDL_Quit();
    return exitCode;
}
