// `glebora --batch COMMAND ...`: the editor's commands without a window,
// for pipelines and tests. Every command is one entry of a table (its
// arguments, options and handler) and goes through the same code as the
// editor: the brush and paint commands drive the editor's BrushController.
// Mistakes on the command line exit with 2 and the command's usage; files
// that cannot be read or written exit with 1; messages go to stderr.
#pragma once

#include <cstdio>
#include <vector>

struct CommandSpec;

// argv[0] is the command name ("--help" prints every command's usage).
// Returns the process exit code.
int RunBatchCommand(int argc, char** argv);

// Every batch command's usage, one after the other.
void PrintBatchUsage(FILE* out);

// The command-line form of every batch command, in the order the usage
// lists them.
std::vector<const CommandSpec*> BatchCommandSpecs();
