// Whole inputs read before anything is sent, so that a file that cannot be read whole sends
// nothing at all.
#ifndef ORVEL_PRINT_INPUT_FILES_H
#define ORVEL_PRINT_INPUT_FILES_H

#include <string>

// The most bytes one input may hold.
constexpr size_t kLargestInput = size_t(64) << 20;

// Reads the file at path ("-": standard input) into *bytes. False with the message shown
// ("cannot read 'x': No such file or directory", "'x' is a folder", "'x' holds more than
// 64 MiB").
bool ReadInput(const std::string& subcommand, const std::string& path, std::string* bytes);

#endif
