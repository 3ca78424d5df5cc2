# How the test programs are compiled, whatever the build type. The library and the programs under
# test keep the build's own flags (Release with Debian's, sanitizers, mingw); the suites around
# them are only harness, so they are built for compile speed:
#  - the headers nearly every test includes (GoogleTest, nlohmann/json, the standard library's
#    heavy ones) are parsed once per program rather than once per file (CINDRAL_PCH=OFF compiles
#    without the precompiled header);
#  - an optimised build compiles them at -O1 with line tables: half the time of -O3 -g, and
#    fortified calls still checked. GCC 12 sees overflows inside std::string's inlined operator+
#    that are not there (GCC bugs 105329 and 105651); on the suites' string building they are
#    off, the library and the programs keep them.
option(CINDRAL_PCH "Precompile the headers the test suites share" ON)

function(cindral_test_program target)
  if(CINDRAL_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <filesystem>
                              <functional> <map> <string> <vector>)
  endif()
  if(CINDRAL_UNITY)
    # As the library's: a batch parses the headers its files share once rather than once per file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()
