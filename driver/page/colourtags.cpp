// The colour tags of a page: which values, and adding them to its tag list.

#include "colourtags.h"

#include "../base/tiffnumbers.h"

namespace zorare {

namespace {

// InkTags compares by position, so the order here decides what counts as CMYK.
constexpr std::string_view ProcessInks[] = {"Cyan", "Magenta", "Yellow", "Black"};

// Creates a tag of count values and appends it to the list, which owns it
// from then on.
int32_t AddColourTag(TagList *tags, int32_t number, int32_t type, int32_t count, const void *values) {
    Tag *tag = TagCreate(number, type, 0);
    if (!tag) return TAGERR_NO_MEMORY;
    int32_t status = TagSetValues(tag, 0, type, count, values);
    if (status != 0) {
        // The list does not own the tag yet, so it must be freed here.
        TagDestroy(tag);
        return status;
    }
    return TagListAdd(tags, tag);
}

} // namespace

// The zeros and the empty names make AddColourTags add no ink tags.
ColourTags CmykTags() { return {tiff::PhotometricSeparated, 4, 0, 0, {}}; }

ColourTags LabTags() { return {tiff::PhotometricCieLab, 3, 0, 0, {}}; }

ColourTags InkTags(std::span<const std::string> names) {
    bool process = names.size() == std::size(ProcessInks);
    // One name that differs or stands elsewhere ends the match: Magenta, Cyan, Yellow, Black are
    // written as named inks.
    for (size_t i = 0; process && i < names.size(); ++i) process = names[i] == ProcessInks[i];
    if (process) return CmykTags();
    ColourTags tags{tiff::PhotometricSeparated, int32_t(names.size()), tiff::InkSetNotCmyk, int32_t(names.size()), {}};
    for (const std::string &name : names) {
        tags.inkNames += name;
        // The NUL ends each name and counts in the tag's length: Cyan and Gold make 10 bytes.
        tags.inkNames += '\0';
    }
    return tags;
}

int32_t AddColourTags(TagList *tags, const ColourTags &colour, std::string_view profile) {
    // Each step runs only while status is 0, so the first failure is what the caller gets. Tags
    // added before it stay in the list.
    int32_t status = 0;
    if (colour.inkSet != 0) {
        // A 16-bit copy, because the tag type SHORT is read through a pointer and the field is 32
        // bits wide.
        auto value = uint16_t(colour.inkSet);
        status = AddColourTag(tags, tiff::TagInkSet, TAGTYPE_SHORT, 1, &value);
    }
    if (status == 0 && colour.numberOfInks != 0) {
        auto value = uint16_t(colour.numberOfInks);
        status = AddColourTag(tags, tiff::TagNumberOfInks, TAGTYPE_SHORT, 1, &value);
    }
    if (status == 0 && !colour.inkNames.empty())
        status = AddColourTag(tags, tiff::TagInkNames, TAGTYPE_ASCII, int32_t(colour.inkNames.size()), colour.inkNames.data());
    if (status == 0 && !profile.empty()) {
        // Tested before the size is narrowed to int32_t; ink tags may already have been added by
        // then.
        if (profile.size() > size_t(TAGLIB_MAX_VALUES)) return TAGERR_RANGE;
        status = AddColourTag(tags, tiff::TagInterColorProfile, TAGTYPE_UNDEFINED, int32_t(profile.size()), profile.data());
    }
    return status;
}

} // namespace zorare
