# What the Windows cross build (cmake/mingw-w64-x86_64.cmake) links the backend with. The
# mingw sysroot holds no JSON, hash or Unicode library, so:
#  - nlohmann/json and xxHash are used from the build machine's header-only copies (Debian
#    nlohmann-json3-dev and libxxhash-dev), through a folder holding only those headers: the
#    build machine's /usr/include itself must never be searched;
#  - ICU is not used: core/windows/unicode.cpp does its work with the system's NLS functions;
#  - the shell's WebView2 window needs an SDK the cross build does not have, so the shell is
#    left out (CINDRAL_BUILD_SHELL is forced off).
set(CINDRAL_BUILD_SHELL OFF CACHE BOOL "The Windows window needs the WebView2 SDK" FORCE)

find_path(host_json_dir nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_path(host_xxhash_dir xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT host_json_dir OR NOT host_xxhash_dir)
  message(FATAL_ERROR "the Windows build needs nlohmann-json3-dev and libxxhash-dev")
endif()
set(header_dir ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_dir})
file(CREATE_LINK ${host_json_dir}/nlohmann ${header_dir}/nlohmann SYMBOLIC)
configure_file(${host_xxhash_dir}/xxhash.h ${header_dir}/xxhash.h COPYONLY)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                              ${header_dir})

# xxHash's functions, compiled from its header.
file(WRITE ${CMAKE_BINARY_DIR}/xxhash_impl.c
     "#define XXH_STATIC_LINKING_ONLY\n#define XXH_IMPLEMENTATION\n#include <xxhash.h>\n")
add_library(cindral_xxhash STATIC ${CMAKE_BINARY_DIR}/xxhash_impl.c)
target_include_directories(cindral_xxhash SYSTEM PUBLIC ${header_dir})

find_package(Threads REQUIRED)

# gzip-compressed scan files: Debian's libz-mingw-w64-dev, linked in statically like the runtime.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# Windows 10 is the oldest release supported; wide-character API throughout.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)
set(os_libraries cindral_xxhash ZLIB::ZLIB shell32 ole32 oleaut32 uuid advapi32 shlwapi)

# Test discovery and ctest run the test programs under Wine, in a prefix of this build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
