// Long test inputs made of a repeated piece.
#ifndef ORVEL_TESTS_REPEAT_TEXT_H
#define ORVEL_TESTS_REPEAT_TEXT_H

#include <cstddef>
#include <string>

// Exactly length bytes: unit over and over, the last copy cut short where length ends.
inline std::string Repeat(const std::string& unit, size_t length) {
    std::string text;
    while (text.size() < length && !unit.empty())
        text += unit;
    return text.substr(0, length);
}

inline std::string Repeat(char c, size_t length) {
    return std::string(length, c);
}

#endif
