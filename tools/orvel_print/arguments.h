// The command line of one subcommand: options (--name VALUE, --name=VALUE, flags) anywhere
// among the operands, "--" ending the options, and strict number reading.
#ifndef ORVEL_PRINT_ARGUMENTS_H
#define ORVEL_PRINT_ARGUMENTS_H

#include <map>
#include <string>
#include <vector>

struct KnownOption {
    const char* name; // "--size", or a short form such as "-f"
    bool takesValue;
};

struct ParsedArguments {
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    // The option's value (the last one given), or fallback when it was not given.
    std::string Value(const std::string& name, const std::string& fallback = "") const;

    std::map<std::string, std::string> values; // flags hold the empty string
    std::vector<std::string> operands;
};

enum class ParseResult {
    kParsed,
    kHelpShown, // --help: the subcommand's help is on standard output, exit 0
    kRefused,   // the one-line message is on standard error, exit 2
};

// Reads the arguments of subcommand against its options; --printer PRINTER and --help are
// accepted by every subcommand.
ParseResult ParseArguments(const std::string& subcommand, const std::vector<std::string>& arguments,
                           const std::vector<KnownOption>& options, ParsedArguments* parsed);

// The exit status for a result other than kParsed.
int ExitStatusOf(ParseResult result);

// A decimal integer within [low, high], nothing else around it. On failure the message says
// what the option takes: "--size takes a number from 1 to 8, not 'x'".
bool ParseNumber(const std::string& text, long low, long high, long* value);
int NumberError(const std::string& subcommand, const std::string& option, const std::string& text,
                long low, long high);

// text must be one of names; its index in *index.
bool ParseChoice(const std::string& text, const std::vector<std::string>& names, size_t* index);
int ChoiceError(const std::string& subcommand, const std::string& option, const std::string& text,
                const std::vector<std::string>& names);

#endif
