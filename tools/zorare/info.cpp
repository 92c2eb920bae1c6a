// info: the page count and, per page, the tags the driver reports, as a
// table or as JSON. Local paths and internet addresses go through the
// driver's default I/O entries.

#include <strings.h>
#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "driverhost.h"
#include "json.h"
#include "report.h"

namespace {


// Both printers test status first: when it is not 0, only number, status and why mean anything.
struct PageReport {
    int32_t number = 0;
    int32_t status = 0; // a page that cannot be opened or described
    std::string why;    // its status and cause
    PageTags tags;
    std::vector<TagDump> dump;
    std::string description; // the driver's ImageDescription: what else the page holds
};

// The ImageDescription, where the driver says what a page holds besides the
// image it delivers ("3 images, the largest delivered").
std::string DescriptionOf(const std::vector<TagDump> &dump) {
    // The first readable text tag wins; without one the result is empty and both printers leave
    // the description out.
    for (const TagDump &d : dump)
        if (d.id == TIFFTAG_IMAGEDESCRIPTION && d.type == TAGTYPE_ASCII && d.status == 0) return d.text;
    return {};
}

// The tags beyond the table's columns, one line each: inks, CIELab's white
// point, an ICC profile, what the data were decoded from.
std::vector<std::string> ColourLines(const std::vector<TagDump> &dump) {
    std::vector<std::string> lines;
    for (const TagDump &d : dump) {
        if (d.status != 0) continue;
        if (d.id == TIFFTAG_INKNAMES) lines.push_back("inks " + d.text);
        if (d.id == TIFFTAG_ICCPROFILE) lines.push_back("ICC profile of " + std::to_string(d.count) + " bytes");
        if (d.id == TIFFTAG_WHITEPOINT && d.values.size() == 4 && d.values[1] && d.values[3]) {
            char text[64];
            std::snprintf(text, sizeof text, "white point x %.4f, y %.4f", double(d.values[0]) / double(d.values[1]),
                          double(d.values[2]) / double(d.values[3]));
            lines.push_back(text);
        }
        if (d.id == TAG_PAGE_DECODED_FROM && !d.values.empty())
            lines.push_back(d.values[0] == ZORARE_DECODED_JBIG2   ? "decoded from JBIG2"
                            : d.values[0] == ZORARE_DECODED_CCITT ? "decoded from CCITT"
                                                                  : "decoded");
    }
    return lines;
}

bool IsInternetName(const std::string &name) {
    return strncasecmp(name.c_str(), "http:", 5) == 0 || strncasecmp(name.c_str(), "ftp:", 4) == 0;
}

// One page's report, read through the driver.
PageReport ReadReport(DriverDocument &doc, int32_t n) {
    PageReport report;
    report.number = n;
    Page page;
    report.status = page.Open(doc, n, 0);
    if (report.status == 0) report.status = ReadPageTags(page, report.tags);
    if (report.status == 0) {
        report.dump = DumpPageTags(page);
        report.description = DescriptionOf(report.dump);
    } else {
        report.why = doc.Why(report.status, n);
    }
    return report;
}

// The table, a line a page as each is read, then what else the pages hold.
void PrintTableHead(const std::string &file, bool encrypted, int32_t count) {
    std::printf("%s: %d %s%s\n", file.c_str(), count, count == 1 ? "page" : "pages", encrypted ? ", encrypted" : "");
    if (count == 0) return;
    std::printf("%5s %7s %7s %4s %7s  %-12s %-12s %6s %6s %9s\n", "page", "width", "height", "bits", "samples",
                "compression", "photometric", "dpi", "orient", "colourmap");
}

void PrintTableLine(const PageReport &p) {
    if (p.status != 0) {
        std::printf("%5d  cannot be read (the error below says why)\n", p.number);
        return;
    }
    const PageTags &t = p.tags;
    std::string map = t.colorMap.empty() ? "-" : std::to_string(t.colorMap.size() / 3);
    std::printf("%5d %7d %7d %4d %7d  %-12s %-12s %6d %6d %9s\n", p.number, t.width, t.height, t.bitsPerSample,
                t.samplesPerPixel, CompressionName(t.compression), PhotometricName(t.photometric),
                ResolutionOf(t.xResolution), t.orientation, map.c_str());
}

void PrintJsonHead(JsonWriter &j, const std::string &file, bool encrypted, int32_t count) {
    j.BeginObject();
    j.Field("file", file);
    j.Field("driver", DriverPath());
    j.Field("page_count", int64_t(count));
    j.Key("encrypted");
    j.Bool(encrypted);
    j.Key("pages");
    j.BeginArray();
}

void PrintJsonPage(JsonWriter &j, const PageReport &p) {
    j.BeginObject();
    j.Field("page", p.number);
    if (p.status != 0) {
        j.Field("error", StatusName(p.status) ? StatusName(p.status) : "unknown");
        j.Field("status", p.status);
        j.Field("message", p.why);
        j.EndObject();
        return;
    }
    const PageTags &t = p.tags;
    j.Field("width", t.width);
    j.Field("height", t.height);
    j.Field("bits_per_sample", t.bitsPerSample);
    j.Field("samples_per_pixel", t.samplesPerPixel);
    j.Field("compression", t.compression);
    j.Field("compression_name", CompressionName(t.compression));
    j.Field("photometric", t.photometric);
    j.Field("photometric_name", PhotometricName(t.photometric));
    j.Field("resolution", ResolutionOf(t.xResolution));
    j.Field("orientation", t.orientation);
    j.Field("color_map_entries", int64_t(t.colorMap.size() / 3));
    if (!p.description.empty()) j.Field("description", p.description);
    j.Key("tags");
    j.BeginArray();
    for (const TagDump &d : p.dump) {
        j.BeginObject();
        j.Field("tag", d.id);
        j.Field("name", TagName(d.id));
        j.Field("type", TagTypeName(d.type));
        j.Field("count", d.count);
        if (d.status != 0) {
            j.Field("error", StatusText(d.status));
        } else if (d.bytes) {
            j.Field("bytes", d.count);
        } else if (d.type == TAGTYPE_ASCII) {
            j.Field("text", d.text);
        } else {
            j.Key("values");
            j.BeginArray();
            for (int64_t v : d.values) j.Number(v);
            j.EndArray();
        }
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

} // namespace

int RunInfo(const InfoOptions &options) {
    const std::string &name = options.input;
    // Local files through the tool's own entries, which take names of any
    // length and keep the system's reason for a failed open.
    const bool internet = IsInternetName(name);
    if (internet && name.size() > ZORARE_NAME_MAX) {
        Error(name + ": the address is longer than the " + std::to_string(ZORARE_NAME_MAX) +
              " characters the driver takes");
        return 1;
    }
    DriverDocument doc;
    int32_t status = doc.Open(name, MODE_READ, internet ? DocIo::Default : DocIo::Host, options.password);
    if (status != 0) {
        Error(name + ": the driver cannot open it: " + OpenFailure(doc, status, options.password));
        return 1;
    }
    if (doc.Repaired()) Warn(name + ": its cross-reference table is missing or damaged; the driver opened it by repair");
    const bool encrypted = doc.Encrypted();
    // Each page is printed as it is read, so that a document of a million
    // pages costs no more memory than one; only what is said after the
    // table (descriptions, inks, profiles, errors) is kept.
    int32_t count = doc.PageCount();
    std::vector<std::pair<int32_t, std::string>> descriptions, errors;
    // On a terminal the lines themselves show how far it is; a progress line
    // beside them would break them up.
    const bool progress = !isatty(STDOUT_FILENO);
    JsonWriter j;
    if (options.json) PrintJsonHead(j, name, encrypted, count);
    else PrintTableHead(name, encrypted, count);
    for (int32_t n = 1; n <= count; ++n) {
        PageReport report = ReadReport(doc, n);
        if (report.status != 0) errors.emplace_back(n, report.why);
        else if (!options.json) {
            if (!report.description.empty()) descriptions.emplace_back(n, report.description);
            for (std::string &line : ColourLines(report.dump)) descriptions.emplace_back(n, std::move(line));
        }
        if (options.json) {
            PrintJsonPage(j, report);
            j.Flush(stdout);
        } else {
            PrintTableLine(report);
        }
        if (progress) Progress("page " + std::to_string(n) + " of " + std::to_string(count));
    }
    EndProgress();
    if (options.json) {
        j.EndArray();
        j.EndObject();
        j.Flush(stdout);
        std::printf("\n");
    } else {
        for (const auto &[n, text] : descriptions) std::printf("page %d: %s\n", n, text.c_str());
    }
    for (const auto &[n, why] : errors) Error(Where(name, n) + ": the driver cannot read it: " + why);
    return errors.empty() ? 0 : 1;
}
