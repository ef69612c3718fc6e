/*
 * Formats bytes as two-digit uppercase hex separated by single spaces; no bytes give an empty
 * string.
 */
#include "escpos_bytes.h"

#include <cstdio>

std::string Hex(const Bytes& bytes) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    return text;
}
