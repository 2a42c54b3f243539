/*
 * Keeps each edit's before-state in UndoEntry objects held in a deque, with m_position counting
 * how many of them are applied. The record calls go through record, which finds the covered
 * rectangle with coverage and then either grows the stroke's open entry (grow) or opens a new one
 * (takeBefore), dropping undone entries and the oldest entry beyond kLimit. Undo captures the
 * after-state with takeAfter on an entry's first undo and then writes the before copy back; redo
 * writes the after copy. m_strokeEntry ties growth to the stroke that opened the entry, and undo,
 * redo and clear reset it.
 */
#include "tools/undo_stack.h"

#include "terrain/heightfield.h"
#include "texturing/texture_layers.h"

#include <algorithm>
#include <cstring>

namespace {

// Smallest rectangle holding both, with inclusive edges: {0,0,3,3} and {2,1,5,2} give {0,0,5,3}.
GridRect Bounding(const GridRect& a, const GridRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// True when inner lies wholly within outer, shared edges included; record uses it to skip growing
// while a stroke stays inside its entry's rectangle.
bool Inside(const GridRect& inner, const GridRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Edges are inclusive, so rectangles that share only a border row or column (a.right 4, b.left 4)
// count as overlapping and jumpTo merges them into one refresh.
bool Overlap(const GridRect& a, const GridRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Number of values a copy of rect holds, multiplied in size_t so large rectangles cannot overflow
// int.
size_t Area(const GridRect& rect)
{
    return static_cast<size_t>(rect.width()) * static_cast<size_t>(rect.height());
}

// The heights of rect (inside the grid), rows top to bottom.
std::vector<float> CopyHeights(const Heightfield& field, const GridRect& rect)
{
    // Heights are row-major with stride field.size(), so row z of the copy starts at z * size +
    // left; rect must already lie inside the grid, because nothing here clamps it.
    std::vector<float> copy(Area(rect));
    const size_t width = static_cast<size_t>(rect.width());
    for (int z = rect.top; z <= rect.bottom; ++z)
        std::memcpy(copy.data() + static_cast<size_t>(z - rect.top) * width,
                    field.heights() + static_cast<size_t>(z) * field.size() + rect.left, width * sizeof(float));
    return copy;
}

} // namespace

// Without a field the layers pointer is dropped too, so layers are reached only while a field is
// set; clear then empties the history even when the same terrain is passed again.
void UndoStack::setTerrain(Heightfield* field, TextureLayers* layers)
{
    m_field = field;
    m_layers = field ? layers : nullptr;
    clear();
}

// m_strokeEntry must be reset because the entry it points to is freed; the revision bump makes a
// menu built from menuItems rebuild.
void UndoStack::clear()
{
    m_entries.clear();
    m_position = 0;
    m_strokeEntry = nullptr;
    ++m_revision;
}

// The three record calls differ only in the kind, which selects both the coverage rule and the
// layer takeBefore copies.
void UndoStack::recordTerrain(const char* name, const GridRect& rect, bool newStroke)
{
    record(UndoKind::Terrain, name, rect, newStroke);
}

void UndoStack::recordDetail(const char* name, const GridRect& rect, bool newStroke)
{
    record(UndoKind::Detail, name, rect, newStroke);
}

void UndoStack::recordColour(const char* name, const GridRect& rect, bool newStroke)
{
    record(UndoKind::Colour, name, rect, newStroke);
}

bool UndoStack::coverage(UndoKind kind, const GridRect& rect, GridRect& out) const
{
    const int n = m_field ? m_field->size() : 0;
    // No field, or a grid with fewer than two vertices, records nothing.
    if (n < 2) return false;
    if (kind == UndoKind::Terrain) {
        // Terraform rectangles are clamped with N-1 as the upper bound.
        out = clampRect(rect, n - 1, 0);
    } else {
        const TextureLayers& layers = *m_layers;
        // Detail coverage is sized from detail mask 1 even in eight-detail mode; mask 2 is copied
        // over the same rectangle.
        const TextureLayer& layer = kind == UndoKind::Colour ? layers.colourMap : layers.detailMask1;
        if (!layer.hasTiles() || layer.layerSize() < 1) return false;
        // A painter maps a vertex rectangle to pixels tile by tile (T/P per
        // cell), the snapshot maps it through the whole layer (S/N); the two
        // can disagree by a pixel at either end. A margin of more than one
        // pixel's worth of vertices catches every pixel a stroke can touch.
        const int pad = (n + layer.layerSize() - 1) / layer.layerSize() + 1;
        // Example: n = 1025 and layerSize 256 give pad = 1280 / 256 + 1 = 6; paint rectangles are
        // then clamped with N as the bound, since they reach vertex N.
        out = clampRect(inflate(rect, pad), n, 0);
    }
    // An inverted result means the rectangle fell wholly off the map, and record then stores
    // nothing.
    return out.left <= out.right && out.top <= out.bottom;
}

bool UndoStack::canGrow(UndoKind kind, const char* name) const
{
    const UndoEntry* open = current();
    // Only the newest applied entry, still the one this stroke opened, with the same kind and
    // name, may grow; undo, redo and clear null m_strokeEntry, so a stroke continuing after them
    // fails here.
    return open && open == m_strokeEntry && open->kind == kind && std::strcmp(open->name.c_str(), name) == 0;
}

void UndoStack::record(UndoKind kind, const char* name, const GridRect& rect, bool newStroke)
{
    // A null name becomes empty so strcmp and the String assignment always get a valid string.
    if (!name) name = "";
    GridRect cover;
    if (!coverage(kind, rect, cover)) return;
    if (!newStroke && canGrow(kind, name)) {
        // canGrow guaranteed that the entry at m_position - 1 is current() and is the stroke's own
        // entry.
        UndoEntry& open = *m_entries[static_cast<size_t>(m_position - 1)];
        // When cover already lies inside, the copy is left alone, because re-reading would take
        // values the stroke has already changed.
        if (!Inside(cover, open.rect)) grow(open, cover);
        return;
    }
    // A new entry (a stroke that continues after an undo, or under another
    // tool, starts one too: growing the current entry would take values the
    // stroke already changed for its "before").
    auto added = std::make_unique<UndoEntry>();
    added->kind = kind;
    added->name = name;
    added->rect = cover;
    // The before copy is taken while the map still holds the pre-edit values, since callers record
    // before changing anything.
    takeBefore(*added);

    // Entries from m_position on are undone ones; a new record makes them unreachable, so they are
    // dropped.
    m_entries.erase(m_entries.begin() + m_position, m_entries.end());
    // At kLimit (30) entries the oldest goes; after the erase m_position equals the entry count,
    // so it is at least 30 here and stays valid after the decrement.
    if (static_cast<int>(m_entries.size()) >= kLimit) {
        m_entries.pop_front();
        --m_position;
    }
    m_entries.push_back(std::move(added));
    m_position = count();
    // The new entry becomes the stroke's, so later records with newStroke false grow it instead of
    // opening another.
    m_strokeEntry = m_entries.back().get();
    ++m_revision;
}

void UndoStack::takeBefore(UndoEntry& entry) const
{
    TextureLayers& layers = *m_layers;
    switch (entry.kind) {
    case UndoKind::Terrain:
        entry.heightsBefore = CopyHeights(*m_field, entry.rect);
        // Terrain entries also copy the lightmap over rect extended by ExtendForShadowsPadded,
        // because changed heights change shadows outside rect.
        entry.lightRect = entry.rect;
        layers.lightmap.ExtendForShadowsPadded(entry.lightRect);
        entry.secondBefore = layers.lightmap.snapshot(entry.lightRect);
        break;
    case UndoKind::Detail:
        entry.layerBefore = layers.detailMask1.snapshot(entry.rect);
        // Mask 2 is copied only in eight-detail mode with tiles; a non-empty secondBefore is what
        // later tells grow, takeAfter and restore to handle mask 2.
        if (layers.eightDetails && layers.detailMask2.hasTiles())
            entry.secondBefore = layers.detailMask2.snapshot(entry.rect);
        break;
    case UndoKind::Colour:
        entry.layerBefore = layers.colourMap.snapshot(entry.rect);
        break;
    }
}

void UndoStack::grow(UndoEntry& entry, const GridRect& rect) const
{
    TextureLayers& layers = *m_layers;
    const GridRect both = Bounding(entry.rect, rect);
    switch (entry.kind) {
    case UndoKind::Terrain: {
        // Values from before the stroke inside the old rectangle, the
        // present ones (not yet touched by the stroke) elsewhere.
        std::vector<float> heights = CopyHeights(*m_field, both);
        const size_t oldWidth = static_cast<size_t>(entry.rect.width());
        const size_t width = static_cast<size_t>(both.width());
        // The old copy is pasted back only while its size still matches the old rectangle;
        // otherwise the grown copy holds present heights throughout.
        if (entry.heightsBefore.size() == Area(entry.rect)) {
            // Example: old x 10..12, z 5..6 inside both x 8..14, z 4..6: each old row of 3 values
            // lands in row z - 4 of the new copy at column 2.
            for (int z = entry.rect.top; z <= entry.rect.bottom; ++z)
                std::memcpy(heights.data() + static_cast<size_t>(z - both.top) * width + (entry.rect.left - both.left),
                            entry.heightsBefore.data() + static_cast<size_t>(z - entry.rect.top) * oldWidth,
                            oldWidth * sizeof(float));
        }
        entry.heightsBefore = std::move(heights);
        // The light rectangle is rebuilt from the grown heights and unioned with the old
        // lightRect, so pixels already copied stay covered; growSnapshot is handed the old copy
        // with its rectangle.
        GridRect light = both;
        layers.lightmap.ExtendForShadowsPadded(light);
        light = Bounding(light, entry.lightRect);
        entry.secondBefore = layers.lightmap.growSnapshot(light, entry.lightRect, std::move(entry.secondBefore));
        entry.lightRect = light;
        break;
    }
    case UndoKind::Detail:
        entry.layerBefore = layers.detailMask1.growSnapshot(both, entry.rect, std::move(entry.layerBefore));
        if (!entry.secondBefore.empty())
            entry.secondBefore = layers.detailMask2.growSnapshot(both, entry.rect, std::move(entry.secondBefore));
        break;
    case UndoKind::Colour:
        entry.layerBefore = layers.colourMap.growSnapshot(both, entry.rect, std::move(entry.layerBefore));
        break;
    }
    // rect is replaced last because every branch above still needs the old rectangle.
    entry.rect = both;
}

// Captures the present state over the same rectangles as the before copies; undoOne calls it on an
// entry's first undo, and hasAfter keeps later undos from capturing again.
void UndoStack::takeAfter(UndoEntry& entry) const
{
    TextureLayers& layers = *m_layers;
    switch (entry.kind) {
    case UndoKind::Terrain:
        entry.heightsAfter = CopyHeights(*m_field, entry.rect);
        entry.secondAfter = layers.lightmap.snapshot(entry.lightRect);
        break;
    case UndoKind::Detail:
        entry.layerAfter = layers.detailMask1.snapshot(entry.rect);
        if (!entry.secondBefore.empty()) entry.secondAfter = layers.detailMask2.snapshot(entry.rect);
        break;
    case UndoKind::Colour:
        entry.layerAfter = layers.colourMap.snapshot(entry.rect);
        break;
    }
    entry.hasAfter = true;
}

void UndoStack::restore(const UndoEntry& entry, bool after)
{
    TextureLayers& layers = *m_layers;
    const std::vector<uint8_t>& layer = after ? entry.layerAfter : entry.layerBefore;
    const std::vector<uint8_t>& second = after ? entry.secondAfter : entry.secondBefore;
    switch (entry.kind) {
    case UndoKind::Terrain: {
        const std::vector<float>& heights = after ? entry.heightsAfter : entry.heightsBefore;
        const int n = m_field->size();
        // A copy only fits the grid it was taken from.
        if (heights.size() == Area(entry.rect) && entry.rect.right < n && entry.rect.bottom < n) {
            const float* in = heights.data();
            for (int z = entry.rect.top; z <= entry.rect.bottom; ++z)
                for (int x = entry.rect.left; x <= entry.rect.right; ++x)
                    m_field->setHeight(x, z, *in++);
        }
        layers.lightmap.restore(entry.lightRect, second);
        break;
    }
    case UndoKind::Detail:
        layers.detailMask1.restore(entry.rect, layer);
        if (!second.empty()) layers.detailMask2.restore(entry.rect, second);
        break;
    case UndoKind::Colour:
        layers.colourMap.restore(entry.rect, layer);
        break;
    }
}

void UndoStack::refreshTerrain(const GridRect& rect, const GridRect& lightRect)
{
    const int n = m_field->size();
    // The changed rectangle is widened by one vertex and clamped with N-1 before the region and
    // error updates, then the lightmap tiles over lightRect are refreshed.
    const GridRect r = clampRect(inflate(rect, 1), n - 1, 0);
    m_field->UpdateRegion(r.left, r.top, r.right, r.bottom);
    m_field->UpdateErrors(r.left, r.top, r.right, r.bottom);
    m_layers->lightmap.RefreshTiles(lightRect);
}

UndoEntry* UndoStack::undoOne()
{
    // Returns the restored entry, or nullptr with no map or nothing applied; clearing
    // m_strokeEntry makes a continuing stroke open a new entry.
    if (!m_field || m_position == 0) return nullptr;
    UndoEntry& entry = *m_entries[static_cast<size_t>(m_position - 1)];
    if (!entry.hasAfter) takeAfter(entry);
    restore(entry, false);
    --m_position;
    m_strokeEntry = nullptr;
    return &entry;
}

UndoEntry* UndoStack::redoOne()
{
    // Mirrors undoOne: the entry just past m_position becomes applied and its after copy is
    // written back.
    if (!m_field || m_position >= count()) return nullptr;
    UndoEntry& entry = *m_entries[static_cast<size_t>(m_position)];
    ++m_position;
    m_strokeEntry = nullptr;
    if (entry.hasAfter) restore(entry, true);
    return &entry;
}

void UndoStack::undo(bool batch)
{
    const UndoEntry* entry = undoOne();
    // Only terrain entries need refreshTerrain; batch leaves that to the caller.
    if (entry && entry->kind == UndoKind::Terrain && !batch) refreshTerrain(entry->rect, entry->lightRect);
}

void UndoStack::redo(bool batch)
{
    const UndoEntry* entry = redoOne();
    if (entry && entry->kind == UndoKind::Terrain && !batch) refreshTerrain(entry->rect, entry->lightRect);
}

void UndoStack::jumpTo(int identifier)
{
    // Example: identifier 3002 is target 2, the second entry; 3000, the greyed item of an empty
    // history, gives target 0 and is ignored.
    const int target = identifier - kMenuBaseId;
    if (m_entries.empty() || target < 1 || target > count()) return;
    // Terrain entries passed are refreshed together while their rectangles
    // overlap.
    bool pending = false;
    GridRect rect, lightRect;
    // Merges consecutive terrain entries while each overlaps the running bounding box and flushes
    // the box with refreshTerrain when one does not; paint entries and nulls are skipped.
    auto passed = [&](const UndoEntry* entry) {
        if (!entry || entry->kind != UndoKind::Terrain) return;
        if (pending && Overlap(rect, entry->rect)) {
            rect = Bounding(rect, entry->rect);
            lightRect = Bounding(lightRect, entry->lightRect);
            return;
        }
        if (pending) refreshTerrain(rect, lightRect);
        rect = entry->rect;
        lightRect = entry->lightRect;
        pending = true;
    };
    // An undone target is redone with everything before it (position becomes target); an applied
    // one is undone with everything after it. Example: position 5, target 2 undoes entries 5, 4, 3
    // and 2, leaving position 1.
    if (m_position < target) {
        while (m_position < target)
            passed(redoOne());
    } else {
        while (m_position >= target)
            passed(undoOne());
    }
    // Flushes the last run of overlapping rectangles.
    if (pending) refreshTerrain(rect, lightRect);
}

std::vector<UndoStack::MenuItem> UndoStack::menuItems() const
{
    std::vector<MenuItem> items;
    items.reserve(m_entries.size());
    // Labels point into the entries' names, so the items are valid only while those entries exist;
    // entries at or past m_position are marked undone.
    for (int i = 0; i < count(); ++i)
        items.push_back({kMenuBaseId + i + 1, entry(i).name.c_str(), i >= m_position});
    return items;
}
