# The backend suite of the Windows cross build, run under Wine (scripts/test-windows). GoogleTest
# is built from the sources Debian ships (package googletest); the mingw sysroot has none.
# The suites here are those that need no POSIX call: the portable tests that lay out their trees
# with TempTree (whose Windows body is windows/support/temp_tree.cpp) and the Windows layer's own
# tests in windows/. Those in linux/ and the portable ones that make links, change modes, fork or
# start the CLI as a POSIX process stay out until TempTree and run_process have Windows bodies.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(tests ${CMAKE_CURRENT_SOURCE_DIR})
set(portable_tests bounded_json json_out timestamp utf8_text long_job drives installed_apps
                   recycle_bin)
list(TRANSFORM portable_tests PREPEND ${tests}/)
list(TRANSFORM portable_tests APPEND _test.cpp)
file(GLOB windows_tests CONFIGURE_DEPENDS ${tests}/windows/*_test.cpp
     ${tests}/windows/support/*.cpp)

add_executable(cindral_tests ${portable_tests} ${windows_tests} ${tests}/support/fake_system.cpp)
target_include_directories(cindral_tests PRIVATE ${tests})
target_link_libraries(cindral_tests PRIVATE cindral_core GTest::gtest GTest::gtest_main)
target_compile_definitions(cindral_tests PRIVATE CINDRAL_CLI_PATH="$<TARGET_FILE:cindral-cli>")
add_dependencies(cindral_tests cindral-cli)
# One Wine start per test costs about a second, so ctest runs the suites as one program.
add_test(NAME cindral_tests COMMAND cindral_tests --gtest_brief=1)
set_tests_properties(cindral_tests PROPERTIES TIMEOUT 900)
