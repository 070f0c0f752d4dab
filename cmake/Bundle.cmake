# The application bundle laid out in the build folder, as on macOS.
set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Disinstalla Tavelo.app")
set(BUNDLE_MACOS "${BUNDLE_DIR}/Contents/MacOS")
set(BUNDLE_RISORSE "${BUNDLE_DIR}/Contents/Resources")
set(BUNDLE_FRAMEWORKS "${BUNDLE_DIR}/Contents/Frameworks")
set(BUNDLE_ESEGUIBILE "disinstalla-tavelo")
file(MAKE_DIRECTORY "${BUNDLE_RISORSE}" "${BUNDLE_FRAMEWORKS}")
configure_file("${CMAKE_SOURCE_DIR}/bundle/Info.plist.in" "${BUNDLE_DIR}/Contents/Info.plist" @ONLY)
