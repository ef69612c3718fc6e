/*
 * Turns the words after a subcommand into option values and operands, and checks the values that
 * must be numbers or one of a few names. ParseArguments looks each option up with FindOption,
 * stores what it finds in the caller's ParsedArguments and stops at the first mistake or at
 * --help. The subcommand then reads its values and passes them to ParseNumber or ParseChoice.
 * Those two print nothing; NumberError and ChoiceError write the matching message and return the
 * exit status.
 */
#include "arguments.h"

#include "tool.h"

#include <cstdio>
#include <cstdlib>

namespace {

const KnownOption kCommonOptions[] = {{"--printer", true}, {"--help", false}};

// The common options are searched first, so a subcommand cannot give --printer or --help another
// meaning. The result points into one of the two lists and is good only as long as that list is.
const KnownOption* FindOption(const std::string& name, const std::vector<KnownOption>& options) {
    for (const KnownOption& option : kCommonOptions)
        if (name == option.name) return &option;
    for (const KnownOption& option : options)
        if (name == option.name) return &option;
    return nullptr;
}

// Prints nothing for a name that is not in the table.
void ShowHelp(const std::string& subcommand) {
    for (const Subcommand& known : Subcommands())
        if (subcommand == known.name) {
            std::printf("usage: orvel-print %s %s\n%s\n\n%s", known.name, known.usage,
                        known.summary, known.help);
            std::printf("  --printer PRINTER   the printer (default: $ORVEL_PRINTER, else "
                        "Config.ini)\n"
                        "  --help              this help\n");
        }
}

} // namespace

std::string ParsedArguments::Value(const std::string& name, const std::string& fallback) const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

// Results are added to *parsed as they are read, so after kRefused or kHelpShown it may hold a
// part of the command line.
ParseResult ParseArguments(const std::string& subcommand, const std::vector<std::string>& arguments,
                           const std::vector<KnownOption>& options, ParsedArguments* parsed) {
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is shorter than two characters and so counts as an operand, which lets it
        // stand for standard input. A negative number such as -5 is taken for an option unless it
        // follows "--" or is an option's value.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed->operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only names with two dashes are split at '=': --size=2x2 gives --size, while -f=x is
        // looked up whole. Below, name differs from argument exactly when a value was attached.
        const size_t equals = argument.find('=');
        const std::string name = argument.rfind("--", 0) == 0 && equals != std::string::npos
                                     ? argument.substr(0, equals)
                                     : argument;
        const KnownOption* option = FindOption(name, options);
        if (option == nullptr) {
            UsageError(subcommand, "unknown option " + Quoted(name) + " (see orvel-print " +
                                       subcommand + " --help)");
            return ParseResult::kRefused;
        }
        if (name == "--help") {
            ShowHelp(subcommand);
            return ParseResult::kHelpShown;
        }
        if (!option->takesValue) {
            if (name != argument) {
                UsageError(subcommand, "option " + Quoted(name) + " takes no value");
                return ParseResult::kRefused;
            }
            parsed->values[name] = "";
        } else if (name != argument) {
            parsed->values[name] = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value even if it starts with a dash, so "-f -" works; ++i
            // keeps it from being read again.
            parsed->values[name] = arguments[++i];
        } else {
            UsageError(subcommand, "option " + Quoted(name) + " needs a value");
            return ParseResult::kRefused;
        }
    }
    return ParseResult::kParsed;
}

int ExitStatusOf(ParseResult result) {
    return result == ParseResult::kHelpShown ? kExitOk : kExitUsage;
}

bool ParseNumber(const std::string& text, long low, long high, long* value) {
    // 18 digits stay below 2^63 (about 9.2 * 10^18), so strtol cannot overflow where long has 64
    // bits.
    if (text.empty() || text.size() > 18) return false;
    // strtol alone would accept leading spaces, a plus sign and trailing text. A minus passes only
    // in first place with something behind it.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= '0' && text[i] <= '9') && !(i == 0 && text[i] == '-' && text.size() > 1))
            return false;
    const long read = std::strtol(text.c_str(), nullptr, 10);
    if (read < low || read > high) return false;
    *value = read;
    return true;
}

int NumberError(const std::string& subcommand, const std::string& option, const std::string& text,
                long low, long high) {
    return UsageError(subcommand, option + " takes a number from " + std::to_string(low) + " to " +
                                      std::to_string(high) + ", not " + Quoted(text));
}

// The comparison is exact, case included, and *index stays as it was when nothing matches.
bool ParseChoice(const std::string& text, const std::vector<std::string>& names, size_t* index) {
    for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i]) {
            *index = i;
            return true;
        }
    return false;
}

int ChoiceError(const std::string& subcommand, const std::string& option, const std::string& text,
                const std::vector<std::string>& names) {
    // Three names become "left, center or right": nothing before the first, " or " before the
    // last, a comma before those between.
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return UsageError(subcommand, option + " takes " + list + ", not " + Quoted(text));
}
