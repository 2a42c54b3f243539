// The modeless dialogs of the tool windows: the skybox faces ("Set Skybox")
// and the movement keys ("Set Keys").
#include <cstdio>

#include <imgui.h>

#include "camera/camera.h"
#include "map/map_document.h"
#include "map/scene_settings.h"
#include "platform/key_codes.h"
#include "render/gl/gl_texture.h"
#include "shared/input_state.h"
#include "shared/program_folder.h"
#include "ui/file_dialog.h"
#include "ui/panels/panel_state.h"
#include "ui/panels/tool_windows.h"
#include "ui/toolkit/tool_window.h"

namespace {

// Builds and runs the modeless Skybox and Set Keys windows, each owned by a unique pointer
// (m_skybox, m_keys) that exists only while its window is open, so opening one again while it
// exists does nothing. OK and the window's Close message both reset that pointer in a deferred
// call, after the frame that is drawing its controls. Sky faces are picked with a file dialog and
// stored by setSkyFace into the document's sky, with the shown file name kept in the dialog's text
// fields. drawKeysDialog must run each frame while m_keys exists: it highlights the row being
// edited and turns the first new key press into that movement key, named by KeyName.
constexpr const char* kFaceLabels[SkySettings::FaceCount] = {"Back", "Down", "Front", "Left", "Right", "Up"};
// The order matches the table in MovementKey, so row i edits movement key i.
constexpr const char* kMovementLabels[6] = {"Forward", "Backward", "Left", "Right", "Up", "Down"};
constexpr int kSkyboxWidth = 300;
constexpr int kKeysWidth = 180;

// Index must be 0..5; there is no range check.
uint8_t* MovementKey(Camera& camera, int index)
{
    uint8_t* keys[6] = {&camera.keyForward, &camera.keyBack, &camera.keyLeft,
                        &camera.keyRight,   &camera.keyUp,   &camera.keyDown};
    return keys[index];
}

} // namespace

// Codes map in this order: letters and digits as the character itself, numpad digits as "Num n",
// F1 to F24 as "Fn", then the named table, else "Key n". For example vk::F1 + 4 gives "F5". The
// 16-byte buffer holds "Key " plus any int.
std::string KeyName(int code)
{
    char text[16];
    // Codes in 'A'..'Z' and '0'..'9' are shown as that one character.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9) {
        std::snprintf(text, sizeof text, "Num %d", code - vk::Numpad0);
        return text;
    }
    if (code >= vk::F1 && code < vk::F1 + 24) {
        std::snprintf(text, sizeof text, "F%d", code - vk::F1 + 1);
        return text;
    }
    struct Named {
        int code;
        const char* name;
    };
    // Searched in order; the first entry with a matching code wins.
    static const Named kNames[] = {
        {vk::Backspace, "Backspace"},
        {vk::Tab, "Tab"},
        {vk::Return, "Enter"},
        {vk::Shift, "Shift"},
        {vk::Control, "Ctrl"},
        {vk::Alt, "Alt"},
        {vk::Pause, "Pause"},
        {vk::CapsLock, "Caps Lock"},
        {vk::Escape, "Escape"},
        {vk::Space, "Space"},
        {vk::PageUp, "Page Up"},
        {vk::PageDown, "Page Down"},
        {vk::End, "End"},
        {vk::Home, "Home"},
        {vk::Left, "Left"},
        {vk::Up, "Up"},
        {vk::Right, "Right"},
        {vk::Down, "Down"},
        {vk::Insert, "Insert"},
        {vk::Delete, "Delete"},
        {vk::Multiply, "Num *"},
        {vk::Add, "Num +"},
        {vk::Subtract, "Num -"},
        {vk::Decimal, "Num ."},
        {vk::Divide, "Num /"},
        {vk::NumLock, "Num Lock"},
        {vk::ScrollLock, "Scroll Lock"},
        {vk::Semicolon, ";"},
        {vk::Plus, "="},
        {vk::Comma, ","},
        {vk::Minus, "-"},
        {vk::Period, "."},
        {vk::Slash, "/"},
        {vk::Grave, "`"},
        {vk::LeftBracket, "["},
        {vk::Backslash, "\\"},
        {vk::RightBracket, "]"},
        {vk::Quote, "'"},
    };
    for (const Named& named : kNames) {
        if (named.code == code) return named.name;
    }
    // Unnamed codes still get a distinct label from their number.
    std::snprintf(text, sizeof text, "Key %d", code);
    return text;
}

// ---- Skybox ----

void ToolWindows::openSkyboxDialog()
{
    MapDocument* doc = document();
    // Needs an open document; an open dialog is not built a second time.
    if (m_skybox || !doc) return;
    m_skybox = std::make_unique<SkyboxDialog>();
    SkyboxDialog& dialog = *m_skybox;
    dialog.window = std::make_unique<ToolWindow>("Skybox", kSkyboxWidth, false);
    ToolWindow& w = *dialog.window;
    SkySettings& sky = doc->sky();
    for (int face = 0; face < SkySettings::FaceCount; ++face) {
        // Each text field shows and edits the dialog's copy of the face's file name, not the
        // stored texture name.
        dialog.names[face] = sky.faces[face].textureName.fileName().c_str();
        w.addSized<TextField>(kSkyboxWidth - 40, 20, kFaceLabels[face], &dialog.names[face]);
        // Deferred because browsing opens a modal file dialog outside the user-interface frame.
        auto& browse = w.addSized<ToggleButton>(
            28, 20, "...", [this, face](Control&) { defer([this, face] { browseSkyFace(face); }); },
            icon("browse.tga"));
        browse.tooltip = "Browse";
        w.addRow();
    }
    w.addRow();
    // Closing ends the dialog after this frame: its controls are being drawn.
    w.addSized<Button>(80, 20, "OK", [this](Control&) { defer([this] { m_skybox.reset(); }); });
    // Not deferred: it only clears data, and the dialog stays open with emptied names.
    w.addSized<Button>(120, 20, "Release Skybox", [this](Control&) { releaseSkybox(); });
    // A Close message is answered with a deferred reset and returns true; every other message
    // returns false.
    w.messageHook = [this](WindowMessage message) {
        if (message != WindowMessage::Close) return false;
        defer([this] { m_skybox.reset(); });
        return true;
    };
    w.fit();
    // Placed to the left of the Tool Control window, clamped so its left edge is not below zero.
    w.place(std::max(0, m_control->x() - kSkyboxWidth - 10), m_control->y());
    w.show(true);
}

void ToolWindows::browseSkyFace(int face)
{
    MapDocument* doc = document();
    if (!doc || !m_skybox || face < 0 || face >= SkySettings::FaceCount) return;
    // Browsing starts in the document's folder, or the program folder for a map that has none yet.
    String folder = doc->folder().empty() ? ProgramFolder() : doc->folder();
    String chosen;
    const FileFilter filter = MakeFileFilter("Images (*.tga;*.dds;*.bmp;*.png)", "*.tga;*.dds;*.bmp;*.png");
    if (ShowOpenFileDialog(m_ctx.modal, filter, folder.c_str(), chosen)) setSkyFace(face, chosen.c_str());
}

// Returns true only when the picture loaded and was stored in the face; the stored name is
// relative to the document, while the dialog shows just the file name.
bool ToolWindows::setSkyFace(int face, const char* path)
{
    MapDocument* doc = document();
    if (!doc || !path || face < 0 || face >= SkySettings::FaceCount) return false;
    GlTexture* texture = LoadMaterialTexture(path);
    // A picture that does not load changes nothing.
    if (!texture || !texture->isValid()) return false;
    Material& material = doc->sky().faces[face];
    material.texture = texture;
    material.textureName = doc->relativePath(path);
    material.hasTexture = 1;
    if (m_skybox) m_skybox->names[face] = String(path).fileName().c_str();
    markModified();
    return true;
}

// Clears every face's texture and name, and the dialog's names if it is open; the document is
// marked modified even when the faces were already empty.
void ToolWindows::releaseSkybox()
{
    MapDocument* doc = document();
    if (!doc) return;
    for (int face = 0; face < SkySettings::FaceCount; ++face) {
        Material& material = doc->sky().faces[face];
        material.texture = nullptr;
        material.textureName = "";
        material.hasTexture = 0;
        if (m_skybox) m_skybox->names[face].clear();
    }
    markModified();
}

// ---- Movement keys ----

void ToolWindows::openKeysDialog()
{
    // Needs a camera, since the movement keys are the camera's fields.
    if (m_keys || !m_ctx.camera) return;
    m_keys = std::make_unique<KeysDialog>();
    KeysDialog& dialog = *m_keys;
    dialog.window = std::make_unique<ToolWindow>("Set Keys", kKeysWidth, false);
    ToolWindow& w = *dialog.window;
    for (int i = 0; i < 6; ++i) {
        w.addSized<Label>(70, 20, kMovementLabels[i]);
        // Each button is labelled with the current key; a click only picks row i for editing, and
        // drawKeysDialog sets which button shows checked.
        w.addSized<ToggleButton>(96, 20, KeyName(*MovementKey(*m_ctx.camera, i)), [this, i](Control&) {
            if (m_keys) m_keys->editing = i;
        });
        w.addRow();
    }
    w.addRow();
    w.addSized<Button>(80, 20, "OK", [this](Control&) { defer([this] { m_keys.reset(); }); });
    w.messageHook = [this](WindowMessage message) {
        if (message != WindowMessage::Close) return false;
        defer([this] { m_keys.reset(); });
        return true;
    };
    w.fit();
    w.place(200, 60);
    w.show(true);
}

// Precondition: m_keys is not null; it is dereferenced without a check.
void ToolWindows::drawKeysDialog()
{
    KeysDialog& dialog = *m_keys;
    auto& controls = dialog.window->controls();
    // Rows of label, key button: the buttons are every second control.
    for (int i = 0; i < 6; ++i) {
        // Relies on the controls being added as label then button for each of the six rows, first;
        // row 2's button is control 5.
        auto* button = static_cast<ToggleButton*>(controls[static_cast<size_t>(i * 2 + 1)].get());
        button->setChecked(i == dialog.editing);
    }
    // Presses are the keys down now that were up in the last frame.
    const ImGuiIO& io = ImGui::GetIO();
    bool pressed[KeysDialog::kKeys] = {};
    // wasDown is updated every frame, even when no row is being edited, so a key already held when
    // editing starts does not count as a press.
    for (int scancode = 0; scancode < KeysDialog::kKeys; ++scancode) {
        pressed[scancode] = io.KeysDown[scancode] && !dialog.wasDown[scancode];
        dialog.wasDown[scancode] = io.KeysDown[scancode];
    }
    if (dialog.editing < 0) return;
    // A key pressed while a field is being edited becomes its key at once.
    for (int scancode = 0; scancode < KeysDialog::kKeys; ++scancode) {
        if (!pressed[scancode]) continue;
        const int code = VirtualKeyFromScancode(scancode);
        // Codes outside 1..255 are skipped because the camera stores each key in a uint8_t.
        if (code <= 0 || code > 255) continue;
        *MovementKey(*m_ctx.camera, dialog.editing) = static_cast<uint8_t>(code);
        controls[static_cast<size_t>(dialog.editing * 2 + 1)]->setLabel(KeyName(code));
        // Editing ends after one key, and break means that of several keys pressed in the same
        // frame only the lowest scancode is used; the checked highlight clears on the next call.
        dialog.editing = -1;
        break;
    }
}
