// The shared object that internet streams load libcurl from, at run time
// only, so that no program pays for libcurl's many libraries at its start.
#ifndef ZORARE_NETLIBRARY_H
#define ZORARE_NETLIBRARY_H

namespace zorare {

constexpr char DefaultNetLibrary[] = "libcurl.so.4";

} // namespace zorare

#endif
