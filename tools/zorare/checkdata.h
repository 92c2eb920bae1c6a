// Checking data that pass through before they go into a document: libtiff
// decodes a CCITT, LZW or Deflate strip whole, libjpeg reads a JPEG stream
// to its end; data their codec finds damaged are named with its message.
#ifndef ZORARE_TOOL_CHECKDATA_H
#define ZORARE_TOOL_CHECKDATA_H

#include <string>

#include "pagein.h"

// True when the page's data (the colour data, for a page with alpha) read
// whole; false with why.
bool CheckPageData(const PageImage &page, std::string &why);

#endif
