// Program entry: "--batch COMMAND ..." runs one editor command without a
// window, "--help" and "--version" answer and exit, anything else starts
// the editor.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/batch_commands.h"
#include "app/command_line.h"
#include "app/editor_main.h"
#include "app/version.h"
#include "shared/program_folder.h"

namespace {

// The batch commands' usage is long: after a mistake in the editor's own
// options only the first lines are shown.
void printUsage(FILE* out, bool withBatchCommands)
{
    // Continuation lines line up under the first option.
    const std::string lead = "usage: glebora ";
    std::string usage = UsageText(EditorCommandLine(), 80 - static_cast<int>(lead.size()));
    for (size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 1)) {
        const size_t text = usage.find_first_not_of(' ', at + 1);
        usage.replace(at + 1, text - at - 1, std::string(lead.size(), ' '));
    }
    std::fprintf(out, "%s%s\n", lead.c_str(), usage.c_str());
    std::fprintf(out, "       glebora --batch COMMAND ARGUMENTS [OPTIONS]\n");
    std::fprintf(out, "       glebora --help | --version\n");
    if (withBatchCommands) {
        std::fprintf(out, "\n");
        PrintBatchUsage(out);
    } else {
        std::fprintf(out, "glebora --help lists the batch commands.\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) {
        SetProgramFolder(FindProgramFolder().c_str());
        return RunBatchCommand(argc - 2, argv + 2);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kProgramTitle);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batch") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(stderr, "The option %s must come first and alone: glebora %s%s\n", argv[i], argv[i],
                         std::strcmp(argv[i], "--batch") == 0 ? " COMMAND ..." : "");
            printUsage(stderr, false);
            return 2;
        }
    }
    RunOptions options;
    const int parsed = ParseRunOptions(argc, argv, options);
    if (parsed == -2) {
        printUsage(stdout, true);
        return 0;
    }
    if (parsed >= 0) {
        printUsage(stderr, false);
        return parsed;
    }
    return RunEditor(options);
}
