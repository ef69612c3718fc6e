// Config.ini reader: any file content, every key the SDK looks up.
#include "connection/config_ini.h"
#include "fuzz_input.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("config_ini");
    if (!file.write(data, size)) return 0;
    static const char* const kKeys[] = {"DevType", "PID", "Baudrate", "ReadTimeout", "DevName"};
    for (const char* key : kKeys) {
        const std::string value = GetIniKeyString("DevConfig", key, file.path().c_str());
        // The value is a zero-terminated text that fits the reader's line buffer.
        if (value.size() >= 1024 || value.find('\0') != std::string::npos) __builtin_trap();
        GetIniKeyInt("DevConfig", key, file.path().c_str());
    }
    return 0;
}
