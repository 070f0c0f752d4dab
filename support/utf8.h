#pragma once

#include <string>
#include <string_view>

namespace support {

/// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8Valido(std::string_view byte);

/// The bytes as valid UTF-8 text that stays on one line and hides nothing, for texts a person
/// reads (names of files, output of other programs): a backslash is doubled; a line feed, tab
/// and carriage return become `\n`, `\t`, `\r`; every other control byte and every byte of an
/// invalid UTF-8 sequence becomes `\xHH`; the characters that end or reorder a line in some
/// viewers (the C1 controls U+0080 to U+009F, U+2028, U+2029, the bidirectional marks and
/// controls) become `\uHHHH`. The original
/// bytes can always be read back from the result; text without any of these stays as it is.
std::string testoVisibile(std::string_view byte);

}  // namespace support
