#pragma once

#include <string>
#include <string_view>

namespace support {

/// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8Valido(std::string_view byte);

}  // namespace support
