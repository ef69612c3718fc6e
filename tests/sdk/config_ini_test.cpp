// Config.ini: the line and key rules of the reader, and where ReadConfig looks for the file.
#include "connection/config_ini.h"
#include "escpos_bytes.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One reader case: the text of a Config.ini, the key looked up in it and the value expected back.
// The texts are std::string so that they can have computed lengths and hold zero bytes.
struct KeyCase {
    const char* what;
    std::string file;
    const char* key;
    std::string value;
};

TEST(ConfigIniKeyString, FollowsTheLineAndKeyRules) {
    const std::string longLine(5000, 'x');
    // Exactly size bytes: the section header, padded after its name, then 64-byte comments.
    const auto fill = [](size_t size) {
        // The size must be at least 12, the length of the header line. The padding takes up the
        // remainder so that 64-byte lines fill the rest exactly: for 65530 it is (65530 - 12) % 64
        // = 46 spaces, then 1023 comment lines.
        const size_t header = sizeof "[DevConfig]\n" - 1;
        std::string text = "[DevConfig]" + std::string((size - header) % 64, ' ') + "\n";
        while (text.size() < size)
            text += "#" + std::string(62, 'c') + "\n";
        return text;
    };
    // Several cases turn on exact lengths. fill(65530) plus the 6 bytes of the PID line puts its
    // line feed on byte 65536; one byte more and the line feed falls past the mark. A line keeps
    // 1023 bytes: "DevName=" takes 8, which leaves 1015 for the value, so after 1014 x's the CR is
    // the last byte kept. The zero-byte case passes its length, 12 + 7 + 6 = 25, because a plain
    // literal would end at the zero.
    const KeyCase cases[] = {
        {"plain key line", "[DevConfig]\nDevType=1\n", "DevType", "1"},
        {"last line without a line feed is never examined", "[DevConfig]\nDevType=1", "DevType",
         ""},
        {"CR-LF line ends: the CR is not part of the value", "[DevConfig]\r\nDevName=/dev/x\r\n",
         "DevName", "/dev/x"},
        {"only the CR right before the line feed goes", "[DevConfig]\nDevName=a\rb\r\r\n",
         "DevName", "a\rb\r"},
        {"a CR kept at the cut of an over-long line stays",
         "[DevConfig]\nDevName=" + std::string(1014, 'x') + "\ryy\n", "DevName",
         std::string(1014, 'x') + "\r"},
        {"key line ending at the 64 KiB mark is read", fill(65536 - 6) + "PID=5\n", "PID", "5"},
        {"key line past the 64 KiB mark is not read", fill(65536 - 5) + "PID=5\n", "PID", ""},
        {"key before the section header is ignored", "DevType=2\n[DevConfig]\n", "DevType", ""},
        {"a later header does not end the section", "[DevConfig]\n[Other]\nDevType=4\n", "DevType",
         "4"},
        {"'#' line is skipped", "[DevConfig]\n#PID=5\nPID=6\n", "PID", "6"},
        {"key matches anywhere in the line", "[DevConfig]\nMyPIDvalue=7\n", "PID", "7"},
        {"first matching line wins", "[DevConfig]\nPID=1\nPID=2\n", "PID", "1"},
        {"header compared as a prefix", "[DevConfig] trailing words\nPID=3\n", "PID", "3"},
        {"value verbatim after the first '='", "[DevConfig]\nDevName = a=b \n", "DevName", " a=b "},
        {"key match is case-sensitive", "[DevConfig]\npid=3\n", "PID", ""},
        {"line without '=' is not a key line", "[DevConfig]\nPID\nPID=9\n", "PID", "9"},
        {"header must start the line", " [DevConfig]\nPID=1\n", "PID", ""},
        {"no section at all", "PID=1\nDevType=2\n", "PID", ""},
        {"over-long line is skipped past", "[DevConfig]\n" + longLine + "\nPID=4\n", "PID", "4"},
        {"over-long key line keeps what fits", "[DevConfig]\nDevName=" + longLine + "\n", "DevName",
         std::string(1023 - 8, 'x')},
        {"zero byte ends the line's text", std::string("[DevConfig]\nPI\0D=1\nPID=2\n", 25), "PID",
         "2"},
        {"binary bytes around", "\xff\xfe\x01\n[DevConfig]\n\x80=\x81\nPID=\xc3\xa9\n", "PID",
         "\xc3\xa9"},
    };
    TempDir dir;
    for (const KeyCase& c : cases) {
        const std::string path = dir.file("Config.ini");
        WriteFileText(path, c.file);
        EXPECT_EQ(GetIniKeyString("DevConfig", c.key, path.c_str()), c.value) << c.what;
    }
    // A missing file gives the same empty string as a missing key.
    EXPECT_STREQ(GetIniKeyString("DevConfig", "PID", dir.file("missing.ini").c_str()).c_str(), "");
}

TEST(ConfigIniKeyInt, ReadsNumbersWithTheAtoiRule) {
    const std::pair<const char*, int> cases[] = {
        {" 1", 1},
        {"0x10", 0},
        {"-5", -5},
        {"12abc", 12},
        {"", 0},
        {"+7", 7},
        // Numbers outside int are no numbers: 4294967298 must not wrap to 2.
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"4294967298", 0},
        {"99999999999999999999999x", 0},
    };
    TempDir dir;
    const std::string path = dir.file("Config.ini");
    for (const auto& [text, number] : cases) {
        // The text follows the '=' directly, so the space in " 1" is part of the value that gets
        // converted. The line feed is needed because an unterminated last line is not examined.
        WriteFileText(path, std::string("[DevConfig]\nBaudrate=") + text + "\n");
        EXPECT_EQ(GetIniKeyInt("DevConfig", "Baudrate", path.c_str()), number) << text;
    }
}

// Starts the config probe with the given first command-line word from workDir and returns
// what it printed.
std::string RunProbe(const std::string& program, const std::string& argv0,
                     const std::string& workDir, const char* pathVariable = nullptr,
                     const char* argument = nullptr) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (pathVariable) setenv("PATH", pathVariable, 1);
        char* const argv[] = {const_cast<char*>(argv0.c_str()), const_cast<char*>(argument),
                              nullptr};
        if (pathVariable)
            execvp(argv0.c_str(), argv);
        else
            execv(program.c_str(), argv);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

// Each test gets two fresh folders, so a Config.ini read from the wrong one shows up in the
// printed settings.
class ConfigLocation : public ::testing::Test {
  protected:
    // A copy of the probe program in a folder of our own, next to which Config.ini goes.
    std::string InstallProbe(const std::string& folder) {
        const std::string target = folder + "/config_probe";
        WriteFileBytes(target, ReadFileBytes(ORVEL_TEST_BIN_DIR "/config_probe"));
        chmod(target.c_str(), 0755);
        return target;
    }
    TempDir dir;
    TempDir elsewhere;
};

// The probe's whole output, line feed included, when no key changes a setting.
const char kDefaults[] = "DevType=3 PID=8211 Baudrate=115200 Timeout=3000 DevName=[]\n";

TEST_F(ConfigLocation, ReadsTheFileNextToTheProgram) {
    const std::string probe = InstallProbe(dir.path());
    // The PID key is expected to have no effect with DevType=1, unlike with the DevType=0 case of
    // the next test.
    WriteFileText(dir.file("Config.ini"), "[DevConfig]\nDevType=1\nDevName=/dev/ttyS9\r\n"
                                          "Baudrate=9600\nReadTimeout=500\nPID=1234\n");
    // A decoy in the working directory: reading it would print DevType=2.
    WriteFileText(elsewhere.file("Config.ini"), "[DevConfig]\nDevType=2\n");
    EXPECT_EQ(RunProbe(probe, probe, elsewhere.path()),
              "DevType=1 PID=8211 Baudrate=9600 Timeout=500 DevName=[/dev/ttyS9]\n");
}

TEST_F(ConfigLocation, AppliesTheKeysAsTheTableSays) {
    const std::string probe = InstallProbe(dir.path());
    // Numbers that come out as zero or negative leave the default: PID=0x10 reads as 0 and keeps
    // 8211. 4294968530 is 2^32 + 1234, so a wrapped conversion would give 1234.
    const std::pair<const char*, const char*> cases[] = {
        {"", kDefaults},
        {"DevType=0\nPID=1234\n", "DevType=3 PID=1234 Baudrate=115200 Timeout=3000 DevName=[]\n"},
        {"PID=0x10\nBaudrate=0\nReadTimeout=-5\n", kDefaults},
        {"DevType = 1\nDevName = /dev/x\n",
         "DevType=1 PID=8211 Baudrate=115200 Timeout=3000 DevName=[ /dev/x]\n"},
        {"#PID=77\nDevType=5\nDevName=QBX-310\n",
         "DevType=5 PID=8211 Baudrate=115200 Timeout=3000 DevName=[QBX-310]\n"},
        {"DevType=4294967298\nPID=4294968530\n", kDefaults}, // out of int: as if 0
        {"DevType=2\r\nBaudrate=-2147483649\r\nReadTimeout=700\r\nDevName=/dev/lp1\r\n",
         "DevType=2 PID=8211 Baudrate=115200 Timeout=700 DevName=[/dev/lp1]\n"},
    };
    for (const auto& [keys, state] : cases) {
        WriteFileText(dir.file("Config.ini"), std::string("[DevConfig]\n") + keys);
        EXPECT_EQ(RunProbe(probe, probe, elsewhere.path()), state) << keys;
    }
}

TEST_F(ConfigLocation, MissingFileSelectsUsbWithDefaults) {
    const std::string probe = InstallProbe(dir.path());
    EXPECT_EQ(RunProbe(probe, probe, elsewhere.path()), kDefaults);
}

TEST_F(ConfigLocation, RelativeProgramPathIsResolvedAgainstTheWorkingDirectory) {
    InstallProbe(dir.path());
    WriteFileText(dir.file("Config.ini"), "[DevConfig]\nDevType=2\nDevName=/dev/lp9\n");
    // The full path is what runs, but the program sees only "./config_probe", which leads to the
    // file through the working directory.
    EXPECT_EQ(RunProbe(dir.file("config_probe"), "./config_probe", dir.path()),
              "DevType=2 PID=8211 Baudrate=115200 Timeout=3000 DevName=[/dev/lp9]\n");
}

// Started by bare name through PATH, as a shell starts it, the program still reads the file
// next to itself: one planted in the working folder must not point the link at a file there.
TEST_F(ConfigLocation, ProgramStartedByBareNameIgnoresTheWorkingFolder) {
    InstallProbe(dir.path());
    const std::string printed = dir.file("printed");
    const std::string victim = elsewhere.file("victim");
    WriteFileText(printed, "");
    WriteFileText(victim, "precious");
    WriteFileText(dir.file("Config.ini"), "[DevConfig]\nDevType=2\nDevName=" + printed + "\n");
    WriteFileText(elsewhere.file("Config.ini"), "[DevConfig]\nDevType=2\nDevName=" + victim + "\n");
    EXPECT_EQ(RunProbe("", "config_probe", elsewhere.path(), dir.path().c_str(), "init"),
              "SetInit=0 DevType=2 PID=8211 Baudrate=115200 Timeout=3000 DevName=[" + printed +
                  "]\n");
    EXPECT_EQ(ReadFileBytes(victim), TextBytes("precious"));
    EXPECT_EQ(ReadFileBytes(printed), TextBytes("ok"));
}

// Whatever first word the program was started with, its own folder is the one read.
TEST_F(ConfigLocation, AnyFirstWordReadsTheProgramsFolder) {
    const std::string probe = InstallProbe(dir.path());
    WriteFileText(dir.file("Config.ini"), "[DevConfig]\nDevType=1\nDevName=/dev/own\n");
    WriteFileText(elsewhere.file("Config.ini"), "[DevConfig]\nDevType=2\n");
    for (const std::string& word : {std::string("config_probe"), elsewhere.file("config_probe")})
        EXPECT_EQ(RunProbe(probe, word, elsewhere.path()),
                  "DevType=1 PID=8211 Baudrate=115200 Timeout=3000 DevName=[/dev/own]\n")
            << word;
}

TEST_F(ConfigLocation, ProgramPathTooLongForTheBufferFallsBackToDefaults) {
    // The folders' lengths put the path of Config.ini just past 255 bytes, and the program
    // path itself past 255 bytes.
    for (int extra : {0, 40}) {
        std::string deep = dir.path();
        // From a 20-character dir.path(), five steps of 41 give 225 and a last one of 21 gives
        // 246; "/Config.ini" makes that 257. With extra = 40 the folder reaches 286 and the
        // program path 299.
        while (deep.size() < static_cast<size_t>(235 + extra)) {
            deep += "/" + std::string(std::min<size_t>(40, 245 + extra - deep.size()), 'd');
            // mkdir makes one level at a time. The second round can meet folders left by the
            // first, so its result is ignored.
            mkdir(deep.c_str(), 0755);
        }
        const std::string probe = InstallProbe(deep);
        WriteFileText(deep + "/Config.ini", "[DevConfig]\nDevType=1\n");
        // A decoy higher up the same tree, which must not be picked up instead.
        WriteFileText(dir.file("Config.ini"), "[DevConfig]\nDevType=2\n");
        EXPECT_EQ(RunProbe(probe, probe, elsewhere.path()), kDefaults) << deep.size();
    }
}

} // namespace
