# vor_test_cases(TARGET program PREFIX prefix [QT] [PROPERTIES prop value...])
# Registers every case of a GoogleTest program with CTest as a test of its own, named
# PREFIX.Suite.Case: a failure names its rule, and the cases run side by side. QT runs them (and
# the listing at build time) on the offscreen platform. PROPERTIES go to every case.
function(vor_test_cases)
  cmake_parse_arguments(T "QT" "TARGET;PREFIX" "PROPERTIES" ${ARGN})
  set(_properties ${T_PROPERTIES})
  if(T_QT)
    list(APPEND _properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(_properties)
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${T_PREFIX}." DISCOVERY_TIMEOUT 30
                         PROPERTIES ${_properties})
  else()
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${T_PREFIX}." DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
