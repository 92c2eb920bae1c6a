// LZW helpers: reading codes of the current width from the input area.

#include "lzw.h"
