/*
 * Checks a command's words against its CommandSpec table and turns every mismatch into a
 * UsageError whose message names the word or option at fault. ParseCommand walks the words once.
 * It sorts arguments from options, takes each option's values from "=value" or from the words that
 * follow, and then checks the argument count unless --help was seen. UsageText renders the same
 * spec as a wrapped usage line. The number parsers reject any word that is not wholly a number,
 * through the same throwing helper.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const OptionSpec* findOption(const CommandSpec& spec, const std::string& name)
{
    for (const OptionSpec& option : spec.options)
        if (name == option.name) return &option;
    return nullptr;
}

std::string commandPhrase(const CommandSpec& spec)
{
    // An empty name stands for the editor itself, so its messages speak of "glebora".
    return spec.name[0] ? std::string("the ") + spec.name + " command" : std::string("glebora");
}

[[noreturn]] void fail(std::string message)
{
    throw UsageError{std::move(message)};
}

bool isOption(const char* word)
{
    return std::strncmp(word, "--", 2) == 0;
}

} // namespace

std::string Sentence(std::string text)
{
    // rfind at position 0 is a prefix test, so "--radius must..." becomes "The option --radius
    // must...". Otherwise only a lowercase ASCII first letter is capitalised.
    if (text.rfind("--", 0) == 0) return "The option " + text;
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

const char* ParsedCommand::value(const char* name, const char* fallback) const
{
    auto found = options.find(name);
    // A repeated option answers with its last value. A flag is stored with an empty vector, so it
    // yields the fallback; has() is the test for flags.
    return found == options.end() || found->second.empty() ? fallback : found->second.back().c_str();
}

ParsedCommand ParseCommand(const CommandSpec& spec, int count, char** words)
{
    ParsedCommand parsed;
    for (int i = 0; i < count; ++i) {
        const std::string word = words[i];
        if (!isOption(word.c_str())) {
            parsed.arguments.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // "--help=x" counts as --help too, and it is accepted without looking in the spec.
        if (name == "--help") {
            parsed.helpRequested = true;
            continue;
        }
        const OptionSpec* option = findOption(spec, name);
        if (!option) fail(commandPhrase(spec) + " does not know the option " + name + ".");
        // has() runs before the next line creates the entry, so the first use passes and only a
        // second use of a non-repeatable option fails.
        if (parsed.has(name.c_str()) && !option->repeatable) fail("The option " + name + " is given twice.");
        std::vector<std::string>& values = parsed.options[name];
        if (equals != std::string::npos) {
            // The "=" form carries exactly one value, so it is refused for flags and for options
            // of two or more words.
            if (option->values == 0) fail("The option " + name + " takes no value.");
            if (option->values > 1)
                fail("The option " + name + " takes " + std::to_string(option->values) + " values: " + name + " " +
                     option->valueNames + ".");
            values.push_back(word.substr(equals + 1));
            continue;
        }
        for (int k = 0; k < option->values; ++k) {
            // A word starting with "--" is never taken as a value: "--radius --y" fails, while
            // "--radius -5" takes -5.
            if (i + 1 >= count || isOption(words[i + 1])) {
                fail("The option " + name + " needs " +
                     (option->values == 1 ? std::string("a value") : std::to_string(option->values) + " values") +
                     ": " + name + " " + option->valueNames + ".");
            }
            values.push_back(words[++i]);
        }
    }
    // With --help the argument count goes unchecked, so "brush --help" needs no map or tool.
    if (parsed.helpRequested) return parsed;
    const int given = static_cast<int>(parsed.arguments.size());
    const int most = spec.argumentCount + spec.optionalArguments;
    if (given > most) {
        // most indexes the first surplus word: with 4 required and none optional, the fifth word
        // is quoted.
        const std::string& extra = parsed.arguments[static_cast<size_t>(most)];
        if (most == 0) fail(commandPhrase(spec) + " takes no arguments; \"" + extra + "\" is one.");
        fail(commandPhrase(spec) + " takes " + spec.needs + " (" + spec.arguments + "); \"" + extra +
             "\" is one word too many.");
    }
    if (given < spec.argumentCount) fail(commandPhrase(spec) + " needs " + spec.needs + ": " + spec.arguments + ".");
    return parsed;
}

std::string UsageText(const CommandSpec& spec, int width)
{
    std::string text = std::string(spec.name) + (spec.name[0] && spec.arguments[0] ? " " : "") + spec.arguments;
    // Continuation lines start under the first argument; for "brush MAP..." the indent is 6.
    const size_t indent = text.find(' ') != std::string::npos ? text.find(' ') + 1 : text.size() + 1;
    size_t column = text.size();
    for (const OptionSpec& option : spec.options) {
        std::string part = "[";
        part.append(option.name);
        if (option.values) part.append(" ").append(option.valueNames);
        part.append(option.repeatable ? "]..." : "]");
        if (text.empty()) {
            // No name and no arguments: the options come first.
        } else if (column + 1 + part.size() > static_cast<size_t>(width)) {
            text.append("\n").append(indent, ' ');
            column = indent;
        } else {
            text += " ";
            ++column;
        }
        text += part;
        column += part.size();
    }
    return text;
}

float ParseFloatArgument(const char* text, const char* what)
{
    char* end = nullptr;
    const float value = text ? std::strtof(text, &end) : 0.0f;
    // The whole word must be consumed and finite, so "3x", "" and "inf" fail.
    if (!text || end == text || *end != '\0' || !std::isfinite(value))
        fail(std::string(what) + " must be a number, not \"" + (text ? text : "") + "\".");
    return value;
}

int ParseIntArgument(const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const long value = text ? std::strtol(text, &end, 10) : 0;
    // errno catches strtol overflow; the ±1e9 bound keeps the value inside int for the cast.
    if (!text || end == text || *end != '\0' || errno != 0 || value < -1000000000L || value > 1000000000L)
        fail(std::string(what) + " must be a whole number, not \"" + (text ? text : "") + "\".");
    return static_cast<int>(value);
}
