#include "app/screenshot.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/editor_app.h"
#include "app/shell.h"
#include "camera/camera.h"
#include "render/scene/camera_gl.h"
#include "render/scene/scene_state.h"
#include "render/scene/screen_capture.h"
#include "shared/program_folder.h"
#include "shared/status_text.h"

namespace {

// n of "screenshot<n>.png" (digits only, no sign, fits an int); 0 otherwise.
int numberOf(const std::string& name)
{
    static const char prefix[] = "screenshot";
    static const char suffix[] = ".png";
    const size_t p = sizeof prefix - 1;
    const size_t s = sizeof suffix - 1;
    if (name.size() <= p + s || name.compare(0, p, prefix) != 0 || name.compare(name.size() - s, s, suffix) != 0)
        return 0;
    const std::string digits = name.substr(p, name.size() - p - s);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return std::atoi(digits.c_str());
}

} // namespace

int NextScreenshotNumber(const std::string& folder)
{
    int largest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const int n = numberOf(it->path().filename().string());
        if (n > largest) largest = n;
    }
    return largest < INT_MAX ? largest + 1 : INT_MAX;
}

bool TakeScreenshot(EditorApp& app, std::string* savedPath)
{
    // The folder is named, not entered: the program folder stays the
    // working directory the rest of the program reads its files from.
    const std::string folder = std::string(ProgramFolder().c_str()) + "Screenshots/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        SystemSetStatusText(("Screenshot not saved: cannot create the folder " + folder).c_str());
        return false;
    }

    // One frame of the scene alone, from the camera as it stands.
    BeginFrame(Shell().wireframe);
    ApplyProjection(app.camera());
    ApplyCamera(app.camera());
    app.render();
    FramePixels frame;
    if (!CaptureBackBuffer(app.viewWidth(), app.viewHeight(), frame)) {
        SystemSetStatusText("Screenshot not saved: the view could not be read");
        return false;
    }

    // Never replace a picture: a name that appeared meanwhile moves on.
    int number = NextScreenshotNumber(folder);
    std::string name;
    do {
        char text[48];
        std::snprintf(text, sizeof text, "screenshot%i.png", number++);
        name = text;
    } while (std::filesystem::exists(folder + name, error) && number < INT_MAX);

    const std::string path = folder + name;
    SystemSetStatusText(("Saving Screenshot to " + path).c_str());
    if (!WriteFramePng(frame, path.c_str())) {
        SystemSetStatusText(("Screenshot not saved: cannot write " + path).c_str());
        return false;
    }
    if (savedPath) *savedPath = path;
    return true;
}
