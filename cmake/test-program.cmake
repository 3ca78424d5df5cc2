# How the test programs are compiled, whatever the build type. The library and the programs under
# test keep the build's own flags (Release with Debian's, sanitizers, mingw); the suites around
# them are only harness, so they are built for compile speed:
#  - the headers nearly every test includes (GoogleTest, nlohmann/json, the standard library's
#    heavy ones) are parsed once per program rather than once per file (CINDRAL_PCH=OFF compiles
#    without the precompiled header);
#  - an optimised build compiles them at -O1 with line tables: a third of the time of -O3 -g,
#    fortified calls still checked, and clear of GCC 12's -O3 false overflow warnings inside
#    std::string that fire on test code.
option(CINDRAL_PCH "Precompile the headers the test suites share" ON)

function(cindral_test_program target)
  if(CINDRAL_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <filesystem>
                              <functional> <map> <string> <vector>)
  endif()
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)
endfunction()
