#pragma once
// Fixed locations of system components that differ between systems.

namespace piattaforma {

/// The system's SQLite library, as the dynamic loader finds it.
inline constexpr const char* libreriaSQLiteDiSistema = "libsqlite3.so.0";

}  // namespace piattaforma
