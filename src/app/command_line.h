// Command lines parsed by table: a command names its arguments and every
// option it takes; anything else on the line is an error with a message of
// its own, never silently ignored.
//
// Rules: words starting with "--" are options, all others arguments (so
// "-5" is a value). An option takes `values` words after it, or one value
// as "--name=value"; a flag (values 0) takes none. An option may be given
// once unless it is repeatable. "--help" is every command's own option.
#pragma once

#include <map>
#include <string>
#include <vector>

struct OptionSpec {
    const char* name;            // "--radius"
    const char* valueNames = ""; // "R", "X2 Z2"; "" for a flag
    int values = 1;              // words per use; 0 for a flag
    bool repeatable = false;
};

struct CommandSpec {
    const char* name;      // "brush"; "" for the editor itself
    const char* arguments; // "MAP TOOL X Z", as the usage shows them
    int argumentCount;     // at least this many
    const char* needs;     // "a map, a tool and a point"
    std::vector<OptionSpec> options;
    const char* help;          // what the command does, one line
    int optionalArguments = 0; // this many more may follow
};

// A mistake on the command line; the message names the option or word.
struct UsageError {
    std::string message;
};

// A message as the user sees it: a capital first letter, and a message
// that starts with an option's name begins "The option --name".
std::string Sentence(std::string text);

class ParsedCommand {
public:
    std::vector<std::string> arguments;
    // Values per option in command-line order (repeated options append).
    std::map<std::string, std::vector<std::string>> options;
    bool helpRequested = false;

    bool has(const char* name) const { return options.count(name) != 0; }
    // The option's value, or fallback when it was not given.
    const char* value(const char* name, const char* fallback = nullptr) const;
};

// Parses words[0..count) against spec; throws UsageError.
ParsedCommand ParseCommand(const CommandSpec& spec, int count, char** words);

// "brush MAP TOOL X Z [--y H] [--to X2 Z2]...", wrapped to `width` columns
// with continuation lines indented under the first argument.
std::string UsageText(const CommandSpec& spec, int width = 88);

// Numbers from the command line: the whole word must be the number.
// Throw UsageError naming `what` otherwise.
float ParseFloatArgument(const char* text, const char* what);
int ParseIntArgument(const char* text, const char* what);
