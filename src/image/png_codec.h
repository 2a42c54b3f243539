// PNG files read and written without an Image object, for work on any
// thread: nothing here reaches the progress bar, a message box or the
// Image class's shared progress amount.
//
// ReadPng decodes exactly as Image::Load does for a ".png" name, and
// WritePng writes exactly the bytes Image::Save writes for the same
// pixels, because Image's own PNG reader and writer are built on them.
// What Image::Load would have shown in its error box travels in the
// outcome; ReportReadProblem shows it, on the thread that owns the
// display.
#pragma once

#include "image/image_io.h"

#include <functional>
#include <string>

namespace png_codec {

struct Picture {
    image_io::Buffer pixels; // new[]: an Image or a layer tile may adopt it
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0; // 1, 2 grey; 3, 6 RGB; 4, 8 RGBA
};

struct ReadOutcome {
    bool ok = false;
    Picture picture;
    // When not ok and the reader would have said why in its error box: the
    // part after "Incorrect PNG: PATH: ". Empty for a file that does not
    // open or is no PNG at all, which fail silently.
    std::string problem;
};

// Reads and decodes the PNG file at path. force8Bit as Image::m_force8Bit.
// fileBuffer, when given, holds the file's bytes and is kept for the next
// read (image_io::ReadWholeFileReusing).
ReadOutcome ReadPng(const char* path, bool force8Bit, image_io::FileBytes* fileBuffer = nullptr);

// Shows the error box Image::Load shows for this outcome, if any. Call on
// the thread that may show messages.
void ReportReadProblem(const char* path, const ReadOutcome& outcome);

// Writes width x height pixels of bytesPerPixel bytes (the layouts of
// Image: 1, 2, 3, 4, 6 or 8) to path. False when the layout is not one of
// those or the file could not be written; errno then tells why when the
// system knows. A file written halfway is removed.
bool WritePng(const char* path, const unsigned char* pixels, int width, int height, int bytesPerPixel);

// The same for pixels made a row at a time, so a picture that is computed
// (a heightmap from float heights) never needs a whole buffer: fillRow
// fills row y, top first, with width * bytesPerPixel bytes, 16-bit samples
// big-endian as the file stores them. The file equals WritePng's for the
// same pixels held little-endian.
bool WritePngRows(const char* path, int width, int height, int bytesPerPixel,
                  const std::function<void(int row, unsigned char* bytes)>& fillRow);

} // namespace png_codec
