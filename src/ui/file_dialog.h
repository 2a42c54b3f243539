// The open and save file dialogs: modal, drawn with the user interface
// over the last scene, titled by what they do ("Open Map", "Export
// Heightmap"). The working directory is not changed.
//
// A save dialog never replaces a file silently: the caller's check may ask
// "... already exists. Replace it?" or refuse a name with a message; the
// default check asks whenever the file exists. Cancel in that box (or a
// refusal) brings the dialog back where it was.
#pragma once

#include <functional>
#include <string>

#include "shared/string.h"
#include "ui/file_browser.h"

struct ModalHost;

struct SaveCheck {
    enum Kind { Accept, AskReplace, Refuse };
    Kind kind = Accept;
    std::string text; // the question or the refusal
};
using SaveChecker = std::function<SaveCheck(const std::string& path)>;

// Asks to replace the file when it exists.
SaveCheck AskWhenFileExists(const std::string& path);

// True with the chosen path, false when cancelled (or when no window can
// show the dialog). The dialogs run in the nested loop of modal
// (modal_loop.h).
bool ShowOpenFileDialog(const ModalHost* modal, const char* title, const FileFilter& filter, const char* startFolder,
                        String& chosen);
bool ShowSaveFileDialog(const ModalHost* modal, const char* title, const FileFilter& filter, const char* startFolder,
                        const char* initialName, String& chosen, const SaveChecker& check = AskWhenFileExists);

// The dialogs under their plain titles "Open" and "Save As".
bool ShowOpenFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder, String& chosen);
bool ShowSaveFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder,
                        const char* initialName, String& chosen);
