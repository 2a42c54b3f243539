// GetTintspread: the composite terrain texture for plug-ins.
//
// Exported to plug-ins under this exact name. Draws the open map's layers
// from straight above into rgb (size x size x 3 bytes, row r = map row r,
// column c = map column c) with the colour map, detail textures and
// lightmap switched as asked; the map's own switches are restored after.
// Without an open map, without off-screen rendering, with no buffer or a
// size outside 1..4096, the buffer is left as it was.
#pragma once

extern "C" void GetTintspread(unsigned char* rgb, int size, bool color, bool detail, bool light);
