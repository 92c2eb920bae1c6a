// The tool's subcommands. Each returns the exit status, 0 or 1, and reports
// its own errors.
#ifndef ZORARE_TOOL_COMMANDS_H
#define ZORARE_TOOL_COMMANDS_H

#include <string>
#include <vector>

#include "pageimage.h"

struct MakeOptions {
    std::string output; // make: the new PDF; append: the existing one
    std::vector<std::string> inputs;
    InputOptions input;
    bool force = false; // append: also to a document of another producer
};
int RunMake(const MakeOptions &options);
int RunAppend(const MakeOptions &options);

struct InfoOptions {
    std::string input; // a local path or an http:// address
    bool json = false;
};
int RunInfo(const InfoOptions &options);

struct ExtractOptions {
    std::string input;
    std::string outputDir;
};
int RunExtract(const ExtractOptions &options);

int RunCatalogue(bool json);

int RunSample(const std::string &outputDir);

struct CompareOptions {
    std::string first;
    std::string second;
    bool bytes = false; // the stored compressed bytes rather than the pixels
};
int RunCompare(const CompareOptions &options);

#endif
