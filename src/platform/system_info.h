// Small services of the desktop: the performance counter and the screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

uint64_t ReadPerformanceCounter();
uint64_t PerformanceFrequency();

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Bounds of every connected display; empty when the video system is not up.
std::vector<ScreenRect> ScreenBounds();
// Size of the primary display's desktop mode; false when unknown.
bool DesktopSize(int& width, int& height);

// The desktop's opener ("xdg-open") as found on PATH; "" when there is none.
std::string DesktopOpener();
// Hands a folder (or file) to the desktop's opener, without waiting for it;
// false when there is no opener or it could not be started.
bool OpenFolderInBrowser(const char* folder);
bool OpenWebPage(const char* url);

// Whether the desktop's opener ("xdg-open") is on the PATH. Without it
// SDL's opener reports success for pages it never opens.
bool DesktopOpenerAvailable();
// Hands a local file (absolute path) to the desktop's opener.
enum class OpenResult { Opened, NoOpener, Failed };
OpenResult OpenLocalFile(const char* path);
