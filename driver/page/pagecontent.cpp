// Content-stream geometry: the images a page draws and the matrix each is
// drawn with, through q/Q, cm, Do (images and Form XObjects) and inline
// images, and whether the page also shows text or paints paths. Each
// resource dictionary's /XObject is resolved once, each XObject looked at
// once; a form's decoded content lives as long as its walk.

#include "pagecontent.h"

#include <algorithm>
#include <unordered_map>

#include "../pdf/filters.h"
#include "pagelimits.h"

namespace zorare {

namespace {

// The operators the walk acts on.
enum class Operator { Other, Save, Restore, Matrix, Draw, Inline, Text, Paint };

// Text: Tj TJ ' "; painting a path or a shading: f F f* B B* b b* S s sh.
// Chosen by length and bytes, as every token of a page's content passes.
Operator OperatorOf(std::string_view op) {
    if (op.size() == 1) {
        switch (op[0]) {
        case 'q': return Operator::Save;
        case 'Q': return Operator::Restore;
        case '\'':
        case '"': return Operator::Text;
        case 'f': case 'F': case 'B': case 'b': case 'S': case 's': return Operator::Paint;
        default: return Operator::Other;
        }
    }
    if (op.size() != 2) return Operator::Other;
    switch (op[0]) {
    case 'c': return op[1] == 'm' ? Operator::Matrix : Operator::Other;
    case 'D': return op[1] == 'o' ? Operator::Draw : Operator::Other;
    case 'B': return op[1] == 'I' ? Operator::Inline : op[1] == '*' ? Operator::Paint : Operator::Other;
    case 'T': return op[1] == 'j' || op[1] == 'J' ? Operator::Text : Operator::Other;
    case 'f': case 'b': return op[1] == '*' ? Operator::Paint : Operator::Other;
    case 's': return op[1] == 'h' ? Operator::Paint : Operator::Other;
    default: return Operator::Other;
    }
}

// A side of an image as the dictionary gives it, kept within 0 to
// MaxImageSide so that areas compare without overflow (the description
// refuses an image outside, naming the value it reads again).
int64_t Side(int64_t v) { return std::clamp<int64_t>(v, 0, MaxImageSide); }
int64_t Area(const DrawnImage &image) { return image.width * image.height; }

// Samples per pixel of an inline image's colour space, as far as the data
// length goes (an Indexed array or a named space from the resources is one
// sample unless it says otherwise); 0 when not known.
int64_t InlineComponents(PdfHandle *handle, const Value &dict, const Value &resources) {
    const Value *mask = dict.Get("IM");
    if (!mask) mask = dict.Get("ImageMask");
    if (mask && mask->kind == ValueKind::Boolean && mask->boolean) return 1;
    const Value *cs = dict.Get("CS");
    if (!cs) cs = dict.Get("ColorSpace");
    if (!cs) return 1;
    Value space = *cs;
    if (space.IsName()) {
        std::string_view n = space.Text();
        if (n == "G" || n == "DeviceGray" || n == "CalGray" || n == "I" || n == "Indexed") return 1;
        if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB") return 3;
        if (n == "CMYK" || n == "DeviceCMYK") return 4;
        // A name of the resources' /ColorSpace dictionary.
        Value spaces, named;
        if (ResolveKey(handle, resources, "ColorSpace", spaces) != 0 || ResolveKey(handle, spaces, n, named) != 0)
            return 0;
        space = named;
    }
    if (space.IsArray() && space.Size() > 0 && space[0].IsName()) {
        std::string_view family = space[0].Text();
        if (family == "Indexed" || family == "I" || family == "CalGray" || family == "Separation") return 1;
        if (family == "CalRGB" || family == "Lab") return 3;
        if (family == "ICCBased" && space.Size() > 1) {
            Value profile;
            int64_t n = 0;
            if (Resolve(handle, space[1], profile) == 0 && ResolveInt(handle, profile, "N", n) && n >= 1 &&
                n <= MaxColourComponents)
                return n;
        }
    }
    return 0; // not known: the end is searched for
}

int64_t IntOf(const Value &dict, std::string_view shortKey, std::string_view longKey) {
    const Value *v = dict.Get(shortKey);
    if (!v) v = dict.Get(longKey);
    return v && v->IsInt() ? v->integer : 0;
}

bool HasFilter(const Value &dict) { return dict.Get("F") || dict.Get("Filter"); }

// "EI" as a token of its own at or after from: white space before it, white
// space, a delimiter or the end after it.
size_t FindEndOfInline(std::string_view bytes, size_t from) {
    for (size_t at = from; at + 2 <= bytes.size(); ++at) {
        if (bytes[at] != 'E' || bytes[at + 1] != 'I') continue;
        if (at > 0 && !IsPdfSpace(uint8_t(bytes[at - 1]))) continue;
        if (at + 2 < bytes.size() && IsRegular(uint8_t(bytes[at + 2]))) continue;
        return at;
    }
    return std::string_view::npos;
}

// The object a value names, references followed through objects that are
// themselves references (a /Contents of "5 0 R" whose object 5 is "6 0 R").
int32_t LoadNamed(PdfHandle *handle, const Value &value, PdfObject &object) {
    Ref ref = value.ref;
    for (int hop = 0; hop < MaxResolveHops; ++hop) {
        int32_t status = LoadObject(handle, ref.number, object);
        if (status != 0 || !object.value.IsRef()) return status;
        ref = object.value.ref;
    }
    SetReason(handle, "object %d: references lead round in a circle", value.ref.number);
    return ERR_BAD_FORMAT;
}

// What one XObject is, looked at once per page.
struct XObjectSeen {
    bool image = false, form = false;
    PdfObject object;
    int64_t width = 0, height = 0;
};

struct Walker {
    Walker(PdfHandle *h, PageContent &o) : handle(h), out(o) {}
    PdfHandle *handle;
    PageContent &out;
    bool keepInline = false;   // every inline image in a form keeps its data
    bool inAnnotation = false; // walking an annotation's appearance
    int formsWalked = 0;
    size_t decoded = 0;       // content bytes decoded for the page so far
    size_t best = SIZE_MAX;   // the largest image kept so far (first of the largest)
    // Each resource dictionary (held, so that its node is not reused) with
    // its /XObject resolved; each XObject by number.
    std::unordered_map<const void *, std::pair<Value, Value>> xobjectsOf;
    std::unordered_map<int32_t, XObjectSeen> seen;

    void Drew(DrawnImage &&image) {
        ++out.imagesDrawn;
        if (out.images.size() >= MaxDrawnImages) return;
        image.inAnnotation = inAnnotation;
        out.images.push_back(std::move(image));
        if (best != SIZE_MAX && Area(out.images.back()) <= Area(out.images[best])) return;
        if (best != SIZE_MAX && out.images[best].copied && !keepInline) {
            // Superseded: the copy of its data goes.
            DrawnImage &old = out.images[best];
            std::string().swap(out.buffers[size_t(old.buffer)]);
            old.buffer = -1;
            old.copied = false;
        }
        best = out.images.size() - 1;
    }

    // A form's walk has ended: its content goes; the largest image's data,
    // when drawn inline in it, are copied out first.
    void EndForm(int buffer, size_t firstImage) {
        for (size_t i = firstImage; i < out.images.size(); ++i) {
            DrawnImage &image = out.images[i];
            if (!image.isInline || image.buffer != buffer) continue;
            if (i == best || keepInline) {
                out.buffers.push_back(out.buffers[size_t(buffer)].substr(image.dataAt, image.dataEnd - image.dataAt));
                image.buffer = int(out.buffers.size() - 1);
                image.dataEnd -= image.dataAt;
                image.dataAt = 0;
                image.copied = true;
            } else {
                image.buffer = -1; // never delivered: a larger image was drawn
            }
        }
        std::string().swap(out.buffers[size_t(buffer)]);
    }

    // An inline image: its keys up to ID, its data up to EI. The tokenizer
    // stands after "BI"; it is left after "EI".
    bool InlineImage(Tokenizer &tokens, int buffer, const Value &resources, const Matrix &ctm, bool inForm) {
        DrawnImage image;
        image.isInline = true;
        image.dict = Value::MakeDict();
        for (;;) {
            Token key = tokens.Next();
            if (key.IsKeyword("ID")) break;
            if (!key.Is(TokenKind::Name)) return false;
            Value value;
            const char *reason = "";
            if (ParseValue(tokens, value, &reason) != ParseResult::Ok) return false;
            if (image.dict.Size() >= MaxContainerEntries) return false;
            image.dict.Add(key.text, std::move(value));
        }
        std::string_view bytes = tokens.Bytes();
        size_t data = tokens.Position();
        if (data < bytes.size() && IsPdfSpace(uint8_t(bytes[data]))) ++data; // one white-space byte after ID
        int64_t width = IntOf(image.dict, "W", "Width");
        int64_t height = IntOf(image.dict, "H", "Height");
        int64_t bits = IntOf(image.dict, "BPC", "BitsPerComponent");
        const Value *mask = image.dict.Get("IM");
        if (!mask) mask = image.dict.Get("ImageMask");
        if (mask && mask->kind == ValueKind::Boolean && mask->boolean) bits = 1;
        size_t end = std::string_view::npos;
        int64_t components = InlineComponents(handle, image.dict, resources);
        if (!HasFilter(image.dict) && components > 0 && width > 0 && height > 0 && bits > 0 &&
            width <= MaxInlineSide && height <= MaxInlineSide && bits <= MaxInlineBits) {
            // Unfiltered data have a known length; EI must follow it.
            int64_t rowBytes = (width * components * bits + 7) / 8;
            int64_t length = rowBytes * height;
            if (length <= int64_t(bytes.size() - data)) {
                size_t after = data + size_t(length), at = after;
                while (at < bytes.size() && IsPdfSpace(uint8_t(bytes[at]))) ++at;
                if (at + 2 <= bytes.size() && bytes.compare(at, 2, "EI") == 0) {
                    image.dataEnd = after;
                    end = at;
                }
            }
        }
        if (end == std::string_view::npos) {
            end = FindEndOfInline(bytes, data);
            if (end != std::string_view::npos) {
                image.dataEnd = end > data ? end - 1 : data; // the white space before EI is not data
            } else {
                // The content ends before "EI": the data run to its end (as
                // far as their known length, when they have one), as
                // viewers take them.
                image.noEnd = true;
                image.dataEnd = bytes.size();
                if (!HasFilter(image.dict) && components > 0 && width > 0 && height > 0 && bits > 0 &&
                    width <= MaxInlineSide && height <= MaxInlineSide && bits <= MaxInlineBits) {
                    int64_t length = (width * components * bits + 7) / 8 * height;
                    if (length < int64_t(bytes.size() - data)) image.dataEnd = data + size_t(length);
                }
                end = bytes.size();
            }
        }
        image.width = Side(width);
        image.height = Side(height);
        image.dataAt = data;
        image.buffer = buffer;
        image.placement = ctm;
        image.resources = resources;
        image.inForm = inForm;
        tokens.Seek(std::min(end + 2, bytes.size()));
        Drew(std::move(image));
        return true;
    }

    // The XObject dictionary of a resource dictionary, resolved once.
    const Value &XObjects(const Value &resources) {
        auto [it, added] = xobjectsOf.try_emplace(resources.Identity());
        if (added) {
            it->second.first = resources;
            if (ResolveKey(handle, resources, "XObject", it->second.second) != 0) {
                ResetReason(handle);
                it->second.second = Value{};
            }
        }
        return it->second.second;
    }

    // An XObject by number, looked at the first time it is drawn.
    const XObjectSeen &Look(int32_t number) {
        auto [it, added] = seen.try_emplace(number);
        XObjectSeen &x = it->second;
        if (!added) return x;
        if (LoadObject(handle, number, x.object) != 0 || !x.object.isStream) {
            if (out.unread.empty() && PendingReason(handle)[0]) out.unread = PendingReason(handle);
            ResetReason(handle);
            return x;
        }
        Value subtype;
        ResolveKey(handle, x.object.value, "Subtype", subtype);
        x.image = subtype.IsName("Image");
        x.form = subtype.IsName("Form");
        if (x.image) {
            ResolveInt(handle, x.object.value, "Width", x.width);
            ResolveInt(handle, x.object.value, "Height", x.height);
        }
        return x;
    }

    // Do: an image is listed, a form walked.
    int32_t Draw(std::string_view name, const Value &resources, const Matrix &ctm, int depth) {
        const Value &xobjects = XObjects(resources);
        if (!xobjects.IsDict()) return 0;
        const Value *entry = xobjects.Get(name);
        if (!entry || !entry->IsRef()) return 0; // nothing drawn, as viewers do
        const XObjectSeen &x = Look(entry->ref.number);
        if (x.image) {
            DrawnImage image;
            image.object = x.object.number;
            image.width = Side(x.width);
            image.height = Side(x.height);
            image.dict = x.object.value;
            image.resources = resources;
            image.placement = ctm;
            image.inForm = depth > 0;
            Drew(std::move(image));
            return 0;
        }
        if (!x.form) return 0;
        return DrawForm(x.object, resources, ctm, depth);
    }

    // A Form XObject drawn under ctm: its /Matrix first, its content walked.
    int32_t DrawForm(PdfObject object, const Value &resources, const Matrix &ctm, int depth) {
        if (depth + 1 > MaxFormDepth || ++formsWalked > MaxFormsWalked) {
            SetReason(handle, "Form XObjects are nested or repeated beyond %d", depth + 1 > MaxFormDepth ? MaxFormDepth : MaxFormsWalked);
            return ERR_BAD_FORMAT;
        }
        Matrix form = ctm;
        Value matrix;
        if (ResolveKey(handle, object.value, "Matrix", matrix) == 0 && matrix.IsArray() && matrix.Size() == 6) {
            const Value &m = matrix;
            form = Concat({m[0].Number(), m[1].Number(), m[2].Number(), m[3].Number(), m[4].Number(), m[5].Number()}, ctm);
        }
        Value formResources;
        if (ResolveKey(handle, object.value, "Resources", formResources) != 0 || !formResources.IsDict())
            formResources = resources;
        Bytes text;
        int32_t status = DecodeStream(handle, object, MaxContentBytes, text);
        if (status != 0) return status;
        if ((status = Count(text.size())) != 0) return status;
        out.buffers.push_back(std::move(text));
        int buffer = int(out.buffers.size() - 1);
        size_t firstImage = out.images.size();
        status = Walk(buffer, formResources, form, depth + 1);
        EndForm(buffer, firstImage);
        return status;
    }

    // The normal appearances of the annotations that are shown: each a form
    // drawn so that its box, through its /Matrix, fills the annotation's
    // /Rect. An annotation that cannot be read, or that would pass a limit,
    // is passed over: the page's own content has been read.
    void Annotations(const Value &annotsIn, const Value &resources) {
        Value annots;
        if (Resolve(handle, annotsIn, annots) != 0 || !annots.IsArray()) return ResetReason(handle);
        constexpr int64_t Hidden = 2, NoView = 32;
        for (size_t i = 0; i < annots.Size() && i < MaxAnnotations; ++i) {
            Value annot, ap;
            if (Resolve(handle, annots[i], annot) != 0 || !annot.IsDict()) {
                ResetReason(handle);
                continue;
            }
            int64_t f = 0;
            if (ResolveInt(handle, annot, "F", f) && (f & (Hidden | NoView))) continue;
            if (ResolveKey(handle, annot, "AP", ap) != 0 || !ap.IsDict()) {
                ResetReason(handle);
                continue;
            }
            const Value *n = ap.Get("N");
            if (!n) continue;
            Value stream = *n;
            if (!stream.IsRef()) {
                // Appearances by state: the one /AS names.
                Value state, states;
                if (Resolve(handle, stream, states) != 0 || !states.IsDict() ||
                    ResolveKey(handle, annot, "AS", state) != 0 || !state.IsName() || !states.Get(state.Text())) {
                    ResetReason(handle);
                    continue;
                }
                stream = *states.Get(state.Text());
            }
            if (!stream.IsRef()) continue;
            const XObjectSeen &x = Look(stream.ref.number);
            double rect[4], box[4];
            Value rectValue, boxValue;
            if (!x.form || ResolveKey(handle, annot, "Rect", rectValue) != 0 || !RectOf(rectValue, rect) ||
                ResolveKey(handle, x.object.value, "BBox", boxValue) != 0 || !RectOf(boxValue, box)) {
                ResetReason(handle);
                continue;
            }
            if (formsWalked >= MaxFormsWalked) break;
            Matrix where = AppearancePlacement(x.object.value, rect, box);
            inAnnotation = true;
            if (DrawForm(x.object, resources, where, 0) != 0) ResetReason(handle);
            inAnnotation = false;
        }
    }

    // The matrix that maps an appearance's box, through its /Matrix, onto
    // the annotation's rectangle.
    Matrix AppearancePlacement(const Value &form, const double rect[4], const double box[4]) {
        Matrix m;
        Value matrix;
        if (ResolveKey(handle, form, "Matrix", matrix) == 0 && matrix.IsArray() && matrix.Size() == 6) {
            bool numbers = true;
            for (size_t k = 0; k < 6; ++k) numbers = numbers && matrix[k].IsNumber();
            if (numbers) m = {matrix[0].Number(), matrix[1].Number(), matrix[2].Number(), matrix[3].Number(),
                              matrix[4].Number(), matrix[5].Number()};
        }
        ResetReason(handle);
        double xs[4], ys[4];
        const double corners[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
        for (int k = 0; k < 4; ++k) {
            xs[k] = m.a * corners[k][0] + m.c * corners[k][1] + m.e;
            ys[k] = m.b * corners[k][0] + m.d * corners[k][1] + m.f;
        }
        double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
        double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
        double rx0 = std::min(rect[0], rect[2]), rx1 = std::max(rect[0], rect[2]);
        double ry0 = std::min(rect[1], rect[3]), ry1 = std::max(rect[1], rect[3]);
        double sx = x1 > x0 ? (rx1 - rx0) / (x1 - x0) : 1, sy = y1 > y0 ? (ry1 - ry0) / (y1 - y0) : 1;
        return {sx, 0, 0, sy, rx0 - sx * x0, ry0 - sy * y0};
    }

    // Counts decoded content against the page's budget.
    int32_t Count(size_t bytes) {
        decoded += bytes;
        if (decoded <= MaxPageContentBytes) return 0;
        SetReason(handle, "its content and the forms it draws decode to more than the limit of %zu bytes",
                  MaxPageContentBytes);
        return ERR_BAD_FORMAT;
    }

    int32_t Walk(int buffer, const Value &resources, Matrix ctm, int depth) {
        Tokenizer tokens(out.buffers[size_t(buffer)]);
        std::vector<Matrix> saved;
        std::vector<Value> operands;
        for (;;) {
            Token next = tokens.Next();
            if (next.Is(TokenKind::End) || next.Is(TokenKind::Incomplete) || next.Is(TokenKind::Error)) return 0;
            bool isOperator = next.Is(TokenKind::Keyword) && !next.IsKeyword("true") && !next.IsKeyword("false") &&
                              !next.IsKeyword("null");
            if (!isOperator) {
                Value value;
                const char *reason = "";
                if (ParseValue(tokens, std::move(next), value, &reason) != ParseResult::Ok) {
                    tokens.Next(); // a stray token (a lone "]" or ">>"): step over it
                    operands.clear();
                    continue;
                }
                if (operands.size() >= MaxOperands) operands.erase(operands.begin());
                operands.push_back(std::move(value));
                continue;
            }
            switch (OperatorOf(next.text)) {
            case Operator::Save:
                if (saved.size() < MaxSavedStates) saved.push_back(ctm);
                break;
            case Operator::Restore:
                if (!saved.empty()) {
                    ctm = saved.back();
                    saved.pop_back();
                }
                break;
            case Operator::Matrix:
                if (operands.size() >= 6) {
                    const Value *m = &operands[operands.size() - 6];
                    bool numbers = true;
                    for (int i = 0; i < 6; ++i) numbers = numbers && m[i].IsNumber();
                    if (numbers)
                        ctm = Concat({m[0].Number(), m[1].Number(), m[2].Number(), m[3].Number(), m[4].Number(),
                                      m[5].Number()},
                                     ctm);
                }
                break;
            case Operator::Draw:
                if (!operands.empty() && operands.back().IsName()) {
                    int32_t status = Draw(operands.back().Text(), resources, ctm, depth);
                    if (status != 0) return status;
                }
                break;
            case Operator::Inline:
                if (!InlineImage(tokens, buffer, resources, ctm, depth > 0)) return 0; // unreadable: stop there
                break;
            case Operator::Text:
                out.text = true;
                break;
            case Operator::Paint:
                out.drawing = true;
                break;
            case Operator::Other:
                break;
            }
            operands.clear();
        }
    }
};

// The decoded bytes of one content stream value (a reference to a stream).
int32_t ContentBytes(PdfHandle *handle, const Value &value, Bytes &out) {
    if (!value.IsRef()) return 0; // a direct value cannot be a stream: nothing drawn
    PdfObject object;
    int32_t status = LoadNamed(handle, value, object);
    if (status != 0) return status;
    if (!object.isStream) return 0;
    return DecodeStream(handle, object, MaxContentBytes, out);
}

} // namespace

const DrawnImage *Largest(const PageContent &content) {
    const DrawnImage *main = nullptr;
    for (const DrawnImage &image : content.images)
        if (!main || Area(image) > Area(*main)) main = &image;
    return main;
}

int32_t WalkPageContent(PdfHandle *handle, const Value &contents, const Value &resources, PageContent &out,
                        const WalkOptions &options) {
    out = PageContent{};
    std::string all;
    Value direct;
    if (contents.IsRef()) {
        // A reference to a stream, or to an array of streams.
        PdfObject object;
        int32_t status = LoadNamed(handle, contents, object);
        if (status != 0) return status;
        if (object.isStream) {
            status = DecodeStream(handle, object, MaxContentBytes, all);
            if (status != 0) return status;
        } else {
            direct = std::move(object.value);
        }
    } else {
        direct = contents;
    }
    if (direct.IsArray()) {
        if (direct.Size() > MaxContentStreams) {
            SetReason(handle, "its /Contents array holds more than %zu streams", MaxContentStreams);
            return ERR_BAD_FORMAT;
        }
        for (const Value &part : direct.Items()) {
            Bytes bytes;
            int32_t status = ContentBytes(handle, part, bytes);
            if (status != 0) return status;
            if (all.size() + bytes.size() + 1 > MaxContentBytes) {
                SetReason(handle, "its content streams decode to more than %zu bytes", MaxContentBytes);
                return ERR_BAD_FORMAT;
            }
            all += bytes;
            all += '\n'; // streams of an array join at token boundaries
        }
    }
    Walker walker(handle, out);
    walker.keepInline = options.keepInline;
    int32_t status = walker.Count(all.size());
    if (status != 0) return status;
    out.buffers.push_back(std::move(all));
    status = walker.Walk(0, resources, Matrix{}, 0);
    if (status == 0 && options.annots) walker.Annotations(*options.annots, resources);
    return status;
}

} // namespace zorare
