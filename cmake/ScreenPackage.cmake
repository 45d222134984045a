# vor_screen_package(NAME name UNITS unit... REQUIRES lib... SOURCES file... LINK target...)
# A screen package: a shared library named NAME in the package folder, with its description
# NAME.pkg beside it (Package=, Contains= the units in start order, Requires= the framework
# libraries to load first) and the same text compiled in as PACKAGEINFO through the generated
# PackageDescription.h (VOR_PACKAGE_REQUIRES, VOR_PACKAGE_DESCRIPTION). Installed to packages/.
function(vor_screen_package)
  cmake_parse_arguments(PKG "" "NAME" "UNITS;REQUIRES;SOURCES;LINK" ${ARGN})
  list(JOIN PKG_UNITS "," _units)
  list(JOIN PKG_REQUIRES "," _requires)
  set(_text "Package=${PKG_NAME}\nContains=${_units}\nRequires=${_requires}\n")
  file(WRITE ${VOR_PACKAGE_OUTPUT_DIRECTORY}/${PKG_NAME}.pkg "${_text}")
  list(TRANSFORM PKG_REQUIRES PREPEND "\"" OUTPUT_VARIABLE _quoted)
  list(TRANSFORM _quoted APPEND "\"")
  list(JOIN _quoted ", " _requires_c)
  string(REPLACE "\n" "\\n" _text_c "${_text}")
  set(_header ${CMAKE_CURRENT_BINARY_DIR}/${PKG_NAME}/PackageDescription.h)
  file(WRITE ${_header}.in
    "#pragma once\n#define VOR_PACKAGE_REQUIRES ${_requires_c}\n#define VOR_PACKAGE_DESCRIPTION \"${_text_c}\"\n")
  configure_file(${_header}.in ${_header} COPYONLY)

  add_library(${PKG_NAME} SHARED ${PKG_SOURCES})
  target_include_directories(${PKG_NAME} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${PKG_NAME})
  target_link_libraries(${PKG_NAME} PRIVATE ${PKG_LINK})
  set_target_properties(${PKG_NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VOR_PACKAGE_OUTPUT_DIRECTORY}
    BUILD_RPATH "$ORIGIN/../lib"
    INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${PKG_NAME} LIBRARY DESTINATION packages)
  install(FILES ${VOR_PACKAGE_OUTPUT_DIRECTORY}/${PKG_NAME}.pkg DESTINATION packages)
endfunction()
