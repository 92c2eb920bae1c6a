// The Producer text of the documents the driver writes. Its first 16
// characters are how the reader, and a host, tell the driver's own documents.
#ifndef ZORARE_PRODUCER_H
#define ZORARE_PRODUCER_H

#include <string_view>

namespace zorare {

constexpr char Producer[] = "Corvandi (ZORARE Ver.1.34)";
constexpr std::string_view ProducerMark{Producer, 16}; // "Corvandi (ZORARE"

} // namespace zorare

#endif
