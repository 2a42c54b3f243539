// The files a map is made of on disk, for the checks that keep other
// writers off them and for reporting what a save wrote.
//
// A map "name.map" owns, in its folder, the heightmap picture "name.png"
// and the layer tiles "name_c", "name_d", "name_dd" and "name_l" (one
// "*.png" picture each, or numbered tiles "name_c0.png" ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The files of the map at mapPath (a ".map" path) that exist now, the map
// file first.
std::vector<std::string> ExistingMapFiles(const std::string& mapPath);

// When path is the heightmap picture or a layer tile of a map whose ".map"
// file lies in the same folder, that map file's path; otherwise "".
std::string MapOwningFile(const std::string& path);

// The summed size of the files that exist.
std::uint64_t TotalFileSize(const std::vector<std::string>& paths);

// "512 bytes", "12.3 KB", "4.5 MB", "1.2 GB" (units of 1024).
std::string FormatFileSize(std::uint64_t bytes);
