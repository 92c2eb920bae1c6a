// The Info dictionary and the document ID of a document being finished, and
// the process texts behind its Creator and creation date.

#include "docinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "../base/stream.h"
#include "../page/pagelayout.h"
#include "../pdf/objects.h"
#include "../pdf/pdflimits.h"
#include "../pdf/producer.h"

namespace zorare {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr size_t CreatorMax = 255;
constexpr size_t CommandLineRead = 1024; // more than the Creator text can keep
// The end of an appended document of the driver's, where its trailer lies.
constexpr size_t TrailerTailBytes = 1023;

// The text of an ASCII document tag up to its first NUL; false when the tag is absent.
bool DocTagText(PdfHandle *handle, int32_t id, std::string &out) {
    Tag *tag = TagListFind(handle->docTags, id);
    if (!tag) return false;
    int32_t count = 0;
    out.clear();
    if (TagGetCount(tag, &count) != 0 || count <= 0) return true;
    out.assign(size_t(count), '\0');
    if (TagGetValues(tag, 0, TAGTYPE_ASCII, count, out.data()) != 0) out.clear();
    out.resize(std::min(out.size(), std::strlen(out.c_str())));
    return true;
}

std::string HexOf(std::string_view bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (unsigned char c : bytes) {
        hex += HexDigits[c >> 4];
        hex += HexDigits[c & 15];
    }
    return hex;
}

// The next code point of UTF-8 text at at (advanced); U+FFFD for a byte
// that begins no valid sequence.
uint32_t NextCodePoint(std::string_view text, size_t &at) {
    unsigned char c = uint8_t(text[at++]);
    if (c < 0x80) return c;
    int more = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (more < 0 || c >= 0xF5) return 0xFFFD;
    uint32_t code = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (at >= text.size() || (uint8_t(text[at]) & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (uint8_t(text[at++]) & 0x3F);
    }
    static constexpr uint32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    if (code < Least[more] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0xFFFD;
    return code;
}

// A name as PDF writes it: bytes outside the regular characters as #hh.
std::string NameText(std::string_view name) {
    std::string out = "/";
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F && !std::strchr("#()<>[]{}/%", c)) {
            out += char(c);
        } else {
            out += '#';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        }
    }
    return out;
}

// A direct value of an old Info dictionary as text; false for what cannot be
// kept (a stream, a value nested too deep, a reference that does not resolve).
bool ValueText(PdfHandle *handle, const Value &value, int depth, std::string &out) {
    if (depth > MaxKeptDepth || out.size() > MaxKeptInfoBytes) return false;
    switch (value.kind) {
    case ValueKind::Null: out += "null"; return true;
    case ValueKind::Boolean: out += value.boolean ? "true" : "false"; return true;
    case ValueKind::Integer: out += std::to_string(value.integer); return true;
    case ValueKind::Real: out += RealText(value.real); return true;
    case ValueKind::String: out += "<" + HexOf(value.Text()) + ">"; return true;
    case ValueKind::Name: out += NameText(value.Text()); return true;
    case ValueKind::Array:
        out += "[";
        for (size_t i = 0; i < value.Size(); ++i) {
            if (i) out += " ";
            if (!ValueText(handle, value[i], depth + 1, out)) return false;
        }
        out += "]";
        return true;
    case ValueKind::Dict:
        out += "<<";
        for (size_t i = 0; i < value.Size(); ++i) {
            out += NameText(value.KeyAt(i)) + " ";
            if (!ValueText(handle, value[i], depth + 1, out)) return false;
        }
        out += ">>";
        return true;
    case ValueKind::Ref: {
        // Objects 1 to 3 are renumbered: a value is kept only as itself.
        Value direct;
        if (Resolve(handle, value, direct) != 0 || direct.IsRef() || direct.IsNull()) return false;
        PdfObject object;
        if (LoadObject(handle, value.ref.number, object) == 0 && object.isStream) return false;
        return ValueText(handle, direct, depth + 1, out);
    }
    }
    return false;
}

// The appended document's Info dictionary, or a null value.
Value OldInfo(PdfHandle *handle) {
    Value info;
    Document *doc = DocumentOf(handle);
    if (doc && doc->trailer.IsDict() && doc->trailer.Get("Info")) {
        if (ResolveKey(handle, doc->trailer, "Info", info) != 0 || !info.IsDict()) info = Value{};
        return info;
    }
    // The driver's own documents, read without the object layer's trailer:
    // their Info dictionary is object 1.
    PdfObject object;
    if (!handle->foreign && LoadObject(handle, InfoObject, object) == 0 && object.value.IsDict() && !object.isStream)
        info = object.value;
    return info;
}

// The old Info's entries as "/Key value" lines, those in written left out.
std::string KeptEntries(PdfHandle *handle, const std::vector<std::string_view> &written) {
    Value info = OldInfo(handle);
    std::string lines;
    for (size_t i = 0; i < info.Size(); ++i) {
        const std::string_view key = info.KeyAt(i);
        if (std::find(written.begin(), written.end(), key) != written.end()) continue;
        // A key defined twice: the last definition is the one readers take.
        if (info.Get(key) != &info[i]) continue;
        std::string value;
        if (!ValueText(handle, info[i], 0, value) || lines.size() + value.size() > MaxKeptInfoBytes) continue;
        lines += NameText(key) + " " + value + "\n";
    }
    return lines;
}

// The first half of the appended document's /ID, in hexadecimal; empty when
// it has none.
std::string OldIdFirst(PdfHandle *handle) {
    Document *doc = DocumentOf(handle);
    if (doc && doc->trailer.IsDict()) {
        Value id;
        if (ResolveKey(handle, doc->trailer, "ID", id) == 0 && id.IsArray() && id.Size() == 2 && id[0].IsString() &&
            !id[0].Text().empty() && id[0].Text().size() <= 64)
            return HexOf(id[0].Text());
        if (doc->trailer.Get("Root")) return {};
    }
    // The driver's own documents: the trailer at the end of the document as it was opened.
    int32_t length = handle->documentLength;
    if (length <= 0) return {};
    int32_t start = std::max<int32_t>(0, length - int32_t(TrailerTailBytes));
    TextWindow<TrailerTailBytes> window;
    if (ReadWindow(handle, start, window, size_t(length - start), TrailerTailBytes) < 0) return {};
    // The bytes as they are: page data before the trailer may hold NULs.
    std::string_view text(window.bytes.data(), size_t(std::clamp<int32_t>(window.delivered, 0, int32_t(TrailerTailBytes))));
    size_t trailer = text.rfind("trailer");
    size_t key = trailer == std::string_view::npos ? NotFound : FindText(text, "/ID", trailer);
    if (key == NotFound) return {};
    size_t at = SkipAny(text, key + 3, " \r\n[");
    if (at >= text.size() || text[at] != '<') return {};
    size_t end = text.find('>', at);
    if (end == std::string_view::npos) return {};
    std::string hex;
    for (size_t i = at + 1; i < end; ++i)
        if (std::isxdigit(uint8_t(text[i]))) hex += char(std::toupper(uint8_t(text[i])));
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 128) return {};
    return hex;
}

} // namespace

std::string TextString(std::string_view utf8) {
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (ascii) {
        std::string out = "(";
        for (char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') {
                out += '\\';
                out += c;
            } else if (uint8_t(c) < 0x20 || c == 0x7F) {
                std::array<char, 8> octal{};
                std::snprintf(octal.data(), octal.size(), "\\%03o", unsigned(uint8_t(c)));
                out += octal.data();
            } else {
                out += c;
            }
        }
        return out + ")";
    }
    std::string units = "\xFE\xFF";
    for (size_t at = 0; at < utf8.size();) {
        uint32_t code = NextCodePoint(utf8, at);
        auto unit = [&](uint32_t u) {
            units += char(u >> 8);
            units += char(u & 0xFF);
        };
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return "<" + HexOf(units) + ">";
}

ClosingTexts GatherClosingTexts(PdfHandle *handle, bool appended) {
    ClosingTexts texts;
    int32_t wantId = 0;
    TagGetValue(TagListFind(handle->docTags, TAG_DOCUMENT_ID), &wantId); // absent reads as 0
    texts.wantId = wantId != 0;
    if (texts.wantId && appended) texts.keptId = OldIdFirst(handle);

    struct Entry {
        int32_t tag;
        const char *key;
    };
    static constexpr Entry Entries[] = {{TAG_INFO_TITLE, "Title"},
                                        {TAG_INFO_AUTHOR, "Author"},
                                        {TAG_INFO_SUBJECT, "Subject"},
                                        {TAG_INFO_KEYWORDS, "Keywords"}};
    std::string given, text;
    std::vector<std::string_view> written = {"Producer", "Creator"};
    for (const Entry &e : Entries)
        if (DocTagText(handle, e.tag, text)) {
            given += "/" + std::string(e.key) + " " + TextString(text) + "\n";
            written.push_back(e.key);
        }
    std::string creator, date;
    bool creatorGiven = DocTagText(handle, TAG_INFO_CREATOR, creator);
    bool dateGiven = DocTagText(handle, TAG_INFO_CREATION_DATE, date);
    if (!dateGiven || !date.empty()) written.push_back("CreationDate");
    std::string kept = appended ? KeptEntries(handle, written) : std::string();

    std::string creatorText = creatorGiven ? TextString(creator) : "(" + LiteralText(CreatorText(CommandLineSource())) + ")";
    std::string created = dateGiven ? date : CreationTimeText();
    std::array<char, 16> head{};
    std::snprintf(head.data(), head.size(), "%d 0 obj\n<<\n", int(InfoObject));
    if (given.empty() && kept.empty() && !creatorGiven && !dateGiven) {
        // What the driver has always written.
        texts.info = head.data() + std::string("/CreationDate (") + created + ")\n/Producer (" + Producer +
                     ")\n/Creator " + creatorText + "\n>>\nendobj\n";
        return texts;
    }
    // The Producer first, where readers of a short window find it.
    texts.info = head.data() + std::string("/Producer (") + Producer + ")\n";
    if (!dateGiven || !date.empty()) texts.info += "/CreationDate " + (dateGiven ? TextString(date) : "(" + created + ")") + "\n";
    texts.info += "/Creator " + creatorText + "\n" + given + kept + ">>\nendobj\n";
    return texts;
}

std::string IdDigest::Hex() {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context_, sizeof digest, digest);
    return HexOf(std::string_view(reinterpret_cast<const char *>(digest), sizeof digest));
}

std::string IdLine(const ClosingTexts &texts, IdDigest &digest) {
    if (!texts.wantId) return {};
    std::string now = digest.Hex();
    return "/ID [<" + (texts.keptId.empty() ? now : texts.keptId) + "> <" + now + ">]";
}

std::string (*CommandLineSource)() = ProcessCommandLine;

std::string ProcessCommandLine() {
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::array<char, CommandLineRead> bytes{};
    size_t got = 0;
    bool ended = false;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        got += size_t(n);
    }
    close(fd);
    // Arguments end in NULs: the last one ends the text, the others become spaces.
    if (ended && got > 0 && bytes[got - 1] == '\0') --got;
    std::string line(bytes.data(), got);
    for (char &c : line)
        if (c == '\0') c = ' ';
    if (line.size() > CreatorMax) line.resize(CreatorMax);
    return line;
}

std::string CreatorText(std::string_view commandLine) {
    std::string_view text = commandLine.substr(0, CreatorMax);
    if (text.size() < 4) return {};
    std::string_view tail = text.substr(text.size() - 4);
    static constexpr char Extension[] = ".EXE";
    for (size_t i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(tail[i])) != Extension[i]) return {};
    return std::string(text);
}

std::string LiteralText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::tm (*LocalTimeSource)() = LocalTimeNow;

std::tm LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) local = std::tm{}; // 1900-01-00 rather than nothing
    return local;
}

std::string CreationTimeText() {
    static constexpr const char *Days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local = LocalTimeSource();
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s %s %02d %02d:%02d:%02d %04d\n", Days[unsigned(local.tm_wday) % 7],
                  Months[unsigned(local.tm_mon) % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return std::string(text.data());
}

} // namespace zorare
