// What the tool tells the user: errors and notes on standard error, naming
// file and page, and a progress line while standard error is a terminal.
#ifndef ZORARE_TOOL_REPORT_H
#define ZORARE_TOOL_REPORT_H

#include <cstdint>
#include <string>

// "FILE page N" (or "FILE" for page 0), the place a message is about.
std::string Where(const std::string &file, int32_t page);
// How an input is named in messages: "-" is standard input.
const std::string &DisplayName(const std::string &input);

// --quiet: notes and progress off; errors still shown.
void SetQuiet(bool quiet);
bool Quiet();

// "zorare: error: TEXT".
void Error(const std::string &text);
// "zorare: warning: TEXT" (not when quiet).
void Warn(const std::string &text);
// "zorare: TEXT" (not when quiet).
void Note(const std::string &text);

// Rewrites the progress line at most a few times a second; only when
// standard error is a terminal and not quiet.
void Progress(const std::string &text);
// Clears the progress line.
void EndProgress();

#endif
