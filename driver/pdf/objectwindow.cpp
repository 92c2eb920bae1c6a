// One object read from a window of document text (objectwindow.h).

#include "objectwindow.h"

namespace zorare {

WindowObject ParseWindowObject(std::string_view text) {
    WindowObject out;
    Tokenizer tokens(text);
    Token n = tokens.Next(), g = tokens.Next(), obj = tokens.Next();
    if (!n.Is(TokenKind::Integer) || !g.Is(TokenKind::Integer) || !obj.IsKeyword("obj")) return out;
    out.header = true;
    out.headerAt = n.start;
    out.number = n.integer;
    out.generation = g.integer;
    out.result = ParseValue(tokens, out.value, nullptr);
    if (out.result == ParseResult::Ok) out.after = tokens.Next();
    return out;
}

} // namespace zorare
