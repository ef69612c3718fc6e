// Config.ini next to the running program: section [DevConfig], one key per line.
#ifndef ORVEL_SDK_CONFIG_INI_H
#define ORVEL_SDK_CONFIG_INI_H

// Builds "<directory of the program's first command-line word>" + fileName in a buffer of
// 256 bytes. 0 on success; -1 (and the empty string) when the path would not fit.
int GetCurrentPath(char* buffer, const char* fileName);
// Value of the first matching key line, in a static buffer that the next lookup overwrites;
// the empty string when the file cannot be read or no line matches.
char* GetIniKeyString(const char* section, const char* key, const char* path);
// atoi of the string lookup; 0 for a missing file or key.
int GetIniKeyInt(const char* section, const char* key, const char* path);

#endif
