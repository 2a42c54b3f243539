/*
 * Shows a modal popup with the program title and an OK button, centred on the display, by handing
 * RunModalLoop a lambda that draws one frame and returns whether the popup stays open.
 */
#include "ui/about_box.h"

#include <imgui.h>

#include "platform/modal_loop.h"

void ShowAboutBox(const ModalHost* host, const char* programTitle)
{
    // OpenPopup is issued only on the lambda's first call.
    bool opened = false;
    RunModalLoop(host, [&] {
        // The ### part fixes the popup's ID while the label shows About.
        const char* id = "About###about";
        if (!opened) {
            ImGui::OpenPopup(id);
            opened = true;
        }
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        // Once the popup no longer begins it is closed, and false is returned.
        if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
            return false;
        ImGui::Dummy(ImVec2(220, 4));
        // The title is centred by moving the cursor half the leftover width in.
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(programTitle).x) * 0.5f);
        ImGui::TextUnformatted(programTitle);
        ImGui::Dummy(ImVec2(220, 8));
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 80.0f) * 0.5f);
        bool open = true;
        // Enter and Escape close it as OK does; repeat is off, so a held key counts once.
        if (ImGui::Button("OK", ImVec2(80, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            open = false;
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return open;
    });
}
