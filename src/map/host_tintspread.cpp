/*
 * Gives a plug-in the open map's composite layer picture. It rejects a null buffer and any size
 * outside 1 to the largest layer size, then has the active document's layers render into that
 * buffer.
 */
#include "map/host_tintspread.h"

#include "map/map_document.h"
#include "shared/services.h"
#include "texturing/texture_layers.h"

namespace {
// The largest texture the layers themselves may have.
constexpr int kLargestBake = TextureLayer::kMaxLayerSize;
} // namespace

extern "C" void GetTintspread(unsigned char* rgb, int size, bool color, bool detail, bool light)
{
    if (!rgb || size < 1 || size > kLargestBake) return;
    MapDocument* document = ActiveServices().openMap;
    if (!document) return;
    document->layers().renderComposite(rgb, size, color, detail, light);
}
