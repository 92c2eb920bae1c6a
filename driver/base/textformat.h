// The printf subset the driver's object texts are written with: %d, %ld and
// %u with a width and 0 flag, %c, %s and %%, formatted as printf formats
// them but without printf's per-call set-up of a string stream, which costs
// more than the text itself.
#ifndef ZORARE_TEXTFORMAT_H
#define ZORARE_TEXTFORMAT_H

#include <cstdarg>
#include <cstddef>

namespace zorare {

// Formats into out (capacity bytes, NUL-terminated when capacity is above 0)
// as vsnprintf does, and returns the length the whole text has, as vsnprintf
// does; a directive outside the subset goes to vsnprintf with the whole text.
int FormatText(char *out, size_t capacity, const char *format, va_list args);
int FormatText(char *out, size_t capacity, const char *format, ...) __attribute__((format(printf, 3, 4)));

} // namespace zorare

#endif
