// Parsing the command line's option values.

#include "options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

#include "zorare.h"

namespace {

// A whole-text decimal number (digits, one point), in the classic locale.
bool ParseNumber(const std::string &text, double &out) {
    if (text.empty() || text.size() > 32) return false;
    // Signs, exponents, "inf" and "nan" are refused here, since from_chars would accept some of
    // them; a value that passes is therefore never negative.
    for (char c : text)
        if (!std::isdigit(uint8_t(c)) && c != '.') return false;
    // from_chars stops at a second point, so "1.2.3" parses as 1.2 with end short of the text's
    // end, and the comparison below refuses it.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool EndsWith(const std::string &text, const char *tail) {
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string Lower(std::string text) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined
    // behaviour.
    for (char &c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

struct PaperSize {
    const char *name;
    double width, height; // millimetres
};

constexpr PaperSize PaperSizes[] = {
    {"a3", 297, 420},         {"a4", 210, 297},     {"a5", 148, 210},       {"a6", 105, 148},
    {"b4", 250, 353},         {"b5", 176, 250},     {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6},
    {"tabloid", 279.4, 431.8}, {"ledger", 431.8, 279.4},
};

// An inch is 72 points and 25.4 mm, so A4's 210 mm become about 595.28 points.
constexpr double PointsPerMillimetre = 72.0 / 25.4;

} // namespace

bool ParseDpi(const std::string &text, double (&dpi)[2]) {
    size_t x = text.find('x');
    // Without an "x" the one number serves both directions; "300x" leaves down empty, which
    // ParseNumber refuses.
    std::string across = text.substr(0, x), down = x == std::string::npos ? across : text.substr(x + 1);
    double a = 0, d = 0;
    // Both values are parsed into locals and checked before dpi is touched, so a refused text
    // leaves the caller's values as they were.
    if (!ParseNumber(across, a) || !ParseNumber(down, d) || !(a > 0) || !(d > 0) || a > 1e6 || d > 1e6) return false;
    dpi[0] = a;
    dpi[1] = d;
    return true;
}

bool ParseLength(const std::string &text, double &points) {
    struct Unit {
        const char *suffix;
        double points;
    };
    // Each suffix is two characters long, which the fixed cut of two below relies on; a longer or
    // shorter unit would need that changed too. Suffixes match in lower case only.
    static constexpr Unit Units[] = {{"pt", 1}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}};
    double scale = 1;
    std::string number = text;
    for (const Unit &u : Units)
        if (EndsWith(text, u.suffix)) {
            scale = u.points;
            number = text.substr(0, text.size() - 2);
            break;
        }
    // For "2.5cm" the number is 2.5 and the scale about 28.35, giving about 70.87 points. A bare
    // unit such as "mm" leaves an empty number and fails. Zero passes, so callers that need a
    // positive length test for it themselves.
    double v = 0;
    if (!ParseNumber(number, v) || v * scale > 1e7) return false;
    points = v * scale;
    return true;
}

bool ParsePageSize(const std::string &text, double &width, double &height) {
    std::string size = text;
    // The "^T" has to come off before the name lookup and the split, or "A4^T" would match no
    // paper name; the swap itself waits until both sides are known.
    bool across = EndsWith(size, "^T");
    if (across) size.resize(size.size() - 2);
    bool named = false;
    for (const PaperSize &p : PaperSizes)
        if (Lower(size) == p.name) {
            width = p.width * PointsPerMillimetre;
            height = p.height * PointsPerMillimetre;
            named = true;
        }
    // Names are tried first; only a text that matches none is read as lengths.
    if (!named) {
        size_t x = size.find('x');
        if (x == std::string::npos) {
            // A single length is the width, and the height stays free. Since 0 marks a free side,
            // a typed zero is refused rather than taken as free.
            if (!ParseLength(size, width) || !(width > 0)) return false;
            height = 0;
        } else {
            std::string w = size.substr(0, x), h = size.substr(x + 1);
            // Both sides start as free and only those given are filled in: "x200mm" yields width 0
            // and height about 566.93. A lone "x" is refused because it would fix neither side.
            width = height = 0;
            if (w.empty() && h.empty()) return false;
            if (!w.empty() && (!ParseLength(w, width) || !(width > 0))) return false;
            if (!h.empty() && (!ParseLength(h, height) || !(height > 0))) return false;
        }
    }
    // The swap also moves a free side: "100mm^T" ends with width 0 and height about 283.46.
    if (across) std::swap(width, height);
    return true;
}

bool ParseBorder(const std::string &text, double &horizontal, double &vertical) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!ParseLength(text, horizontal)) return false;
        vertical = horizontal;
        return true;
    }
    // Both halves must be lengths, so "1cm:" fails. By then horizontal has already been
    // overwritten, so the outputs count only when the result is true.
    return ParseLength(text.substr(0, colon), horizontal) && ParseLength(text.substr(colon + 1), vertical);
}

bool ParseFit(const std::string &text, int &fit) {
    static constexpr struct {
        const char *name;
        int value;
    } Fits[] = {{"into", PAGE_FIT_INTO},
                {"fill", PAGE_FIT_FILL},
                {"exact", PAGE_FIT_EXACT},
                {"shrink", PAGE_FIT_SHRINK},
                {"enlarge", PAGE_FIT_ENLARGE}};
    // The value is set only on a match; an unknown word leaves fit unchanged.
    for (const auto &f : Fits)
        if (Lower(text) == f.name) {
            fit = f.value;
            return true;
        }
    return false;
}

bool ParsePdfDate(const std::string &text, std::string &date) {
    if (text.rfind("D:", 0) == 0) {
        // Already a PDF date: at least the year, digits and its time zone's characters.
        if (text.size() < 6) return false;
        for (size_t i = 2; i < text.size(); ++i)
            if (!std::isdigit(uint8_t(text[i])) && !std::strchr("Z+-'", text[i])) return false;
        date = text;
        return true;
    }
    // YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM|-HH:MM]
    auto digits = [&](size_t at, size_t n, int &out, int lo, int hi) {
        if (at + n > text.size()) return false;
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(uint8_t(text[i]))) return false;
            out = out * 10 + (text[i] - '0');
        }
        return out >= lo && out <= hi;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    // The size test stands before text[4] and text[7] are read, so a short text such as "2024" is
    // refused without indexing past its end.
    if (!digits(0, 4, year, 1, 9999) || text.size() < 10 || text[4] != '-' || !digits(5, 2, month, 1, 12) ||
        text[7] != '-' || !digits(8, 2, day, 1, 31))
        return false;
    size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        if (!digits(at + 1, 2, hour, 0, 23) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(at + 4, 2, minute, 0, 59))
            return false;
        // The separator and "HH:MM" take six characters, moving at from 10 to 16, where seconds or
        // a zone may follow; ":SS" takes three more.
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!digits(at + 1, 2, second, 0, 59)) return false;
            at += 3;
        }
    }
    std::string zone;
    // Whatever is left must be a whole zone that ends the text, so trailing characters are
    // refused. With nothing left, zone stays empty and the date carries no time zone.
    if (at < text.size()) {
        int zh = 0, zm = 0;
        if (text[at] == 'Z' && at + 1 == text.size()) {
            zone = "Z";
        } else if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size() && digits(at + 1, 2, zh, 0, 23) &&
                   text[at + 3] == ':' && digits(at + 4, 2, zm, 0, 59)) {
            char z[16];
            // The PDF form puts apostrophes where the input has a colon: "+02:00" becomes
            // "+02'00'".
            std::snprintf(z, sizeof z, "%c%02d'%02d'", text[at], zh, zm);
            zone = z;
        } else {
            return false;
        }
    }
    char out[32];
    // Parts that were not given print as zeros: "2024-08-09" gives "D:20240809000000", and
    // "2024-08-09T20:35:56+02:00" gives "D:20240809203556+02'00'".
    std::snprintf(out, sizeof out, "D:%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    date = out + zone;
    return true;
}

bool ReadInputList(const std::string &path, std::vector<std::string> &names, std::string &error) {
    std::ifstream file;
    std::istream *in = &std::cin;
    if (path != "-") {
        // Binary mode and standard input can both leave a CR at the end of a line, which the loop
        // below strips.
        file.open(path, std::ios::binary);
        if (!file) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    for (std::string line; std::getline(*in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Names are added after those already in the vector, which is not cleared here. A line
        // holding only a CR is empty by now and is skipped too.
        if (!line.empty()) names.push_back(line);
    }
    // Reaching the end of the input sets only the eof and fail bits; bad means that reading itself
    // broke. Names read before that remain in the vector.
    if (in->bad()) {
        error = "cannot read it";
        return false;
    }
    return true;
}
