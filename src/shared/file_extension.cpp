/*
 * Finds a file name's extension by comparing the last dot with the later of the last slash and
 * backslash.
 */
#include "shared/file_extension.h"

#include <cstring>
#include <strings.h>

const char* FileExtension(const char* path)
{
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
    const char* dot = std::strrchr(path, '.');
    // A dot before the last separator is in a folder name: "maps.v2/terrain" has no extension.
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

bool HasExtension(const char* path, const char* extension)
{
    const char* dot = FileExtension(path);
    return dot && strcasecmp(dot, extension) == 0;
}
