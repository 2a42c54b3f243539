// The about box: the program's title and an OK button, modal.
#pragma once

struct ModalHost;

void ShowAboutBox(const ModalHost* host, const char* programTitle);
