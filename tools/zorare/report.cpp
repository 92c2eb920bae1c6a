// Messages and the progress line.

#include "report.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// Messages and progress share standard error. progressShown records that an unfinished progress
// line stands on the terminal, so that Line erases it before printing and the message starts on a
// clean line.
bool quietMode = false;
bool progressShown = false;
std::chrono::steady_clock::time_point lastProgress;

bool ProgressWanted() {
    // The terminal test is made once and kept; quietMode is read at each call, so SetQuiet works
    // at any time.
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal && !quietMode;
}

void Line(const char *kind, const std::string &text) {
    EndProgress();
    std::fprintf(stderr, "zorare: %s%s\n", kind, text.c_str());
}

} // namespace

const std::string &DisplayName(const std::string &input) {
    static const std::string standardInput = "standard input";
    return input == "-" ? standardInput : input;
}

std::string Where(const std::string &file, int32_t page) {
    return page > 0 ? file + " page " + std::to_string(page) : file;
}

void SetQuiet(bool quiet) { quietMode = quiet; }
bool Quiet() { return quietMode; }

void Error(const std::string &text) { Line("error: ", text); }

void Warn(const std::string &text) {
    if (!quietMode) Line("warning: ", text);
}

void Note(const std::string &text) {
    if (!quietMode) Line("", text);
}

void Progress(const std::string &text) {
    if (!ProgressWanted()) return;
    auto now = std::chrono::steady_clock::now();
    // Text that comes within 150 ms of the last line drawn is dropped, not kept for later. After
    // EndProgress the next line is drawn at once.
    if (progressShown && now - lastProgress < std::chrono::milliseconds(150)) return;
    lastProgress = now;
    std::fprintf(stderr, "\r\033[Kzorare: %s", text.c_str());
    std::fflush(stderr);
    progressShown = true;
}

void EndProgress() {
    if (!progressShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progressShown = false;
}
