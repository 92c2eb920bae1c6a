// Standard error capture: fd 2 goes to a file in a temporary folder.

#include "stderrcapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

// Points descriptor 2 at a file and keeps a duplicate of the old one in saved_, which also tells
// whether a capture is running, so a second Restore does nothing.
StderrCapture::StderrCapture() : path_(dir_ / "stderr") {
    std::fflush(stderr);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path_);
    saved_ = dup(2);
    if (saved_ < 0 || dup2(fd, 2) < 0) {
        close(fd);
        throw std::runtime_error("cannot redirect standard error");
    }
    close(fd);
}

StderrCapture::~StderrCapture() { Restore(); }

std::string StderrCapture::Text() {
    Restore();
    return ReadText(path_);
}

void StderrCapture::Restore() {
    if (saved_ < 0) return;
    // Text still buffered in stderr must reach the file before descriptor 2 points back.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
}
