// What every subcommand of orvel-print shares: exit statuses, messages, the parsed command
// line and the subcommand table.
#ifndef ORVEL_PRINT_TOOL_H
#define ORVEL_PRINT_TOOL_H

#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitPrinter = 1; // the printer could not be opened or did not take the job
constexpr int kExitUsage = 2;   // bad arguments or unusable input; nothing was sent

// "orvel-print: text: " + message, one line on standard error.
void Complain(const std::string& subcommand, const std::string& message);
// Complain, then kExitUsage. The message names the argument that was wrong.
int UsageError(const std::string& subcommand, const std::string& message);
// A value as it is quoted in messages: 'value'.
std::string Quoted(const std::string& text);

// One subcommand: its name, a one-line summary, the help text of its options, and its body,
// which gets the arguments after the subcommand's name.
struct Subcommand {
    const char* name;
    const char* summary;
    const char* usage; // "[--bold] [TEXT...]": follows "orvel-print NAME" in the help
    const char* help;  // the options, one a line, with their defaults
    int (*run)(const std::vector<std::string>& arguments);
};

// Every subcommand, in the order the tool's help lists them.
const std::vector<Subcommand>& Subcommands();

int RunText(const std::vector<std::string>& arguments);
int RunPicture(const std::vector<std::string>& arguments);
int RunQr(const std::vector<std::string>& arguments);
int RunBarcode(const std::vector<std::string>& arguments);
int RunPdf417(const std::vector<std::string>& arguments);
int RunDataMatrix(const std::vector<std::string>& arguments);
int RunRaw(const std::vector<std::string>& arguments);
int RunCut(const std::vector<std::string>& arguments);
int RunFeed(const std::vector<std::string>& arguments);
int RunStatus(const std::vector<std::string>& arguments);

#endif
