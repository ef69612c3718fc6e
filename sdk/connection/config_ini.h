// Config.ini next to the running program: section [DevConfig], one key per line.
#ifndef ORVEL_SDK_CONFIG_INI_H
#define ORVEL_SDK_CONFIG_INI_H

#include <string>

// Builds "<folder of the running program's file>" + fileName in a buffer of 256 bytes. 0 on
// success; -1 (and the empty string) when the path would not fit or the program's file is not
// known.
int GetCurrentPath(char* buffer, const char* fileName);
// Value of the first matching key line (at most 1023 bytes, up to a zero byte in the line);
// the empty string when the file cannot be read, is not a regular file, or no line matches.
// Only the first 65536 bytes are read; a CR right before a line feed is not part of the line.
std::string GetIniKeyString(const char* section, const char* key, const char* path);
// The string lookup read with atoi's rule; 0 for a missing file or key, and for a number
// outside int.
int GetIniKeyInt(const char* section, const char* key, const char* path);

#endif
