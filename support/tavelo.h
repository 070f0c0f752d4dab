#pragma once

#include <string_view>

namespace support {

/// Whether a name (a path's last component, or a bundle identifier) belongs to the client
/// product: after stripping ".plist", ".savedState", ".binarycookies", it equals a product
/// prefix or holds one at a "." boundary. The uninstaller's own names, `proprio` (its
/// identifier) and those below it ("proprio." + anything), never belong; an empty `proprio`
/// excludes nothing. Exact and case-sensitive.
bool appartieneAdTavelo(std::string_view nome, std::string_view proprio);

}  // namespace support
