// The about box: the program's title and an OK button, modal.
#pragma once

void ShowAboutBox(const char* programTitle);
