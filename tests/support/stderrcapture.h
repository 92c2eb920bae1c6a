// Catches what is written to standard error (file descriptor 2) while it
// lives, for tests of output that goes there.
#ifndef ZORARE_TEST_STDERRCAPTURE_H
#define ZORARE_TEST_STDERRCAPTURE_H

#include <string>

#include "support.h"

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Ends the capture and returns everything written meanwhile.
    std::string Text();

private:
    void Restore();
    TempDir dir_;
    std::string path_;
    int saved_ = -1;
};

#endif
