#include "shared/status_text.h"

#include "shared/services.h"
#include "shared/string.h"

namespace {

// The status bar's own text, kept also while nothing shows it.
String& currentText()
{
    static String text;
    return text;
}

} // namespace

const char* GetStatusText()
{
    return currentText().c_str();
}

extern "C" void SystemSetStatusText(const char* text)
{
    currentText() = text ? text : "";
    if (StatusDisplay* display = ActiveServices().status) display->showStatusText(currentText().c_str());
}
