/*
 * Routes message boxes to the active presenter, or prints them to stderr and answers for the
 * buttons shown.
 */
#include "shared/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "shared/services.h"

namespace {

MessageAnswer defaultAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Yes;
    case MessageButtons::ReplaceCancel:
        // Unwatched, a Replace box answers Cancel so nothing is overwritten.
        return MessageAnswer::Cancel;
    }
    return MessageAnswer::Ok;
}

} // namespace

MessageAnswer ShowMessageBox(const char* caption, const char* text, MessageIcon icon, MessageButtons buttons)
{
    if (MessagePresenter* presenter = ActiveServices().messages)
        return presenter->present(caption, text, icon, buttons);
    // A null caption or text prints as empty.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return defaultAnswer(buttons);
}

void ShowErrorBox(const char* pattern, ...)
{
    // Sized to the text: a long path must not cut off the reason after it.
    va_list args;
    va_start(args, pattern);
    // The first vsnprintf consumes a copy of the arguments to measure the text, since args is
    // still needed for the real formatting; size()+1 lets the terminator land on the byte
    // std::string keeps after its content. A format error or empty text leaves an empty message.
    va_list sizing;
    va_copy(sizing, args);
    const int needed = std::vsnprintf(nullptr, 0, pattern, sizing);
    va_end(sizing);
    std::string text(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    ShowMessageBox("ERROR", text.c_str(), MessageIcon::Error, MessageButtons::Ok);
}
