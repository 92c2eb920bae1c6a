// The host's tag library stand-in: tags with typed value arrays, and tag
// lists that own them. The rules drivers rely on are listed in zidezezn.h.

#include "zidezezn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Keeps typed value arrays in tags and hands them out through C functions that return 0 or an
// error code, or a null pointer where a tag is returned. Values enter through LoadValue, are
// converted by Fit to what the tag holds, and leave through Fit and StoreValue in the type the
// caller asks for; bytes are copied straight through. Both directions convert the whole batch
// before writing, so a value that does not fit changes nothing. A tag belongs to its creator until
// a list takes it, and then lives until that list is destroyed.
extern "C" ZIDEZEZN_API const char ZidezeznFileVersion[] = "1.110";

// A numeric value is kept as a rational; SHORT and LONG values have den 1.
struct Rational {
    // For RATIONAL tags the pair is kept as given, neither reduced nor checked, so den may be 0
    // there.
    uint32_t num;
    uint32_t den;
};

namespace {
// ASCII, BYTE and UNDEFINED values are bytes, kept as text.
bool ByteType(int32_t type) { return type == TAGTYPE_ASCII || type == TAGTYPE_BYTE || type == TAGTYPE_UNDEFINED; }
} // namespace

// The type decides which of the two containers is in use; the other stays empty. The listed flag
// marks a tag owned by a list, which TagDestroy and TagListAdd both refuse.
struct Tag {
    int32_t id = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    std::vector<Rational> numbers; // SHORT, LONG, RATIONAL
    std::string text;              // ASCII, BYTE, UNDEFINED
    bool listed = false;

    // The cast loses nothing, since TagSetCount and TagSetValues keep sizes within
    // TAGLIB_MAX_VALUES.
    int32_t count() const { return static_cast<int32_t>(ByteType(type) ? text.size() : numbers.size()); }
};

// The list holds pointers, so a Tag pointer given to a caller stays valid while the vector grows.
struct TagList {
    std::vector<std::unique_ptr<Tag>> tags;
};

namespace {

bool KnownType(int32_t type) {
    return ByteType(type) || type == TAGTYPE_SHORT || type == TAGTYPE_LONG || type == TAGTYPE_RATIONAL;
}

// Whether values of type `from` can be stored in or read as `to`: bytes as
// bytes, numbers as numbers.
bool Convertible(int32_t from, int32_t to) { return ByteType(from) == ByteType(to); }

// Checks index and count against a limit; on success `end` is index + count.
bool RangeOk(int32_t index, int32_t count, int64_t limit, int64_t *end) {
    if (index < 0 || count < 0) return false;
    *end = int64_t{index} + count;
    return *end <= limit;
}

// Reads one external value of `type` into a rational.
Rational LoadValue(int32_t type, const void *values, int32_t i) {
    switch (type) {
    case TAGTYPE_SHORT: {
        uint16_t v;
        std::memcpy(&v, static_cast<const unsigned char *>(values) + 2 * size_t(i), 2);
        return {v, 1};
    }
    case TAGTYPE_LONG: {
        uint32_t v;
        std::memcpy(&v, static_cast<const unsigned char *>(values) + 4 * size_t(i), 4);
        return {v, 1};
    }
    default: {
        uint32_t v[2];
        std::memcpy(v, static_cast<const unsigned char *>(values) + 8 * size_t(i), 8);
        return {v[0], v[1]};
    }
    }
}

// Converts a rational to what a tag of `type` holds; false when it does not fit.
bool Fit(int32_t type, Rational r, Rational *out) {
    if (type == TAGTYPE_RATIONAL) {
        *out = r;
        return true;
    }
    if (r.den == 0) return false;
    // Division drops the fraction, so 7/2 is read as 3. The zero denominator has to be turned away
    // before this point.
    uint32_t v = r.den == 1 ? r.num : r.num / r.den;
    // A SHORT is refused rather than cut: 70000 fails instead of turning into 4464.
    if (type == TAGTYPE_SHORT && v > 0xFFFF) return false;
    *out = {v, 1};
    return true;
}

// Expects a value that Fit has already passed for the same type; the narrowing to 16 bits relies
// on that check.
void StoreValue(int32_t type, Rational r, void *out, int32_t i) {
    auto *bytes = static_cast<unsigned char *>(out);
    switch (type) {
    case TAGTYPE_SHORT: {
        uint16_t v = static_cast<uint16_t>(r.num);
        std::memcpy(bytes + 2 * size_t(i), &v, 2);
        break;
    }
    case TAGTYPE_LONG:
        std::memcpy(bytes + 4 * size_t(i), &r.num, 4);
        break;
    default: {
        uint32_t v[2] = {r.num, r.den};
        std::memcpy(bytes + 8 * size_t(i), v, 8);
        break;
    }
    }
}

// Turns exceptions from the containers into error codes, so that none leaves through the C
// interface.
template <typename F> int32_t Guard(F &&f) {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return TAGERR_NO_MEMORY;
    } catch (...) {
        return TAGERR_PARAMETER;
    }
}

} // namespace

extern "C" {

ZIDEZEZN_API Tag *TagCreate(int32_t id, int32_t type, int32_t count) {
    if (!KnownType(type) || count < 0 || count > TAGLIB_MAX_VALUES) return nullptr;
    Tag *tag = new (std::nothrow) Tag;
    if (!tag) return nullptr;
    tag->id = id;
    tag->type = type;
    // The type must be set before this call, because TagSetCount picks the container by it. New
    // values start as zero bytes or as 0/1.
    if (TagSetCount(tag, count) != 0) {
        delete tag;
        return nullptr;
    }
    return tag;
}

ZIDEZEZN_API int32_t TagDestroy(Tag *tag) {
    if (!tag) return TAGERR_MISSING;
    // The list still holds this pointer and will delete the tag itself, so deleting it here would
    // free it twice.
    if (tag->listed) return TAGERR_PARAMETER;
    delete tag;
    return 0;
}

ZIDEZEZN_API int32_t TagGetFlags(Tag *tag, uint32_t *flagsOut) {
    if (!tag) return TAGERR_MISSING;
    if (!flagsOut) return TAGERR_PARAMETER;
    *flagsOut = tag->flags;
    return 0;
}

ZIDEZEZN_API int32_t TagSetFlags(Tag *tag, uint32_t flags) {
    if (!tag) return TAGERR_MISSING;
    tag->flags = flags;
    return 0;
}

ZIDEZEZN_API int32_t TagGetId(Tag *tag, int32_t *idOut) {
    if (!tag) return TAGERR_MISSING;
    if (!idOut) return TAGERR_PARAMETER;
    *idOut = tag->id;
    return 0;
}

ZIDEZEZN_API int32_t TagGetType(Tag *tag, int32_t *typeOut) {
    if (!tag) return TAGERR_MISSING;
    if (!typeOut) return TAGERR_PARAMETER;
    *typeOut = tag->type;
    return 0;
}

ZIDEZEZN_API int32_t TagGetCount(Tag *tag, int32_t *countOut) {
    if (!tag) return TAGERR_MISSING;
    if (!countOut) return TAGERR_PARAMETER;
    *countOut = tag->count();
    return 0;
}

ZIDEZEZN_API int32_t TagGetValues(Tag *tag, int32_t index, int32_t type, int32_t count, void *out) {
    if (!tag) return TAGERR_MISSING;
    if (!KnownType(type) || !Convertible(tag->type, type)) return TAGERR_TYPE;
    int64_t end;
    // The range must lie wholly within the existing values; nothing is cut short. Index equal to
    // the count passes only with count 0, which then succeeds even with a null out.
    if (!RangeOk(index, count, tag->count(), &end)) return TAGERR_RANGE;
    if (count == 0) return 0;
    if (!out) return TAGERR_PARAMETER;
    if (ByteType(type)) {
        std::memcpy(out, tag->text.data() + index, size_t(count));
        return 0;
    }
    // Convert everything first, so that a failure copies nothing.
    std::vector<Rational> converted;
    return Guard([&] {
        converted.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            if (!Fit(type, tag->numbers[size_t(index + i)], &converted[size_t(i)])) return TAGERR_VALUE;
        for (int32_t i = 0; i < count; ++i) StoreValue(type, converted[size_t(i)], out, i);
        return 0;
    });
}

ZIDEZEZN_API int32_t TagGetValue(Tag *tag, int32_t *valueOut) {
    // Cleared first, so the caller finds 0 after every failure.
    if (valueOut) *valueOut = 0;
    if (!tag) return TAGERR_MISSING;
    if (!valueOut) return TAGERR_PARAMETER;
    if (ByteType(tag->type)) return TAGERR_TYPE;
    if (tag->numbers.empty()) return TAGERR_RANGE;
    Rational r;
    if (!Fit(TAGTYPE_LONG, tag->numbers[0], &r)) return TAGERR_VALUE;
    *valueOut = static_cast<int32_t>(r.num);
    return 0;
}

// Shrinking drops values from the end; growing keeps the old ones and adds zeros.
ZIDEZEZN_API int32_t TagSetCount(Tag *tag, int32_t count) {
    if (!tag) return TAGERR_MISSING;
    if (count < 0 || count > TAGLIB_MAX_VALUES) return TAGERR_RANGE;
    return Guard([&] {
        if (ByteType(tag->type))
            tag->text.resize(size_t(count), '\0');
        else
            tag->numbers.resize(size_t(count), Rational{0, 1});
        return 0;
    });
}

ZIDEZEZN_API int32_t TagSetValues(Tag *tag, int32_t index, int32_t type, int32_t count, const void *values) {
    if (!tag) return TAGERR_MISSING;
    if (!KnownType(type) || !Convertible(tag->type, type)) return TAGERR_TYPE;
    int64_t end;
    // The limit is the library's maximum, not the present count, because writing past the end
    // extends the tag. A gap is filled with zeros: index 5 on a tag of 2 values sets 2 to 4 to
    // zero.
    if (!RangeOk(index, count, TAGLIB_MAX_VALUES, &end)) return TAGERR_RANGE;
    if (count > 0 && !values) return TAGERR_PARAMETER;
    return Guard([&] {
        if (ByteType(type)) {
            if (int64_t(tag->text.size()) < end) tag->text.resize(size_t(end), '\0');
            if (count > 0) std::memcpy(tag->text.data() + index, values, size_t(count));
            return 0;
        }
        // All values are converted before any is stored; a few (the common
        // case: one) need no allocation.
        std::array<Rational, 16> few;
        std::vector<Rational> many;
        // Up to 16 values stay in the array on the stack; from 17 on the vector is used.
        if (size_t(count) > few.size()) many.resize(static_cast<size_t>(count));
        Rational *converted = many.empty() ? few.data() : many.data();
        for (int32_t i = 0; i < count; ++i)
            if (!Fit(tag->type, LoadValue(type, values, i), &converted[size_t(i)])) return TAGERR_VALUE;
        // Grows only, so a write inside the present values leaves those behind it in place.
        if (int64_t(tag->numbers.size()) < end) {
            // Geometric growth keeps appending one value at a time linear.
            if (tag->numbers.capacity() < size_t(end))
                tag->numbers.reserve(std::max<size_t>(size_t(end), tag->numbers.capacity() * 2));
            tag->numbers.resize(size_t(end), Rational{0, 1});
        }
        std::copy(converted, converted + count, tag->numbers.begin() + index);
        return 0;
    });
}

ZIDEZEZN_API int32_t TagSetValue(Tag *tag, int32_t value) {
    if (!tag) return TAGERR_MISSING;
    if (ByteType(tag->type)) return TAGERR_TYPE;
    // The bits pass as an unsigned LONG: -1 is stored in a LONG tag as 4294967295, and TagGetValue
    // returns it as -1, while a SHORT tag refuses it. Only the first value is replaced.
    return TagSetValues(tag, 0, TAGTYPE_LONG, 1, &value);
}

ZIDEZEZN_API int32_t TagListCreate(TagList **listOut) {
    if (!listOut) return TAGERR_PARAMETER;
    TagList *list = new (std::nothrow) TagList;
    if (!list) return TAGERR_NO_MEMORY;
    *listOut = list;
    return 0;
}

ZIDEZEZN_API int32_t TagListDestroy(TagList *list) {
    if (!list) return TAGERR_MISSING;
    delete list;
    return 0;
}

// Searches in the order of adding. TagListAdd accepts repeated ids, so the first one added is
// found. The tag remains the list's.
ZIDEZEZN_API Tag *TagListFind(TagList *list, int32_t id) {
    if (!list) return nullptr;
    for (auto &tag : list->tags)
        if (tag->id == id) return tag.get();
    return nullptr;
}

ZIDEZEZN_API int32_t TagListAdd(TagList *list, Tag *tag) {
    if (!tag) return TAGERR_MISSING;
    if (tag->listed) return TAGERR_PARAMETER; // already owned by a list: leave it there
    // Ownership passes here, before the list is checked: with a null list or failed memory the tag
    // is deleted, and the caller must not use it again.
    std::unique_ptr<Tag> owned(tag);
    if (!list) return TAGERR_MISSING;
    return Guard([&] {
        // A page's list holds a dozen tags: room for them at once.
        if (list->tags.empty()) list->tags.reserve(16);
        list->tags.push_back(std::move(owned));
        // Set only once the list holds the tag; the raw pointer still points to it after the move.
        tag->listed = true;
        return 0;
    });
}

ZIDEZEZN_API int32_t TagListCount(TagList *list, int32_t *countOut) {
    if (!list) return TAGERR_MISSING;
    if (!countOut) return TAGERR_PARAMETER;
    *countOut = static_cast<int32_t>(list->tags.size());
    return 0;
}

ZIDEZEZN_API Tag *TagListGet(TagList *list, int32_t index) {
    if (!list || index < 0 || size_t(index) >= list->tags.size()) return nullptr;
    return list->tags[size_t(index)].get();
}

} // extern "C"
