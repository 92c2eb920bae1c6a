// The values of the command line's options: resolutions, lengths, page
// sizes, borders, fit modes, dates, and the list of inputs --from-file reads.
#ifndef ZORARE_TOOL_OPTIONS_H
#define ZORARE_TOOL_OPTIONS_H

#include <string>
#include <vector>

// "300", "300x600", "72.5": pixels per inch across and down, each above 0
// and at most 1,000,000.
bool ParseDpi(const std::string &text, double (&dpi)[2]);
// A length in points: a number with a unit of pt (the default), in, cm or mm.
bool ParseLength(const std::string &text, double &points);
// A page size as img2pdf's -S takes it: a name (A3 to A6, B4, B5, Letter,
// Legal, Tabloid, Ledger; any case), or WxH of lengths where one side may be
// left empty to follow the image; "^T" after it turns it across. Points,
// 0 for a free side.
bool ParsePageSize(const std::string &text, double &width, double &height);
// A border: one length for all sides, or "LEFTRIGHT:TOPBOTTOM".
bool ParseBorder(const std::string &text, double &horizontal, double &vertical);
// into, fill, exact, shrink or enlarge: the PAGE_FIT_ value.
bool ParseFit(const std::string &text, int &fit);
// A date as a PDF date ("D:20240809203556+02'00'"): YYYY-MM-DD, optionally
// with THH:MM or THH:MM:SS (or a space for the T) and Z or +HH:MM or -HH:MM;
// a text that is already a PDF date is taken as it is.
bool ParsePdfDate(const std::string &text, std::string &date);
// The names of a list file, one a line (empty lines skipped, a CR before a
// line end dropped); "-" reads standard input. False with error set.
bool ReadInputList(const std::string &path, std::vector<std::string> &names, std::string &error);

#endif
