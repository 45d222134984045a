# vor_screen_package(NAME name UNITS unit... REQUIRES lib... SOURCES file... LINK target...
#                    EXPORTS symbol...)
# A screen package: a shared library named NAME in the package folder, with its description
# NAME.pkg beside it (Package=, Contains= the units in start order, Requires= the framework
# libraries to load first) and the same text compiled in as PACKAGEINFO through the generated
# PackageDescription.h (VOR_PACKAGE_NAME, VOR_PACKAGE_REQUIRES, VOR_PACKAGE_DESCRIPTION).
# Installed to packages/.
#
# Only the package's entry points are exported: the package protocol (Initialize, Finalize,
# GetPackageInfoTable, PACKAGEINFO), IniProc, and the EXPORTS the host or a sibling package
# reaches by name. Everything else stays inside the library, so loading it binds no C++ symbol
# by name and two packages never see each other's copies of the shared screen layer.
function(vor_screen_package)
  cmake_parse_arguments(PKG "" "NAME" "UNITS;REQUIRES;SOURCES;LINK;EXPORTS" ${ARGN})
  list(JOIN PKG_UNITS "," _units)
  list(JOIN PKG_REQUIRES "," _requires)
  set(_text "Package=${PKG_NAME}\nContains=${_units}\nRequires=${_requires}\n")
  file(WRITE ${VOR_PACKAGE_OUTPUT_DIRECTORY}/${PKG_NAME}.pkg "${_text}")
  list(TRANSFORM PKG_REQUIRES PREPEND "\"" OUTPUT_VARIABLE _quoted)
  list(TRANSFORM _quoted APPEND "\"")
  list(JOIN _quoted ", " _requires_c)
  string(REPLACE "\n" "\\n" _text_c "${_text}")
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${PKG_NAME})
  set(_header ${_dir}/PackageDescription.h)
  file(WRITE ${_header}.in
    "#pragma once\n#define VOR_PACKAGE_NAME \"${PKG_NAME}\"\n#define VOR_PACKAGE_REQUIRES ${_requires_c}\n#define VOR_PACKAGE_DESCRIPTION \"${_text_c}\"\n")
  configure_file(${_header}.in ${_header} COPYONLY)

  set(_exports Initialize Finalize GetPackageInfoTable PACKAGEINFO IniProc ${PKG_EXPORTS})
  list(REMOVE_DUPLICATES _exports)
  list(JOIN _exports "; " _globals)
  set(_map ${_dir}/exports.map)
  file(WRITE ${_map}.in "{\n  global: ${_globals};\n  local: *;\n};\n")
  configure_file(${_map}.in ${_map} COPYONLY)

  add_library(${PKG_NAME} SHARED ${PKG_SOURCES})
  target_include_directories(${PKG_NAME} PRIVATE ${_dir})
  target_link_libraries(${PKG_NAME} PRIVATE ${PKG_LINK})
  target_link_options(${PKG_NAME} PRIVATE -Wl,--version-script=${_map})
  set_property(TARGET ${PKG_NAME} APPEND PROPERTY LINK_DEPENDS ${_map})
  set_target_properties(${PKG_NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VOR_PACKAGE_OUTPUT_DIRECTORY}
    BUILD_RPATH "$ORIGIN/../lib"
    INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${PKG_NAME} LIBRARY DESTINATION packages)
  install(FILES ${VOR_PACKAGE_OUTPUT_DIRECTORY}/${PKG_NAME}.pkg DESTINATION packages)
endfunction()
