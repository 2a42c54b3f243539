// Modal message boxes and the error box.
//
// Core code reports user-visible failures here without knowing whether a
// window exists. The boxes go to the message presenter of the services in
// use (shared/services.h), which draws a real modal box; without one (batch
// runs, unit tests) the text goes to stderr and the box answers with its
// default button.
#pragma once

enum class MessageIcon { None, Error, Warning, Information, Question };
// ReplaceCancel shows "Replace" (answered Yes) and "Cancel"; a box nobody
// watches answers it with Cancel, so nothing is replaced unseen.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, ReplaceCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual MessageAnswer present(const char* caption, const char* text, MessageIcon icon, MessageButtons buttons) = 0;
};

MessageAnswer ShowMessageBox(const char* caption, const char* text, MessageIcon icon,
                             MessageButtons buttons = MessageButtons::Ok);

// A box captioned "ERROR" with the error icon; the formatted text is cut at
// 255 characters.
void ShowErrorBox(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
