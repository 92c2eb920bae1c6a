// The Producer text of the documents the driver writes, and the one rule by
// which the reader, and through ZorAreDocFlags a host, tells the driver's own
// documents: a Producer that begins with its first 16 characters.
#ifndef ZORARE_PRODUCER_H
#define ZORARE_PRODUCER_H

#include <string_view>

#include "pdfvalue.h"
#include "zorare_version.h"

namespace zorare {

// "Corvandi (ZORARE Ver.1.34)" for the project's version 1.34.
constexpr char Producer[] = "Corvandi (ZORARE Ver." ZORARE_VERSION_SHORT ")";
constexpr std::string_view ProducerMark{Producer, 16}; // "Corvandi (ZORARE"

// True when an Info dictionary's Producer value names this driver.
inline bool NamesDriver(const Value &producer) { return producer.IsString() && producer.Text().starts_with(ProducerMark); }

} // namespace zorare

#endif
