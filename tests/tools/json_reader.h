// Just enough JSON for the fixture manifest: objects, arrays, strings (UTF-8, \u escapes with
// surrogate pairs), numbers, true, false, null. A parse error gives a null value.
#ifndef ORVEL_TESTS_TOOLS_JSON_READER_H
#define ORVEL_TESTS_TOOLS_JSON_READER_H

#include "code_pages.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Reads a JSON text by recursive descent into a tree of JsonValue nodes, which callers then walk
// by name and position. Parse starts Value at depth 0, and Value calls itself for members and
// items, while the helpers move one shared position, at_, forward through the text. A helper that
// cannot read what it needs returns false, and its callers hand that up until Parse fails. Nothing
// sets at_ back, so one reader serves one Parse call.
struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members; // in file order

    bool isNull() const { return kind == Kind::kNull; }
    // The member named key, or a null value.
    const JsonValue& operator[](const std::string& key) const {
        // Searches from the front, so of two members with the same name the first in the file is
        // returned.
        for (const auto& member : members)
            if (member.first == key) return member.second;
        // The shared null node has no members itself, so a chain such as v["a"]["b"] stays valid
        // when "a" is missing and ends in null.
        static const JsonValue none;
        return none;
    }
    int asInt() const { return int(number); }
};

class JsonReader {
  public:
    // Keeps a reference to the text, not a copy, so the string must outlive the reader.
    explicit JsonReader(const std::string& text) : text_(text) {}
    bool Parse(JsonValue* value) {
        const bool ok = Value(value, 0);
        Space();
        // Text left after the value fails the parse, so "{} x" is refused. On failure the value
        // may hold what was read up to that point, so callers must look at the result.
        return ok && at_ == text_.size();
    }

  private:
    static constexpr int kDeepest = 64;

    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        // compare cuts its range at the end of the text, so a short tail such as "tr" simply
        // differs. at_ moves only on a match, which lets Value try one word after another.
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    bool Hex4(unsigned* value) {
        if (at_ + 4 > text_.size()) return false;
        const std::string digits = text_.substr(at_, 4);
        char* end = nullptr;
        *value = unsigned(std::strtoul(digits.c_str(), &end, 16));
        if (end != digits.c_str() + 4) return false;
        at_ += 4;
        return true;
    }
    bool String(std::string* out) {
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            c = text_[at_++];
            switch (c) {
            case 'n':
                out->push_back('\n');
                break;
            case 't':
                out->push_back('\t');
                break;
            case 'r':
                out->push_back('\r');
                break;
            case 'b':
                out->push_back('\b');
                break;
            case 'f':
                out->push_back('\f');
                break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(&code)) return false;
                if (code >= 0xD800 && code < 0xDC00 && Literal("\\u")) {
                    unsigned low = 0;
                    if (!Hex4(&low)) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                out->push_back(c);
            }
        }
        if (at_ >= text_.size()) return false;
        ++at_;
        return true;
    }
    bool Value(JsonValue* value, int depth) {
        // Bounds the recursion, and with it the stack: a value at depth 64 is still read, one at
        // depth 65 fails the whole parse.
        if (depth > kDeepest) return false;
        Space();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') {
            value->kind = JsonValue::Kind::kObject;
            ++at_;
            Space();
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
            for (;;) {
                Space();
                std::string key;
                if (!String(&key)) return false;
                Space();
                if (at_ >= text_.size() || text_[at_++] != ':') return false;
                JsonValue member;
                if (!Value(&member, depth + 1)) return false;
                value->members.emplace_back(std::move(key), std::move(member));
                Space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return text_[at_++] == '}';
            }
        }
        if (c == '[') {
            value->kind = JsonValue::Kind::kArray;
            ++at_;
            Space();
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
            for (;;) {
                JsonValue item;
                if (!Value(&item, depth + 1)) return false;
                value->items.push_back(std::move(item));
                Space();
                if (at_ >= text_.size()) return false;
                if (text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return text_[at_++] == ']';
            }
        }
        if (c == '"') {
            value->kind = JsonValue::Kind::kString;
            return String(&value->text);
        }
        if (Literal("true")) return value->kind = JsonValue::Kind::kBool, value->boolean = true;
        if (Literal("false")) return value->kind = JsonValue::Kind::kBool, true;
        if (Literal("null")) return true;
        const char* start = text_.c_str() + at_;
        char* end = nullptr;
        // What matched nothing above has to be a number. The text is null-terminated, so strtod
        // stops at its end, and a stray } leaves end at start and is refused.
        value->number = std::strtod(start, &end);
        if (end == start) return false;
        value->kind = JsonValue::Kind::kNumber;
        at_ += size_t(end - start);
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
};

#endif
