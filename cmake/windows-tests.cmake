# The backend suite of the Windows cross build, run under Wine (scripts/test-windows): the
# portable tests but those marked Linux-only (both lists are in backend/tests/CMakeLists.txt) and
# the Windows layer's own tests in windows/. GoogleTest is built from the sources Debian ships
# (package googletest); the mingw sysroot has none.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(tests ${CMAKE_CURRENT_SOURCE_DIR})
list(REMOVE_ITEM portable_tests ${linux_only_tests})
file(GLOB windows_tests CONFIGURE_DEPENDS ${tests}/windows/*_test.cpp
     ${tests}/windows/support/*.cpp)

add_executable(cindral_tests ${portable_tests} ${windows_tests} ${tests}/support/fake_system.cpp)
target_include_directories(cindral_tests PRIVATE ${tests})
target_link_libraries(cindral_tests PRIVATE cindral_core GTest::gtest GTest::gtest_main)
# Only the file that starts the CLI knows its path (the other objects stay the same in any clone).
set_source_files_properties(${tests}/windows/support/run_process.cpp
  PROPERTIES COMPILE_DEFINITIONS CINDRAL_CLI_PATH="$<TARGET_FILE:cindral-cli>")
add_dependencies(cindral_tests cindral-cli)
cindral_test_program(cindral_tests)
# One Wine start per test costs about a second, so ctest runs the suites as one program.
add_test(NAME cindral_tests COMMAND cindral_tests --gtest_brief=1)
set_tests_properties(cindral_tests PROPERTIES TIMEOUT 900)
