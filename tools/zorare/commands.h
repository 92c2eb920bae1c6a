// The tool's subcommands. Each returns the exit status, 0 or 1, and reports
// its own errors.
#ifndef ZORARE_TOOL_COMMANDS_H
#define ZORARE_TOOL_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pagein.h"
#include "pageout.h"

class Password; // driverhost.h

struct MakeOptions {
    std::string output; // make: the new PDF ("-": standard output); append: the existing one
    std::vector<std::string> inputs; // "-": standard input
    InputOptions input;
    LayoutOptions layout;
    DocumentOptions document;
    // make: also over one of the inputs, a file that is not a PDF or one it
    // may not write; append: also to a document of another producer
    bool force = false;
    bool skipBad = false; // leave out the pages that cannot be stored, each with a warning
};
int RunMake(const MakeOptions &options);
int RunAppend(const MakeOptions &options);

struct InfoOptions {
    std::string input; // a local path or an http:// address
    bool json = false;
    const Password *password = nullptr; // of an encrypted document; nullptr or not given: none
};
int RunInfo(const InfoOptions &options);

// Pages first to last, both included.
struct PageRange {
    int32_t first = 1;
    int32_t last = INT32_MAX;
};

struct ExtractOptions {
    std::string input;
    std::string outputDir;
    std::vector<PageRange> pages; // empty: every page
    std::string prefix = "page";  // of the file names
    bool force = false;           // replace page files that are there
    const Password *password = nullptr; // of an encrypted document; nullptr or not given: none
    bool allImages = false;       // every image of each page (ZorAreImageOpen), NAME-NNNN-KKK
};
int RunExtract(const ExtractOptions &options);

int RunCatalogue(bool json);

int RunSample(const std::string &outputDir);

struct CompareOptions {
    std::string first;
    std::string second;
    bool bytes = false; // the stored compressed bytes rather than the samples
    int32_t pages[2] = {1, 1}; // of the first and the second
};
int RunCompare(const CompareOptions &options);

#endif
