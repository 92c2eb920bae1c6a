// The page tree through the object layer: nested /Pages nodes walked in
// order from the catalog (cycles and overdeep trees refused), the page
// objects stored in the page table, and what each page inherits carried
// down the walk, so that a page's open looks at no ancestor again.

#include <algorithm>
#include <unordered_set>

#include "../base/reason.h"
#include "objectio.h"
#include "producer.h"

namespace zorare {

namespace {

// The attributes a page inherits, in the order of InheritedAttributes' fields.
struct Inherited {
    std::string_view key;
    Value InheritedAttributes::*node;
    Value PageAttributes::*page;
};
constexpr Inherited InheritedKeys[] = {
    {"MediaBox", &InheritedAttributes::mediaBox, &PageAttributes::mediaBox},
    {"CropBox", &InheritedAttributes::cropBox, &PageAttributes::cropBox},
    {"Resources", &InheritedAttributes::resources, &PageAttributes::resources},
    {"Rotate", &InheritedAttributes::rotate, &PageAttributes::rotate},
};

} // namespace

int32_t StorePage(PdfHandle *handle, int32_t objectNumber, int64_t inherits) {
    if (handle->pageCount >= MaxPages) {
        SetReason(handle, "more pages than the limit of %lld", (long long)MaxPages);
        return ERR_BAD_FORMAT;
    }
    int32_t index = handle->pageCount + 1;
    if (TagSetValues(handle->pageObjects, index, TAGTYPE_LONG, 1, &objectNumber) != 0) return ERR_NO_MEMORY;
    handle->pageCount = index;
    Document *doc = DocumentOf(handle);
    if (doc && inherits >= 0 && doc->pageInherits.size() == size_t(index)) doc->pageInherits.push_back(uint32_t(inherits));
    return 0;
}

namespace {

bool IsType(const Value &dict, std::string_view type) {
    const Value *t = dict.Get("Type");
    return t && t->IsName(type);
}

// A node of the tree (or a page): /Type /Pages, or a dictionary with /Kids
// and no /Type /Page (some writers leave /Type out).
bool IsNode(const Value &dict) { return IsType(dict, "Pages") || (!IsType(dict, "Page") && dict.Get("Kids")); }

struct Frame {
    Value kids;
    size_t next = 0;
    uint32_t inherits = 0; // what the node's kids inherit: an entry of the document's record
};

int32_t PushNode(PdfHandle *handle, std::vector<Frame> &stack, const Value &node, int32_t number) {
    if (int(stack.size()) >= MaxPageTreeDepth) {
        SetReason(handle, "the page tree is deeper than the limit of %d levels", MaxPageTreeDepth);
        return ERR_BAD_FORMAT;
    }
    Frame frame;
    int32_t status = ResolveKey(handle, node, "Kids", frame.kids);
    if (status != 0) return status;
    if (!frame.kids.IsArray()) {
        SetReason(handle, "page tree node %d has no /Kids array", number);
        return ERR_BAD_FORMAT;
    }
    // The node's own attributes over what it inherits; a new record entry
    // only where it gives some.
    Document *doc = DocumentOf(handle);
    frame.inherits = stack.empty() ? 0 : stack.back().inherits;
    InheritedAttributes given = doc->inherited[frame.inherits];
    bool gives = false;
    for (size_t k = 0; k < std::size(InheritedKeys); ++k) {
        if (const Value *v = node.Get(InheritedKeys[k].key)) {
            given.*InheritedKeys[k].node = *v;
            given.present |= uint8_t(1u << k);
            gives = true;
        }
    }
    if (gives) {
        frame.inherits = uint32_t(doc->inherited.size());
        doc->inherited.push_back(std::move(given));
    }
    stack.push_back(std::move(frame));
    return 0;
}

// Walks the tree below node (object number) in order.
int32_t Walk(PdfHandle *handle, const Value &root, int32_t rootNumber) {
    Document *doc = DocumentOf(handle);
    doc->inherited.assign(1, InheritedAttributes{});
    doc->pageInherits.assign(size_t(handle->pageCount) + 1, 0);
    std::unordered_set<int32_t> nodes{rootNumber};
    std::vector<Frame> stack;
    int32_t status = PushNode(handle, stack, root, rootNumber);
    if (status != 0) return status;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.kids.Size()) {
            stack.pop_back();
            continue;
        }
        const Value &kid = frame.kids[frame.next++];
        uint32_t inherits = frame.inherits;
        // Kids that name no object (no reference, or one to an object the
        // document lacks) are passed over, as qpdf and poppler pass them.
        XrefEntry entry;
        if (!kid.IsRef() || !FindEntry(handle, kid.ref.number, entry)) continue;
        int32_t number = kid.ref.number;
        PdfObject object;
        if (LoadObject(handle, number, object) != 0 || !object.value.IsDict()) {
            // Unreadable: it stays in the list as a page, whose open then
            // refuses with the reason, while the other pages read.
            ResetReason(handle);
            if ((status = StorePage(handle, number, inherits)) != 0) return status;
            continue;
        }
        if (IsNode(object.value)) {
            if (!nodes.insert(number).second) {
                SetReason(handle, "the page tree holds a cycle (node %d lies below itself)", number);
                return ERR_BAD_FORMAT;
            }
            if ((status = PushNode(handle, stack, object.value, number)) != 0) return status;
        } else if ((status = StorePage(handle, number, inherits)) != 0) {
            return status;
        }
    }
    return 0;
}

// The first object of type in object number order (for a document whose
// catalog is lost); 0 when none.
int32_t FindTypedObject(PdfHandle *handle, std::string_view type, PdfObject &object) {
    Document *doc = DocumentOf(handle);
    for (int32_t n = 1; doc && n < doc->size; ++n) {
        XrefEntry entry;
        if (!FindEntry(handle, n, entry)) continue;
        if (LoadObject(handle, n, object) != 0) {
            ResetReason(handle);
            continue;
        }
        if (IsType(object.value, type) && (type != "Pages" || !object.value.Get("Parent"))) return n;
    }
    return 0;
}

} // namespace

bool RectOf(const Value &value, double rect[4]) {
    if (!value.IsArray() || value.Size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (!value[i].IsNumber()) return false;
        rect[i] = value[i].Number();
    }
    return true;
}

int32_t MediaWidth(const Value &box) {
    double rect[4];
    return RectOf(box, rect) && rect[2] > 0 ? int32_t(std::min(rect[2], 2147483647.0)) : 0;
}

int32_t PageTreeWalk(PdfHandle *handle) {
    handle->pageCount = 0;
    TagSetCount(handle->pageObjects, 0);
    TagSetCount(handle->pageObjects, 1);
    handle->defaultMediaWidth = 0;
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    doc->inherited.clear();
    doc->pageInherits.clear();

    Value catalog, pages;
    int32_t status = ResolveKey(handle, doc->trailer, "Root", catalog);
    if (status != 0) return status;
    const Value *pagesRef = catalog.IsDict() ? catalog.Get("Pages") : nullptr;
    int32_t rootNumber = pagesRef && pagesRef->IsRef() ? pagesRef->ref.number : 0;
    PdfObject root;
    if (rootNumber > 0 && (status = LoadObject(handle, rootNumber, root)) != 0) {
        // A root nested too deep to read is looked for by type, as below; a
        // malformed one is refused.
        if (!root.overLimit) return status;
        ResetReason(handle);
        rootNumber = 0;
    }
    if (rootNumber == 0 && (doc->flags & DocRepaired) && !catalog.IsDict()) {
        // Rebuilt from a scan and without a catalog: most likely a document
        // whose writing stopped before its end, whose pages may be cut short.
        SetReason(handle, "the document has no catalog and no usable cross-reference data (it may be unfinished)");
        return ERR_BAD_FORMAT;
    }
    if (rootNumber == 0) {
        // No catalog or no /Pages in it: the page tree's root found by its type,
        // or else a lone page, as the driver has always read such documents.
        rootNumber = FindTypedObject(handle, "Pages", root);
        if (rootNumber == 0) {
            int32_t page = FindTypedObject(handle, "Page", root);
            if (page == 0) {
                SetReason(handle, "the document has no page tree and no page");
                return ERR_BAD_FORMAT;
            }
            status = StorePage(handle, page);
            if (status == 0) TagSetCount(handle->pageObjects, handle->pageCount + 1);
            return status;
        }
    }
    if (!root.value.IsDict()) {
        SetReason(handle, "the page tree's root (object %d) is no dictionary", rootNumber);
        return ERR_BAD_FORMAT;
    }
    Value media;
    if (ResolveKey(handle, root.value, "MediaBox", media) == 0) handle->defaultMediaWidth = MediaWidth(media);
    if (IsNode(root.value)) {
        status = Walk(handle, root.value, rootNumber);
    } else {
        status = StorePage(handle, rootNumber); // a catalog whose /Pages is the page itself
    }
    if (status != 0) return status;
    if (handle->pageCount == 0) {
        SetReason(handle, "the page tree holds no pages");
        return ERR_BAD_FORMAT;
    }
    TagSetCount(handle->pageObjects, handle->pageCount + 1);
    return 0;
}

bool ProducedByDriver(PdfHandle *handle) {
    Document *doc = DocumentOf(handle);
    if (!doc) return false;
    Value info, producer;
    if (ResolveKey(handle, doc->trailer, "Info", info) != 0 || !info.IsDict() ||
        ResolveKey(handle, info, "Producer", producer) != 0) {
        ResetReason(handle);
        return false;
    }
    return NamesDriver(producer);
}

int32_t PageAttributesOf(PdfHandle *handle, int32_t pageNumber, PageAttributes &out) {
    out = PageAttributes{};
    if (pageNumber < 1 || pageNumber > handle->pageCount) return ERR_NO_PAGE;
    int32_t number = 0;
    if (TagGetValues(handle->pageObjects, pageNumber, TAGTYPE_LONG, 1, &number) != 0) return ERR_BAD_FORMAT;
    PdfObject page;
    int32_t status = LoadObject(handle, number, page);
    if (status != 0) return status;
    if (!page.value.IsDict()) {
        SetReason(handle, "page object %d is no dictionary", number);
        return ERR_BAD_FORMAT;
    }
    out.object = number;
    out.dict = page.value;
    Document *doc = DocumentOf(handle);
    if (doc && size_t(pageNumber) < doc->pageInherits.size()) {
        // What the walk carried down to the page, under the page's own keys.
        const InheritedAttributes &inherited = doc->inherited[doc->pageInherits[size_t(pageNumber)]];
        for (size_t k = 0; k < std::size(InheritedKeys); ++k) {
            const Inherited &key = InheritedKeys[k];
            const Value *v = page.value.Get(key.key);
            if (!v && (inherited.present >> k & 1)) v = &(inherited.*key.node);
            if (v && (status = Resolve(handle, *v, out.*key.page)) != 0) return status;
        }
        return 0;
    }
    // A page the walk did not reach (a lone page, a root that is a page):
    // the page, then its ancestors through /Parent, nearest first.
    std::vector<Value> chain{page.value};
    std::unordered_set<int32_t> seen{number};
    while (int(chain.size()) <= MaxPageTreeDepth) {
        const Value *parent = chain.back().Get("Parent");
        if (!parent || !parent->IsRef() || !seen.insert(parent->ref.number).second) break;
        PdfObject node;
        if (LoadObject(handle, parent->ref.number, node) != 0 || !node.value.IsDict()) {
            ResetReason(handle); // an unreadable ancestor gives nothing to inherit
            break;
        }
        chain.push_back(std::move(node.value));
    }
    for (const Inherited &k : InheritedKeys) {
        for (const Value &dict : chain) {
            const Value *v = dict.Get(k.key);
            if (!v) continue;
            if ((status = Resolve(handle, *v, out.*k.page)) != 0) return status;
            break;
        }
    }
    return 0;
}

} // namespace zorare
