#include "platform/system_info.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

uint64_t ReadPerformanceCounter()
{
    return SDL_GetPerformanceCounter();
}

uint64_t PerformanceFrequency()
{
    return SDL_GetPerformanceFrequency();
}

std::vector<ScreenRect> ScreenBounds()
{
    std::vector<ScreenRect> screens;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return screens;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        // Displays whose bounds cannot be read are skipped, so the result may be shorter than
        // count and its indexes need not match display numbers.
        if (SDL_GetDisplayBounds(i, &bounds) == 0) screens.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
    }
    return screens;
}

bool DesktopSize(int& width, int& height)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_DisplayMode mode;
    // Only display 0 is asked.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

std::string DesktopOpener()
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t start = 0;
    // The <= bound also examines the entry after the last colon; empty entries (PATH "a::b", or
    // PATH unset) are skipped. For "/usr/bin:/bin" it tries "/usr/bin/xdg-open" and then
    // "/bin/xdg-open".
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string folder = all.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/xdg-open";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

bool OpenFolderInBrowser(const char* folder)
{
    const std::string opener = DesktopOpener();
    if (opener.empty() || !folder) return false;
    // Started twice removed, so the opener (which may run as long as the
    // file manager does) never becomes a zombie of ours.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child starts a new session and forks the grandchild that runs the opener, then exits
        // at once so the waitpid below returns promptly. True therefore means the opener was
        // started, not that it succeeded.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            // Only stdin and stdout go to /dev/null; stderr stays shared with this process.
            int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, STDIN_FILENO);
                dup2(devNull, STDOUT_FILENO);
            }
            execl(opener.c_str(), opener.c_str(), folder, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // Retries the wait when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OpenWebPage(const char* url)
{
    return url && SDL_OpenURL(url) == 0;
}

bool DesktopOpenerAvailable()
{
    return !DesktopOpener().empty();
}

OpenResult OpenLocalFile(const char* path)
{
    if (!path || !*path) return OpenResult::Failed;
    if (!DesktopOpenerAvailable()) return OpenResult::NoOpener;
    std::string url = "file://";
    url += path;
    return SDL_OpenURL(url.c_str()) == 0 ? OpenResult::Opened : OpenResult::Failed;
}
