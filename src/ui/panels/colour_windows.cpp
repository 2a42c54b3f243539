// The "Material" and "Palette" windows: the paint colour picker, the
// texture preview and its button, the 28 stored palette entries, and the
// colour target they edit (a paint slot, or a light, fog, water or
// background colour button of a panel).
#include <algorithm>
#include <cstdio>

#include "map/map_document.h"
#include "render/gl/gl_texture.h"
#include "render/gl/resource_cache.h"
#include "shared/program_folder.h"
#include "tools/panel_rules.h"
#include "ui/file_dialog.h"
#include "ui/panels/panel_state.h"
#include "ui/panels/tool_windows.h"
#include "ui/toolkit/tool_window.h"

namespace {

// Keeps the paint colour, the Material window's preview button, the palette entries and one chosen
// colour target in step, copying colour and texture between them as the user picks.
// selectColourTarget and choosePaletteEntry load the paint colour and the preview from a button or
// an entry, paintColourPicked pushes a picked colour into the preview and the target, and
// setPaletteEntryFromPreview stores the preview back into the chosen entry. The texture button
// either releases the preview's texture or opens a file dialog whose path goes to
// setPreviewTexture. m_target (null for none) and m_paletteEntry (negative for none) are the
// selections all of these read.
constexpr const char* kSetTexture = "Set Texture";
// updateTextureButtonLabel shows this label while the preview holds a texture and kSetTexture
// otherwise, so the button says what a click will do.
constexpr const char* kReleaseTexture = "Release Texture";

// Copies one RGBA colour; both pointers must address at least four floats.
void CopyColour(const float* from, float* to)
{
    std::copy(from, from + 4, to);
}

} // namespace

void ToolWindows::buildMaterialWindow()
{
    ToolWindow& w = *m_material;
    // The colour box edits tools.paintColour in its packed form; the handler then unpacks it so
    // paintRgba, the preview and the target follow.
    m_colourBox = &w.addColourBox(&m_ctx.tools->paintColour, [this](Control&) { paintColourPicked(); });
    w.addRow();
    w.add<ColourButton>("Texture", &m_preview, Control::Handler{}, 30, true);
    w.addRow();
    // Deferred so the modal file dialog runs outside the user-interface frame that is drawing this
    // button.
    m_textureButton = &w.addButton(kSetTexture, [this](Control&) { defer([this] { textureButtonClicked(); }); });
    w.fit();
    // The preview starts as the current paint colour, with no texture.
    UnpackPaintColour(m_ctx.tools->paintColour, m_preview.colour);
}

void ToolWindows::buildPaletteWindow()
{
    ToolWindow& w = *m_palette;
    ToolController& tools = *m_ctx.tools;
    // Buttons are laid out seven to a row: after entries 6, 13, 20 and so on a new row starts.
    for (int i = 0; i < kPaletteSize; ++i) {
        Material& entry = tools.palette[i];
        // A texture named in the settings file shows on its button.
        if (!entry.textureName.empty() && !entry.texture)
            entry.texture = LoadMaterialTexture(entry.textureName.c_str());
        // A textured entry is labelled with its texture's file name, a plain one with "Color";
        // setPaletteEntryFromPreview uses the same rule.
        const String label = entry.texture ? entry.textureName.fileName() : String("Color");
        m_paletteButtons[i] = &w.add<ColourButton>(
            label.c_str(), &entry, [this, i](Control&) { choosePaletteEntry(i); }, 21, false);
        if (i % 7 == 6) w.addRow();
    }
    // Stores the preview's colour and texture into the chosen entry.
    w.addButton("Set Palette", [this](Control&) { setPaletteEntryFromPreview(); });
    w.fit();
}

void ToolWindows::updateTextureButtonLabel(bool textured)
{
    if (m_textureButton) m_textureButton->setLabel(textured ? kReleaseTexture : kSetTexture);
}

// Choosing the current target again, or passing null, deselects the target and re-enables the
// texture button; any other button becomes the only checked target and loads its colour and
// texture into the paint colour and the preview.
void ToolWindows::selectColourTarget(ColourButton* button)
{
    if (!button || button == m_target) {
        if (m_target) m_target->setChecked(false);
        m_target = nullptr;
        if (m_textureButton) m_textureButton->Enable(true);
        return;
    }
    if (m_target) m_target->setChecked(false);
    m_target = button;
    button->setChecked(true);
    // Only materials hold textures; light, fog and water colours do not.
    Material* material = button->material();
    if (m_textureButton) m_textureButton->Enable(material != nullptr);
    updateTextureButtonLabel(button->textured());
    // paintRgba is rebuilt from the packed value so the packed and RGBA forms of the paint colour
    // agree.
    m_ctx.tools->paintColour = PackPaintColour(button->colour());
    UnpackPaintColour(m_ctx.tools->paintColour, m_ctx.tools->paintRgba);
    CopyColour(button->colour(), m_preview.colour);
    m_preview.texture = material ? material->texture : nullptr;
    m_preview.textureName = material ? material->textureName : String();
    // The preview's texture flag follows the pointer, so a material without a loaded texture shows
    // as plain.
    m_preview.hasTexture = m_preview.texture ? 1 : 0;
}

void ToolWindows::paintColourPicked()
{
    ToolController& tools = *m_ctx.tools;
    UnpackPaintColour(tools.paintColour, tools.paintRgba);
    CopyColour(tools.paintRgba, m_preview.colour);
    // The target takes the picked colour at once; its texture, if any, is left as it was.
    if (m_target) CopyColour(tools.paintRgba, m_target->colour());
    // A picked colour is a plain colour: no texture repeat to scale.
    if (m_colourScale) m_colourScale->Enable(false);
    // Only targets outside the Palette window mark the document modified.
    if (m_target && m_target->window != m_palette.get()) markModified();
}

void ToolWindows::choosePaletteEntry(int index)
{
    // Out-of-range indices are ignored, so the button array is never indexed outside kPaletteSize.
    if (index < 0 || index >= kPaletteSize) return;
    ToolController& tools = *m_ctx.tools;
    if (m_paletteEntry >= 0) m_paletteButtons[m_paletteEntry]->setChecked(false);
    m_paletteEntry = index;
    m_paletteButtons[index]->setChecked(true);
    Material& entry = tools.palette[index];
    tools.paintColour = PackPaintColour(entry.colour);
    UnpackPaintColour(tools.paintColour, tools.paintRgba);
    CopyColour(entry.colour, m_preview.colour);
    m_preview.texture = entry.texture;
    m_preview.textureName = entry.textureName;
    m_preview.hasTexture = entry.texture ? 1 : 0;
    // The texture button and the Scale slider both follow whether the chosen entry has a texture.
    updateTextureButtonLabel(entry.texture != nullptr);
    if (m_colourScale) m_colourScale->Enable(entry.texture != nullptr);
    // With a target chosen, it takes the entry's colour; a texture is copied only when the target
    // is a material and the entry has one, so a plain entry keeps the target's existing texture.
    if (m_target) {
        CopyColour(entry.colour, m_target->colour());
        Material* material = m_target->material();
        if (material && entry.texture) {
            material->texture = entry.texture;
            material->textureName = entry.textureName;
            material->hasTexture = 1;
        }
        markModified();
    }
}

void ToolWindows::setPaletteEntryFromPreview()
{
    // With no entry chosen there is nothing to store into.
    if (m_paletteEntry < 0) return;
    Material& entry = m_ctx.tools->palette[m_paletteEntry];
    CopyColour(m_preview.colour, entry.colour);
    entry.texture = m_preview.texture;
    // The name is cleared with the texture so a plain entry keeps no stale file name.
    entry.textureName = m_preview.texture ? m_preview.textureName : String();
    entry.hasTexture = entry.texture ? 1 : 0;
    const String label = entry.texture ? entry.textureName.fileName() : String("Color");
    m_paletteButtons[m_paletteEntry]->setLabel(label.c_str());
    if (m_textureButton) m_textureButton->Enable(true);
}

void ToolWindows::textureButtonClicked()
{
    // With a texture in the preview the button releases it, from the preview and from a material
    // target; a non-material target is only relabelled.
    if (m_preview.texture) {
        m_preview.texture = nullptr;
        m_preview.textureName = "";
        m_preview.hasTexture = 0;
        if (m_target) {
            if (Material* material = m_target->material()) {
                material->texture = nullptr;
                material->textureName = "";
                material->hasTexture = 0;
                markModified();
            }
            m_target->setLabel("Color");
        }
        updateTextureButtonLabel(false);
        return;
    }
    String folder;
    folder.format("%sTextures", ProgramFolder().c_str());
    String chosen;
    // On Cancel nothing changes.
    if (ShowOpenFileDialog(m_ctx.modal, MakeFileFilter("Textures (*.tga;*.png;*.bmp)", "*.tga;*.png;*.bmp"), folder.c_str(), chosen))
        setPreviewTexture(chosen.c_str());
}

void ToolWindows::setPreviewTexture(const char* path)
{
    // Without a texture cache no texture can be loaded, so the call does nothing.
    if (!path || !m_ctx.cache) return;
    GlTexture* texture = m_ctx.cache->GetTexture(path);
    // A texture that does not load changes nothing.
    if (!texture || !texture->isValid()) return;
    MapDocument* doc = document();
    // The stored name is relative to the open document; without one the path is kept as given.
    const String name = doc ? doc->relativePath(path) : String(path);
    if (m_target) {
        if (Material* material = m_target->material()) {
            material->texture = texture;
            material->textureName = name;
            material->hasTexture = 1;
            // The target's label is the picked file's name, taken from the full path rather than
            // the relative one.
            m_target->setLabel(String(path).fileName().c_str());
            markModified();
        }
    }
    m_preview.texture = texture;
    m_preview.textureName = name;
    m_preview.hasTexture = 1;
    updateTextureButtonLabel(true);
    // The Scale slider is disabled only while a plain palette entry is chosen; with no entry
    // chosen it is enabled.
    const bool plainEntry = m_paletteEntry >= 0 && m_ctx.tools->palette[m_paletteEntry].texture == nullptr;
    if (m_colourScale) m_colourScale->Enable(!plainEntry);
}
