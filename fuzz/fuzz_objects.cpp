// The object layer's parts on their own: the tokenizer and the value parser
// over any bytes, and a filter chain (Flate, LZW, ASCIIHex, ASCII85,
// RunLength, with predictors) over any data.
//
// Input: byte 0 picks the part (0: tokens, 1: a value, 2 and 3: a filter
// chain), byte 1 the chain's filters (two of them, 3 bits each) or nothing,
// byte 2 its predictor (0 none, 1 TIFF, 2 to 7 PNG), byte 3 its colours and
// bits; the rest is the text or the data.
//
// Promises checked beyond the sanitizers': the tokenizer always moves on and
// ends; a decoded chain never exceeds its cap.

#include "driver/pdf/filters.h"
#include "driver/pdf/objects.h"
#include "harness.h"

using namespace zorare;

namespace {

constexpr size_t Cap = 1 << 20;
constexpr const char *Filters[] = {"FlateDecode", "LZWDecode", "ASCIIHexDecode", "ASCII85Decode", "RunLengthDecode",
                                   "Fl", "DCTDecode", "Foo"};

void TokensOf(std::string_view text) {
    Tokenizer tokens(text);
    for (size_t n = 0; n <= text.size() + 1; ++n) {
        size_t before = tokens.Position();
        Token t = tokens.Next();
        if (t.kind == TokenKind::End || t.kind == TokenKind::Error || t.kind == TokenKind::Incomplete) return;
        FUZZ_CHECK(tokens.Position() > before, "a token that takes no bytes");
    }
    Finding("more tokens than bytes");
}

void ValueOf(std::string_view text) {
    Tokenizer tokens(text);
    Value value;
    const char *why = "";
    ParseValue(tokens, value, &why);
    for (size_t i = 0; i < value.Size() && value.IsDict(); ++i)
        FUZZ_CHECK(value.Get(value.KeyAt(i)) != nullptr, "a key without its value");
}

void ChainOf(const uint8_t *head, std::string_view data) {
    PdfHandle *handle = nullptr;
    if (ZorAreNew(&handle) != 0) return;
    std::vector<FilterStep> steps;
    for (int i = 0; i < 2; ++i) steps.push_back({std::string(FullFilterName(Filters[(head[1] >> (3 * i)) & 7])), {}});
    int predictor = head[2] % 8;
    if (predictor > 0) {
        Value parms = Value::MakeDict();
        auto add = [&](const char *key, int64_t v) { parms.Add(key, Value::MakeInt(v)); };
        add("Predictor", predictor == 1 ? 2 : 8 + predictor);
        add("Colors", 1 + (head[3] & 3));
        add("BitsPerComponent", 1 << ((head[3] >> 2) % 5));
        add("Columns", 1 + (head[3] >> 4));
        steps[0].parms = parms;
    }
    Bytes bytes(data);
    if (DecodeSteps(handle, steps, 0, steps.size(), bytes, Cap) == 0) FUZZ_CHECK(bytes.size() <= Cap, "over the cap");
    ZorAreFree(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    std::string_view rest(reinterpret_cast<const char *>(data + 4), size - 4);
    switch (data[0] % 4) {
    case 0: TokensOf(rest); break;
    case 1: ValueOf(rest); break;
    default: ChainOf(data, rest); break;
    }
    return 0;
}
