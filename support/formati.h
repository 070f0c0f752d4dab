#pragma once
// Texts for people: byte counts and dates for file names.

#include <cstdint>
#include <string>

namespace support {

/// A short byte count with decimal units in Italian style: "0 byte", "999 byte", "12 kB",
/// "1,2 MB", "3,45 GB".
std::string formattaByte(std::int64_t byte);

/// The current local date and time as "yyyy-MM-dd HH.mm" (never a colon: safe in file names).
std::string dataPerNomi();

}  // namespace support
