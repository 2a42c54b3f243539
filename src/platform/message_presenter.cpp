/*
 * Shows a blocking message box and returns the user's answer, trying three ways in turn. present()
 * returns the default answer at once when set to answer automatically. Otherwise it draws a Dear
 * ImGui popup through RunModalLoop, but only when the main window exists, its UI is ready and
 * neither a UI frame nor another popup box is under way. If that is not possible it asks SDL for
 * its own box, and if that fails too it prints to stderr and returns the default answer.
 * ButtonAnswers is the one table of buttons that both box paths and the Return/Escape helpers
 * read. m_inBox stops popups from nesting, and m_boxesShown gives each popup its own id.
 */
#include "platform/message_presenter.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstdio>

#include "platform/main_window.h"
#include "platform/modal_loop.h"

// Writes only the first count entries of answers and labels, in button order, and returns count (1
// to 3). ReplaceCancel labels its first button "Replace" but answers it as Yes.
int ButtonAnswers(MessageButtons buttons, MessageAnswer answers[3], const char* labels[3])
{
    switch (buttons) {
    case MessageButtons::Ok:
        answers[0] = MessageAnswer::Ok;
        labels[0] = "OK";
        return 1;
    case MessageButtons::OkCancel:
        answers[0] = MessageAnswer::Ok;
        answers[1] = MessageAnswer::Cancel;
        labels[0] = "OK";
        labels[1] = "Cancel";
        return 2;
    case MessageButtons::YesNo:
        answers[0] = MessageAnswer::Yes;
        answers[1] = MessageAnswer::No;
        labels[0] = "Yes";
        labels[1] = "No";
        return 2;
    case MessageButtons::YesNoCancel:
        answers[0] = MessageAnswer::Yes;
        answers[1] = MessageAnswer::No;
        answers[2] = MessageAnswer::Cancel;
        labels[0] = "Yes";
        labels[1] = "No";
        labels[2] = "Cancel";
        return 3;
    case MessageButtons::ReplaceCancel:
        answers[0] = MessageAnswer::Yes;
        answers[1] = MessageAnswer::Cancel;
        labels[0] = "Replace";
        labels[1] = "Cancel";
        return 2;
    }
    // A value outside the switch gets a lone OK button, so count is never 0 and answers[count - 1]
    // is always written.
    answers[0] = MessageAnswer::Ok;
    labels[0] = "OK";
    return 1;
}

MessageAnswer DefaultAnswer(MessageButtons buttons)
{
    // ReplaceCancel defaults to Cancel rather than its first button, so the automatic and stderr
    // paths never answer "Replace".
    if (buttons == MessageButtons::ReplaceCancel) return MessageAnswer::Cancel;
    MessageAnswer answers[3];
    const char* labels[3];
    ButtonAnswers(buttons, answers, labels);
    return answers[0];
}

MessageAnswer EscapeAnswer(MessageButtons buttons)
{
    MessageAnswer answers[3];
    const char* labels[3];
    int count = ButtonAnswers(buttons, answers, labels);
    // The last button answers Escape: YesNoCancel gives Cancel, YesNo gives No, Ok gives Ok.
    return answers[count - 1];
}

namespace {

const char* iconGlyph(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return "x";
    case MessageIcon::Warning:
        return "!";
    case MessageIcon::Information:
        return "i";
    case MessageIcon::Question:
        return "?";
    case MessageIcon::None:
        return nullptr;
    }
    return nullptr;
}

ImU32 iconColour(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return IM_COL32(200, 30, 30, 255);
    case MessageIcon::Warning:
        return IM_COL32(230, 180, 20, 255);
    default:
        return IM_COL32(40, 90, 200, 255);
    }
}

Uint32 sdlBoxFlags(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return SDL_MESSAGEBOX_ERROR;
    case MessageIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    default:
        return SDL_MESSAGEBOX_INFORMATION;
    }
}

// SDL's own box: used before the window exists or while a frame is being
// built. Returns false when no box could be shown at all.
bool presentWithSdl(SDL_Window* parent, const char* caption, const char* text, MessageIcon icon, MessageButtons buttons,
                    MessageAnswer& answer)
{
    // Without SDL video no box can be shown; false sends present() to its stderr fallback.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    MessageAnswer answers[3];
    const char* labels[3];
    int count = ButtonAnswers(buttons, answers, labels);
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < count; ++i) {
        data[i].flags = 0;
        // Return triggers the first button and Escape the last one, matching answers[0] and
        // EscapeAnswer; for a single OK button, both flags go on the same button.
        if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == count - 1) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is the index into answers, which is how the result is mapped back below.
        data[i].buttonid = i;
        data[i].text = labels[i];
    }
    SDL_MessageBoxData box{};
    box.flags = sdlBoxFlags(icon);
    box.window = parent;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return false;
    // Any id outside 0..count-1, such as the -1 it starts with, counts as Escape.
    answer = chosen >= 0 && chosen < count ? answers[chosen] : EscapeAnswer(buttons);
    return true;
}

} // namespace

DesktopMessagePresenter::DesktopMessagePresenter(MainWindow* window, const ModalHost* modal)
    : m_window(window), m_modal(modal)
{
}

MessageAnswer DesktopMessagePresenter::present(const char* caption, const char* text, MessageIcon icon,
                                               MessageButtons buttons)
{
    // Null caption or text become empty, so printf and snprintf never receive null.
    caption = caption ? caption : "";
    text = text ? text : "";
    // Counted before the automatic path, so boxesShown() counts every request, and the count makes
    // each popup id unique.
    ++m_boxesShown;
    if (m_automatic) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return DefaultAnswer(buttons);
    }
    MessageAnswer answer;
    // RunModalLoop refuses to start inside a UI frame, and m_inBox is set while a popup is up, so
    // a box asked for from inside one falls through to SDL. If presentWithUi returns false, SDL is
    // tried next.
    if (m_window && m_window->exists() && m_window->uiReady() && !m_window->inUiFrame() && !m_inBox &&
        presentWithUi(caption, text, icon, buttons, answer))
        return answer;
    // With no window, the SDL box has no parent.
    SDL_Window* parent = m_window && m_window->exists() ? m_window->sdlWindow() : nullptr;
    if (presentWithSdl(parent, caption, text, icon, buttons, answer)) return answer;
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return DefaultAnswer(buttons);
}

bool DesktopMessagePresenter::presentWithUi(const char* caption, const char* text, MessageIcon icon,
                                            MessageButtons buttons, MessageAnswer& answer)
{
    // Held for the whole nested loop and cleared after it.
    m_inBox = true;
    MessageAnswer answers[3];
    const char* labels[3];
    int count = ButtonAnswers(buttons, answers, labels);
    // The caption is shown; the id after "###" keeps boxes with equal
    // captions apart.
    char title[300];
    // For example, the third box captioned "Save" gets "Save###message3": ImGui shows "Save" and
    // keys the popup by "message3".
    std::snprintf(title, sizeof title, "%s###message%d", caption, m_boxesShown);

    bool answered = false;
    bool keysArmed = false;
    // Preset to the Escape answer, so a loop that ends without a choice (the window went away)
    // returns the cancelling answer.
    answer = EscapeAnswer(buttons);
    bool opened = false;
    // The lambda runs once per drawn frame until it returns false; shown is false only when the
    // loop could not start, in which case answer keeps its preset.
    bool shown = RunModalLoop(m_modal, [&] {
        if (!opened) {
            // Opened once; the popup then stays open until CloseCurrentPopup below.
            ImGui::OpenPopup(title);
            opened = true;
        }
        ImGuiIO& io = ImGui::GetIO();
        // The pivot (0.5, 0.5) centres the box on the display in every frame, even after a resize.
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        if (ImGui::BeginPopupModal(title, nullptr,
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
            if (const char* glyph = iconGlyph(icon)) {
                ImVec2 at = ImGui::GetCursorScreenPos();
                ImDrawList* list = ImGui::GetWindowDrawList();
                // A filled circle of radius 14 with the glyph centred in it; the 36×28 Dummy
                // reserves its room plus a gap, and SameLine puts the text to its right.
                list->AddCircleFilled(ImVec2(at.x + 14, at.y + 14), 14, iconColour(icon));
                ImVec2 size = ImGui::CalcTextSize(glyph);
                list->AddText(ImVec2(at.x + 14 - size.x * 0.5f, at.y + 14 - size.y * 0.5f), IM_COL32_WHITE, glyph);
                ImGui::Dummy(ImVec2(36, 28));
                ImGui::SameLine();
            }
            // Long texts (paths in error messages) wrap inside the window.
            float wrapWidth = io.DisplaySize.x - 120.0f;
            // The display width minus 120, clamped to 100..520: 800 px gives 520, 400 gives 280,
            // 150 gives 100.
            if (wrapWidth > 520.0f) wrapWidth = 520.0f;
            if (wrapWidth < 100.0f) wrapWidth = 100.0f;
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrapWidth);
            ImGui::TextUnformatted(text);
            ImGui::PopTextWrapPos();
            ImGui::Spacing();
            for (int i = 0; i < count; ++i) {
                if (i > 0) ImGui::SameLine();
                // Buttons are 80 px wide with automatic height, laid out in one row.
                if (ImGui::Button(labels[i], ImVec2(80, 0))) {
                    answer = answers[i];
                    answered = true;
                }
            }
            // The key that asked for the box (Escape asking to quit) is
            // still down in its first frames; it must not answer the box.
            int enterKey = ImGui::GetKeyIndex(ImGuiKey_Enter);
            int escapeKey = ImGui::GetKeyIndex(ImGuiKey_Escape);
            // Becomes true in the first frame where both keys are up and stays true from then on.
            if (!keysArmed) keysArmed = !ImGui::IsKeyDown(enterKey) && !ImGui::IsKeyDown(escapeKey);
            // The false argument ignores key repeat, so a held Enter answers only once.
            if (!answered && keysArmed && ImGui::IsKeyPressed(enterKey, false)) {
                answer = answers[0];
                answered = true;
            }
            if (!answered && keysArmed && ImGui::IsKeyPressed(escapeKey, false)) {
                answer = EscapeAnswer(buttons);
                answered = true;
            }
            // Closing here and returning false ends the loop; RunModalLoop then draws one closing
            // frame without calling the lambda again.
            if (answered) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return !answered;
    });
    m_inBox = false;
    return shown;
}
