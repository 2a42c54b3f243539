// The editor's entry: start-up, the message loop and the exit code.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
    // Run this many frames, then quit as if the window had been closed
    // (-1: run until the user quits). Message boxes answer themselves.
    int frames = -1;
    // Write the last frame drawn before quitting to this PNG file.
    std::string screenshot;
    // Menu commands (by id) to run after start-up, as if chosen from the menu.
    std::vector<int> commands;
    // Append every brush stroke to this file: a "# TOOL ..." line, one
    // "X Z AMOUNT" line per application (what `--batch brush --path`
    // reads), then "# end".
    std::string strokeLog;
    // Print every new status-bar text on stdout, one line each.
    bool printStatus = false;
    // Open this map (an absolute path) instead of the last one.
    std::string map;
};

struct CommandSpec;
// The editor's own options (argv[0] is the program).
const CommandSpec& EditorCommandLine();
// Parses the command line into options: -1 when the editor should run, -2
// when --help asks for the usage, or 2 after a mistake (message on stderr).
int ParseRunOptions(int argc, char** argv, RunOptions& options);

int RunEditor(const RunOptions& options);

class MainWindow;
class EditorApp;
struct FramePixels;
// One frame of the message loop: update, render, the user interface, the
// swap; capture (when given) receives the finished frame before the swap.
void RunOneFrame(MainWindow& window, EditorApp& app, FramePixels* capture = nullptr);
