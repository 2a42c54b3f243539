#include "platform/system_info.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
        if (SDL_GetDisplayBounds(i, &bounds) == 0) screens.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
    }
    return screens;
}

bool DesktopSize(int& width, int& height)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool OpenFolderInBrowser(const char* folder)
{
    std::string url = "file://";
    url += folder ? folder : "";
    return SDL_OpenURL(url.c_str()) == 0;
}

bool OpenWebPage(const char* url)
{
    return url && SDL_OpenURL(url) == 0;
}

bool DesktopOpenerAvailable()
{
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* folder = path;;) {
        const char* end = std::strchr(folder, ':');
        const size_t length = end ? static_cast<size_t>(end - folder) : std::strlen(folder);
        char candidate[4096];
        // An empty entry means the working directory.
        const int written = std::snprintf(candidate, sizeof candidate, "%.*s/xdg-open",
                                          static_cast<int>(length ? length : 1), length ? folder : ".");
        if (written > 0 && static_cast<size_t>(written) < sizeof candidate && access(candidate, X_OK) == 0) return true;
        if (!end) return false;
        folder = end + 1;
    }
}

OpenResult OpenLocalFile(const char* path)
{
    if (!path || !*path) return OpenResult::Failed;
    if (!DesktopOpenerAvailable()) return OpenResult::NoOpener;
    std::string url = "file://";
    url += path;
    return SDL_OpenURL(url.c_str()) == 0 ? OpenResult::Opened : OpenResult::Failed;
}
