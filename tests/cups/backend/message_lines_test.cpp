// The backend's message texts: names shortened without cutting a UTF-8 sequence, and the lines
// the SDK writes on standard error passed on as DEBUG: lines, standard error itself untouched.
#include "message_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string ReadAll(FILE* file) {
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

TEST(MessageLines, LongTextsKeepTheirStartAndEnd) {
    const struct Row {
        std::string text;
        size_t most;
        std::string shortened;
    } rows[] = {
        {"short", 11, "short"},
        {"eleven char", 11, "eleven char"},
        {"abcdefghijklmnopqrstuvwxyz", 11, "abcd...wxyz"},
        // Two-byte letters fall on the cut; a three-byte one is not split, so fewer bytes remain.
        {Repeated("\xC3\xA9", 10), 11, Repeated("\xC3\xA9", 2) + "..." + Repeated("\xC3\xA9", 2)},
        {Repeated("\xE2\x82\xAC", 6), 11, "\xE2\x82\xAC...\xE2\x82\xAC"},
    };
    for (const Row& row : rows) {
        const std::string shortened = ShortenedText(row.text, row.most);
        EXPECT_EQ(shortened, row.shortened) << row.text;
        EXPECT_LE(shortened.size(), row.most) << row.text;
    }
}

TEST(MessageLines, TheSdksLinesComeAsShortDebugLines) {
    struct stat before {
    }, after{};
    ASSERT_EQ(fstat(2, &before), 0);
    FILE* messages = tmpfile();
    ASSERT_NE(messages, nullptr);
    {
        const SdkLinesAsDebug caught(messages);
        errno = EAFNOSUPPORT;
        perror("opening socket");
        fprintf(stderr, "%s\n", std::string(1000, 'x').c_str());
        fprintf(stderr, "without a line end");
    }
    ASSERT_EQ(fstat(2, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
    // The long line keeps its start and end, kLongestSdkLine bytes in all.
    const size_t head = (kLongestSdkLine - 3) / 2;
    const std::string shortened =
        std::string(head, 'x') + "..." + std::string(kLongestSdkLine - 3 - head, 'x');
    EXPECT_EQ(ReadAll(messages), "DEBUG: opening socket: Address family not supported by protocol\n"
                                 "DEBUG: " +
                                     shortened + "\nDEBUG: without a line end\n");
    fclose(messages);
}

} // namespace
