// The open and save file dialogs: modal, drawn with the user interface
// over the last scene. The working directory is not changed.
#pragma once

#include "shared/string.h"
#include "ui/file_browser.h"

struct ModalHost;

// True with the chosen path, false when cancelled (or when no window can
// show the dialog).
// The dialogs run in the nested loop of modal (modal_loop.h).
bool ShowOpenFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder, String& chosen);
bool ShowSaveFileDialog(const ModalHost* modal, const FileFilter& filter, const char* startFolder,
                        const char* initialName, String& chosen);
