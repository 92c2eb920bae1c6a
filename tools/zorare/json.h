// A small JSON writer for the tool's --json output: objects, arrays,
// strings (escaped; bytes that are not UTF-8 become U+FFFD), integers.
#ifndef ZORARE_TOOL_JSON_H
#define ZORARE_TOOL_JSON_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The key of the next value inside an object.
    void Key(std::string_view key);
    void String(std::string_view text);
    void Number(int64_t value);
    void Bool(bool value);
    void Null();

    // Shorthands for a key and its value.
    void Field(std::string_view key, std::string_view text) {
        Key(key);
        String(text);
    }
    void Field(std::string_view key, const char *text) {
        Key(key);
        String(text);
    }
    void Field(std::string_view key, int64_t value) {
        Key(key);
        Number(value);
    }

    const std::string &Text() const { return out_; }
    // Writes the text so far to f and forgets it, so that a long document's
    // report need not be held whole; what follows goes on where it ended.
    void Flush(std::FILE *f);

private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> hasItems_; // one per open object or array
    bool afterKey_ = false;
};

// text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view text);

#endif
