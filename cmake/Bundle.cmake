# The application bundle laid out in the build folder, as on macOS.
set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/Disinstalla Tavelo.app")
set(BUNDLE_MACOS "${BUNDLE_DIR}/Contents/MacOS")
set(BUNDLE_RISORSE "${BUNDLE_DIR}/Contents/Resources")
set(BUNDLE_FRAMEWORKS "${BUNDLE_DIR}/Contents/Frameworks")
set(BUNDLE_ESEGUIBILE "disinstalla-tavelo")
file(MAKE_DIRECTORY "${BUNDLE_RISORSE}" "${BUNDLE_FRAMEWORKS}")
configure_file("${CMAKE_SOURCE_DIR}/bundle/Info.plist.in" "${BUNDLE_DIR}/Contents/Info.plist" @ONLY)

# Copies the files of the bundle's resources folder on every build.
function(risorse_bundle)
  foreach(file IN LISTS ARGN)
    get_filename_component(nome "${file}" NAME)
    list(APPEND copiati "${BUNDLE_RISORSE}/${nome}")
    add_custom_command(OUTPUT "${BUNDLE_RISORSE}/${nome}"
                       COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${BUNDLE_RISORSE}/${nome}"
                       DEPENDS "${file}")
  endforeach()
  string(MD5 chiave "${ARGN}")
  add_custom_target(risorse-${chiave} ALL DEPENDS ${copiati})
endfunction()
