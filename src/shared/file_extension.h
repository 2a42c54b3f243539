// The one rule for file-name extensions: exports, file dialogs, save
// staging and dropped files all decide by it. Backslashes count as folder
// separators, as in map files written on other systems.
#pragma once

// The extension of the file part with its dot (".map"), or nullptr when
// the file name has none; a dot in a folder name does not count.
const char* FileExtension(const char* path);
// Whether the extension is `extension`, compared without regard to case.
bool HasExtension(const char* path, const char* extension);
