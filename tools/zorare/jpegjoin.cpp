#include "jpegjoin.h"
bool JoinJpegBlocks(TIFF *, const MappedInput &, std::vector<uint8_t> &, std::string &why) { why = "not yet"; return false; }
