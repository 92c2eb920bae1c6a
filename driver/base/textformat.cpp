// The object texts' printf subset.

#include "textformat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace zorare {

namespace {

// The text so far and what does not fit: only the length counts past capacity.
struct Output {
    char *out;
    size_t capacity;
    size_t length = 0;

    void Put(const char *bytes, size_t n) {
        if (length < capacity) {
            std::memcpy(out + length, bytes, std::min(n, capacity - length));
        }
        length += n;
    }
    void Repeat(char c, size_t n) {
        if (length < capacity) std::memset(out + length, c, std::min(n, capacity - length));
        length += n;
    }
};

// A decimal number right-aligned in width, with zeros after the sign under the 0 flag.
template <typename T> void PutNumber(Output &o, T value, size_t width, bool zeros) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec; // 24 characters hold every 64-bit number
    size_t n = size_t(end - digits);
    if (n >= width) {
        o.Put(digits, n);
    } else if (!zeros) {
        o.Repeat(' ', width - n);
        o.Put(digits, n);
    } else {
        size_t sign = digits[0] == '-' ? 1 : 0;
        o.Put(digits, sign);
        o.Repeat('0', width - n);
        o.Put(digits + sign, n - sign);
    }
}

} // namespace

int FormatText(char *out, size_t capacity, const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    Output o{out, capacity};
    bool ok = true;
    for (const char *p = format; *p && ok;) {
        const char *percent = std::strchr(p, '%');
        if (!percent) {
            o.Put(p, std::strlen(p));
            break;
        }
        o.Put(p, size_t(percent - p));
        p = percent + 1;
        bool zeros = *p == '0';
        if (zeros) ++p;
        size_t width = 0;
        while (*p >= '0' && *p <= '9' && width < 100) width = width * 10 + size_t(*p++ - '0');
        bool isLong = *p == 'l';
        if (isLong) ++p;
        switch (*p++) {
        case 'd':
            if (isLong) PutNumber(o, va_arg(args, long), width, zeros);
            else PutNumber(o, va_arg(args, int), width, zeros);
            break;
        case 'u':
            if (isLong) PutNumber(o, va_arg(args, unsigned long), width, zeros);
            else PutNumber(o, va_arg(args, unsigned), width, zeros);
            break;
        case 'c': {
            char c = char(va_arg(args, int));
            ok = !isLong && !zeros && width == 0;
            o.Put(&c, 1);
            break;
        }
        case 's': {
            const char *text = va_arg(args, const char *);
            ok = !isLong && !zeros && width == 0 && text;
            if (ok) o.Put(text, std::strlen(text));
            break;
        }
        case '%':
            ok = !isLong && !zeros && width == 0;
            o.Put("%", 1);
            break;
        default:
            ok = false;
        }
    }
    int length;
    if (!ok) {
        length = std::vsnprintf(out, capacity, format, again);
    } else {
        length = int(o.length);
        if (capacity > 0) out[std::min(o.length, capacity - 1)] = '\0';
    }
    va_end(again);
    return length;
}

int FormatText(char *out, size_t capacity, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatText(out, capacity, format, args);
    va_end(args);
    return length;
}

} // namespace zorare
