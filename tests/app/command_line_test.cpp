/*
 * Checks the batch command-line parser. Refusal turns a word list into an argv array, runs
 * ParseCommand and returns the UsageError message, so each case reads as words in and refusal out.
 * The first test drives one lightmap spec through a table of flag, value and argument mistakes.
 * The second runs every batch command spec with --timings and --quiet to show that both are flags
 * for all of them.
 */
#include "app/command_line.h"

#include "app/batch_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses words against spec; the message of the refusal, or "" when parsed.
std::string Refusal(const CommandSpec& spec, std::vector<std::string> words, ParsedCommand* parsed = nullptr)
{
    // The argv pointers point into the by-value copy of words, which lives until the parse ends;
    // no program name goes in front, so argc counts only the words.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    try {
        ParsedCommand result = ParseCommand(spec, static_cast<int>(argv.size()), argv.data());
        if (parsed) *parsed = result;
        return "";
    } catch (const UsageError& error) {
        return error.message;
    }
}

// The two options with an empty value name act as flags; --radius takes a value named R, which is
// why its refusal reads "--radius R".
const CommandSpec kLightmap = {
    "lightmap", "MAP", 1, "one map", {{"--no-shadows", "", 0}, {"--timings", "", 0}, {"--radius", "R"}}, "relights"};

TEST(CommandLine, FlagsTakeNoValueAndComeOnce)
{
    struct Case {
        std::vector<std::string> words;
        const char* refusal; // part of the message, or "" when parsed
    } cases[] = {
        {{"m.map", "--timings"}, ""},
        {{"--timings", "m.map", "--no-shadows"}, ""},
        {{"m.map", "--timings=yes"}, "The option --timings takes no value."},
        {{"m.map", "--timings", "--timings"}, "The option --timings is given twice."},
        {{"m.map", "--timing"}, "does not know the option --timing."},
        {{"m.map", "--radius"}, "The option --radius needs a value: --radius R."},
        {{"m.map", "--radius", "--timings"}, "The option --radius needs a value"},
        {{"m.map", "extra", "--timings"}, "\"extra\" is one word too many."},
        {{"--timings"}, "needs one map: MAP."},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& word : c.words)
            joined += word + " ";
        SCOPED_TRACE(joined);
        ParsedCommand parsed;
        const std::string refusal = Refusal(kLightmap, c.words, &parsed);
        // Every case that parses holds m.map and --timings, in either order, so one set of checks
        // fits them all.
        if (!*c.refusal) {
            EXPECT_EQ(refusal, "");
            EXPECT_TRUE(parsed.has("--timings"));
            EXPECT_EQ(parsed.arguments, std::vector<std::string>{"m.map"});
        } else {
            // Only part of the message is matched, because some refusals begin with other text.
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

TEST(CommandLine, EveryBatchCommandTakesTimingsAndQuietAsFlags)
{
    const std::vector<const CommandSpec*> specs = BatchCommandSpecs();
    ASSERT_GE(specs.size(), 9u);
    for (const CommandSpec* spec : specs) {
        SCOPED_TRACE(spec->name);
        // One "1" per required argument meets the argument count of whatever command this is, and
        // the two flags follow.
        std::vector<std::string> words(static_cast<size_t>(spec->argumentCount), "1");
        words.push_back("--timings");
        words.push_back("--quiet");
        ParsedCommand parsed;
        EXPECT_EQ(Refusal(*spec, words, &parsed), "");
        EXPECT_TRUE(parsed.has("--timings"));
        EXPECT_TRUE(parsed.options["--timings"].empty());
        // Replaces --timings, second from the end, with a form that carries a value, which every
        // command must refuse.
        words[words.size() - 2] = "--timings=1";
        EXPECT_NE(Refusal(*spec, words).find("takes no value"), std::string::npos);
        EXPECT_NE(UsageText(*spec).find("[--timings]"), std::string::npos);
    }
}

} // namespace
