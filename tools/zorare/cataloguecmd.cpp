// catalogue: the image types and compressions the driver writes, as its
// format catalogue names them, with the tag values of each variant.

#include <cstdio>
#include <string>

#include "commands.h"
#include "driverhost.h"
#include "json.h"
#include "report.h"

namespace {

// What a compression or photometric value means; nullptr for other tags.
const char *ValueName(const FormatTagValue &p) {
    if (p.tag == TIFFTAG_COMPRESSION) return CompressionName(p.value);
    if (p.tag == TIFFTAG_PHOTOMETRIC) return PhotometricName(p.value);
    return nullptr;
}

} // namespace

int RunCatalogue(bool json) {
    const DriverOps &ops = Ops();
    uint16_t count = 0;
    int32_t status = ops.ZorAreGetFormatCount(0, 0, &count);
    if (status != 0 || count == 0) {
        Error("the driver offers no formats" + (status != 0 ? ": " + StatusText(status) : std::string()));
        return 1;
    }
    JsonWriter j;
    j.BeginArray();
    for (uint16_t i = 0; i < count; ++i) {
        char name[FORMAT_NAME_MAX] = {};
        FormatValues values{};
        status = ops.ZorAreGetFormatName(0, 0, i, name, &values);
        if (status != 0) {
            Error("variant " + std::to_string(i) + ": " + StatusText(status));
            return 1;
        }
        int32_t pairs = std::min<int32_t>(std::max(values.count, 0), FORMAT_VALUES_MAX);
        if (json) {
            j.BeginObject();
            j.Field("variant", int64_t(i));
            j.Field("name", name);
            j.Key("tags");
            j.BeginArray();
            for (int32_t k = 0; k < pairs; ++k) {
                j.BeginObject();
                j.Field("tag", values.pairs[k].tag);
                j.Field("name", TagName(values.pairs[k].tag));
                j.Field("value", values.pairs[k].value);
                if (const char *meaning = ValueName(values.pairs[k])) j.Field("value_name", meaning);
                j.EndObject();
            }
            j.EndArray();
            j.EndObject();
            continue;
        }
        // Name=value for the TIFF tags, with what compressions and
        // photometric values mean; the host's own tags by number.
        std::string text;
        for (int32_t k = 0; k < pairs; ++k) {
            const FormatTagValue &p = values.pairs[k];
            std::string tag = TagName(p.tag);
            if (tag[0] == '(') tag = "HostTag" + std::to_string(p.tag);
            text += (k ? ", " : "") + tag + "=" + std::to_string(p.value);
            if (const char *meaning = ValueName(p)) text += std::string(" (") + meaning + ")";
        }
        std::printf("%2u  %-32s %s\n", unsigned(i), name, text.c_str());
    }
    j.EndArray();
    if (json) std::printf("%s\n", j.Text().c_str());
    return 0;
}
