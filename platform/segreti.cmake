# The secret store: a loader linked into the program, and the module it loads on demand,
# which alone links libsecret and GLib (kept out of every start that does not need them).
target_sources(disinstalla-platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/modulo_segreti.cpp)

add_library(segreti MODULE ${CMAKE_CURRENT_LIST_DIR}/segreti.cpp)
target_link_libraries(segreti PRIVATE impostazioni PkgConfig::secret)
set_target_properties(segreti PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${BUNDLE_FRAMEWORKS}"
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Everything that links the program's code gets the module built beside it.
add_dependencies(disinstalla-platform segreti)
