# Every outside dependency is found here, once.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(plist REQUIRED IMPORTED_TARGET libplist-2.0)
# Linked only by the secrets module, never by the program (see platform/segreti.cmake).
pkg_check_modules(secret REQUIRED IMPORTED_TARGET libsecret-1)
# The desktop libraries: linked only into the window module, never into the program.
pkg_check_modules(desktop REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
