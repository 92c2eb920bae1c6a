// The JSON writer.

#include "json.h"

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return uint8_t(text[k]); };
    uint8_t c = byte(i);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A character cut off by the end of the text is refused here, before its later bytes are read.
    // Past this check n is at least 2, so reading byte i + 1 below stays inside text.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    uint8_t d = byte(i + 1);
    if (c == 0xE0 && d < 0xA0) return 0; // overlong
    if (c == 0xED && d >= 0xA0) return 0; // surrogate
    if (c == 0xF0 && d < 0x90) return 0; // overlong
    if (c == 0xF4 && d >= 0x90) return 0; // beyond U+10FFFF
    return n;
}

} // namespace

std::string JsonQuote(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint8_t c = uint8_t(text[i]);
        if (c >= 0x80) {
            size_t n = Utf8Length(text, i);
            // A bad byte costs one position, not a whole sequence, so good text right after it is
            // kept. E2 82 followed by A gives two replacement escapes and then A.
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
        ++i;
    }
    return out + "\"";
}

// Writes the comma that separates items. A value right after its key gets none, because Key came
// through here already; for {"a":1,"b":2} the one comma comes from the second Key.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasItems_.empty()) {
        if (hasItems_.back()) out_ += ',';
        hasItems_.back() = true;
    }
}

void JsonWriter::BeginObject() {
    // This comes before the push, so that the comma and the item mark go to the enclosing
    // container rather than to the new one.
    BeforeValue();
    out_ += '{';
    hasItems_.push_back(false);
}

void JsonWriter::EndObject() {
    // Each End call needs its own open Begin: popping an empty stack is undefined, and no check is
    // made here.
    hasItems_.pop_back();
    out_ += '}';
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasItems_.push_back(false);
}

void JsonWriter::EndArray() {
    hasItems_.pop_back();
    out_ += ']';
}

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    out_ += JsonQuote(key);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += JsonQuote(text);
}

void JsonWriter::Number(int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

void JsonWriter::Flush(std::FILE *f) {
    // The nesting stack and afterKey_ stay untouched, so a flush between two array items still
    // puts the comma before the second one.
    std::fwrite(out_.data(), 1, out_.size(), f);
    out_.clear();
}
