/*
 * Runs the New map dialog in a modal loop: a column of combos whose current indexes come from a
 * NewMapChoices and whose picks go back into it. NewMapChoices is built from the texture limits
 * passed in, decides how many texture sizes are offered and may show a note. OK or Enter copies
 * its parameters into params. Cancel, Escape or a dialog that cannot be shown leaves params
 * untouched.
 */
#include "ui/new_map_dialog.h"

#include <imgui.h>

#include "platform/modal_loop.h"

namespace {

// Takes the index by reference, and Combo writes the new index into it only on a change.
bool combo(const char* label, int& index, const char* const* items, int count)
{
    return ImGui::Combo(label, &index, items, count);
}

} // namespace

bool ShowNewMapDialog(const ModalHost* modal, int maxTextureSize, int textureUnits, NewMapParameters& params)
{
    static const char* const kMapSizes[] = {"65x65",     "129x129",   "257x257",  "513x513",
                                            "1025x1025", "2049x2049", "4097x4097"};
    static const char* const kTextureSizes[] = {"128x128", "256x256", "512x512", "1024x1024", "2048x2048", "4096x4096"};
    static const char* const kSplitting[] = {"none", "1", "2"};
    static const char* const kDetails[] = {"4", "8"};
    static const char* const kYesNo[] = {"no", "yes"};
    static const char* const kLayerLabels[] = {"Colormap", "Detailmap", "Lightmap"};

    NewMapChoices choices(maxTextureSize, textureUnits);
    bool accepted = false;
    bool opened = false;
    bool shown = RunModalLoop(modal, [&] {
        const char* title = "New###newmap";
        if (!opened) {
            ImGui::OpenPopup(title);
            opened = true;
        }
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        if (!ImGui::BeginPopupModal(title, nullptr,
                                    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
            return false;
        bool open = true;
        ImGui::PushItemWidth(140);
        int index = choices.mapSizeIndex();
        // The item count comes from NewMapChoices, so kMapSizes must hold at least that many
        // labels.
        if (combo("Map Size", index, kMapSizes, NewMapChoices::kMapSizes)) choices.chooseMapSize(index);
        for (int layer = 0; layer < 3; ++layer) {
            index = choices.textureSizeIndex(layer);
            // The offered texture sizes are the first textureSizesOffered() entries of
            // kTextureSizes.
            if (combo(kLayerLabels[layer], index, kTextureSizes, choices.textureSizesOffered()))
                choices.chooseTextureSize(layer, index);
        }
        index = choices.splittingIndex();
        if (combo("Texture Splitting", index, kSplitting, 3)) choices.chooseSplitting(index);
        index = choices.detailCountIndex();
        if (combo("Detail Textures", index, kDetails, 2)) choices.chooseDetailCount(index);
        // The yes/no combo maps index 1 to an RGB lightmap and index 0 to none.
        index = choices.rgbLightmap() ? 1 : 0;
        if (combo("RGB Lightmap", index, kYesNo, 2)) choices.chooseRgbLightmap(index == 1);
        ImGui::PopItemWidth();
        if (!choices.note().empty()) ImGui::TextColored(ImVec4(0.8f, 0.2f, 0.1f, 1.0f), "%s", choices.note().c_str());
        ImGui::Spacing();
        // Enter accepts in one press, with no repeat, like the OK button.
        if (ImGui::Button("OK", ImVec2(80, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
            accepted = true;
            open = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(80, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            open = false;
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return open;
    });
    // params is written only when the dialog was shown and OK or Enter closed it.
    if (shown && accepted) params = choices.parameters();
    return shown && accepted;
}
