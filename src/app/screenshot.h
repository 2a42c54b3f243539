// The "Screenshot" command: the 3D view as a numbered PNG picture in the
// program folder's "Screenshots" folder.
//
// Pictures are named "screenshot%i.png", one more than the largest number
// already there, and an existing file is never replaced. Failures (no
// folder, a file that cannot be written) are said in the status bar.
#pragma once

#include <string>

class EditorApp;

// The number of the next screenshot in folder: one more than the largest
// n of the files (not folders) named "screenshot<n>.png"; 1 when none.
int NextScreenshotNumber(const std::string& folder);

// Draws one frame of the scene (no tool windows, no menus) and saves it;
// true when the picture was written. savedPath receives its path.
bool TakeScreenshot(EditorApp& app, std::string* savedPath = nullptr);
