// The status-bar text. Exported to plug-ins under this exact name. The
// text goes to the status display of the services in use (the main
// window's status bar); without one (batch runs) it is remembered but
// shown nowhere.
#pragma once

class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    virtual void showStatusText(const char* text) = 0;
};

// The text most recently set, "" before the first call.
const char* GetStatusText();

extern "C" void SystemSetStatusText(const char* text);
