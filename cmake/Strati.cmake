# Each folder's library linked alone and whole into a shared object that may leave nothing
# undefined, beside only the libraries it links: a call to a folder above it (or to one it
# does not link) fails the build here, naming the symbol. Instrumented builds leave their
# runtime's symbols to the executable, so the check is made only in plain builds.
function(controlla_strati)
  if(DISINSTALLA_SANITIZZATORI OR DISINSTALLA_FUZZ)
    return()
  endif()
  set(vuoto "${CMAKE_BINARY_DIR}/strati/vuoto.cpp")
  file(WRITE "${vuoto}" "// The link check of each folder's library: no code of its own.\n")
  foreach(strato ${ARGN})
    add_library(strato-${strato} SHARED "${vuoto}")
    target_link_libraries(strato-${strato} PRIVATE
                          "$<LINK_LIBRARY:WHOLE_ARCHIVE,disinstalla-${strato}>")
    target_link_options(strato-${strato} PRIVATE -Wl,--no-undefined)
    set_target_properties(strato-${strato} PROPERTIES
                          LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/strati")
  endforeach()
endfunction()
