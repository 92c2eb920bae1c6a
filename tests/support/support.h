// Test helpers: temporary folders, files, and running the real tools that
// check what the driver writes.
#ifndef ZORARE_TEST_SUPPORT_H
#define ZORARE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct CommandResult {
    int status = -1;    // exit status; -1 when it could not run or was killed
    std::string output; // standard output and standard error together
};

// Runs a shell command line (arguments must be quoted by the caller).
CommandResult Run(const std::string &command);
// Quotes text for the shell.
std::string ShellQuote(const std::string &text);
// True when a program of that name is on PATH.
bool HaveTool(const std::string &name);

std::vector<uint8_t> ReadBytes(const std::string &path);
std::string ReadText(const std::string &path);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
void WriteText(const std::string &path, const std::string &text);

#endif
