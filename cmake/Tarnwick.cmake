# Helpers shared by every module: warnings, sanitizers, one line per library and per test.

set(TARNWICK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 reports false maybe-uninitialized warnings in libstdc++ code under the sanitizers and,
# with false restrict warnings in its string code, in the Windows build at -O3.
if(TARNWICK_SANITIZE OR WIN32)
  list(APPEND TARNWICK_WARNINGS -Wno-maybe-uninitialized)
endif()
if(WIN32)
  list(APPEND TARNWICK_WARNINGS -Wno-restrict)
endif()
if(TARNWICK_WERROR)
  list(APPEND TARNWICK_WARNINGS -Werror)
endif()

if(TARNWICK_SANITIZE)
  add_compile_options(-fsanitize=${TARNWICK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARNWICK_SANITIZE})
endif()

# The macOS cross build only compiles and links the test programs (they cannot run here):
# unoptimised, they compile a fifth faster. The sanitizer trees compile the tests' own code
# unoptimised too (under the sanitizers, a third faster), while the code they test keeps the
# tree's optimisation. The Windows build runs them under Wine, lightly optimised: at -O0
# mingw-w64's GCC 12 emits its own std::type_info::operator==, which clashes with the static C++
# library's.
set(TARNWICK_TEST_OPTIONS)
if(CMAKE_CROSSCOMPILING AND APPLE)
  set(TARNWICK_TEST_OPTIONS -O0)
elseif(CMAKE_CROSSCOMPILING AND WIN32)
  set(TARNWICK_TEST_OPTIONS -O1)
elseif(TARNWICK_SANITIZE)
  set(TARNWICK_TEST_OPTIONS -O0)
endif()

# The large headers nearly every test file reads: parsed once per tree into one precompiled header
# (tarnwick_test_headers) that every test program reuses, not once per file.
set(TARNWICK_TEST_PCH_HEADERS
    <gtest/gtest.h> <nlohmann/json.hpp> <algorithm> <atomic> <chrono> <expected> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
    <thread> <vector>)
# zig's driver refuses `-x c++-header`; clang writes the same header from the empty source that
# includes it.
if(CMAKE_CROSSCOMPILING AND APPLE)
  set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -Xclang -include -Xclang <PCH_HEADER>)
endif()
# ccache caches a file read through a precompiled header only when told that it cannot see the
# macros the file uses, nor the time macros, and that the header was written moments before.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(TARNWICK_TEST_LAUNCHER
      ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# tarnwick_test_headers() makes the target holding the precompiled header, with the options of
# the test programs (after every directory-wide option, so call it before the modules).
# The Windows build has none: through a precompiled header, mingw-w64's GCC 12 reports false array
# bounds faults in the string code it inlines into some tests, which -Werror turns into errors.
function(tarnwick_test_headers)
  if(NOT TARNWICK_TESTS OR NOT TARNWICK_TEST_PCH OR WIN32)
    return()
  endif()
  # CMake makes a target's precompiled header only when the target has a source of its own.
  set(source ${PROJECT_BINARY_DIR}/tarnwick_test_headers.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own source: empty.\n")
  add_library(tarnwick_test_headers OBJECT ${source})
  target_compile_options(tarnwick_test_headers PRIVATE ${TARNWICK_WARNINGS} ${TARNWICK_TEST_OPTIONS})
  # Clang refuses a precompiled header whose headers' time stamps changed since it was made, as
  # they do when ccache restores it into a folder configured anew.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(tarnwick_test_headers PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_link_libraries(tarnwick_test_headers PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
  target_precompile_headers(tarnwick_test_headers PRIVATE ${TARNWICK_TEST_PCH_HEADERS})
  tarnwick_use_test_launcher(tarnwick_test_headers)
endfunction()

# tarnwick_use_test_launcher(<target>): the target compiles through ccache with that sloppiness.
function(tarnwick_use_test_launcher target)
  if(TARNWICK_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TARNWICK_TEST_LAUNCHER}")
  endif()
endfunction()

# tarnwick_use_test_headers(<target>): the test program reads the shared precompiled header. Its
# options must be those of the test programs (TARNWICK_TEST_OPTIONS, GoogleTest linked): GCC
# warns of, and with -Werror fails on, a header made with other macros.
function(tarnwick_use_test_headers target)
  if(TARGET tarnwick_test_headers)
    target_precompile_headers(${target} REUSE_FROM tarnwick_test_headers)
    tarnwick_use_test_launcher(${target})
  endif()
endfunction()

# The files of other systems, by name: *_linux, *_darwin and *_windows hold one system's calls,
# *_posix those Linux and macOS share. A test of such a file carries the same suffix before
# _test (single_instance_posix_test.cpp).
if(WIN32)
  set(TARNWICK_OTHER_SYSTEMS "linux|darwin|posix")
elseif(APPLE)
  set(TARNWICK_OTHER_SYSTEMS "linux|windows")
else()
  set(TARNWICK_OTHER_SYSTEMS "darwin|windows")
endif()
set(TARNWICK_OTHER_SYSTEM_FILES "_(${TARNWICK_OTHER_SYSTEMS})(_test)?\\.cpp$")

# tarnwick_module(<name> DEPS ... [TEST_DEPS ...]) builds the static library tarnwick_<name> from
# every .cpp of the folder except tests and the other systems' files, and adds one test program
# per <name>_test.cpp of this system.
function(tarnwick_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "${TARNWICK_OTHER_SYSTEM_FILES}")
  list(FILTER tests EXCLUDE REGEX "${TARNWICK_OTHER_SYSTEM_FILES}")
  if(sources)
    add_library(tarnwick_${name} STATIC ${sources})
    target_include_directories(tarnwick_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(tarnwick_${name} PRIVATE ${TARNWICK_WARNINGS})
    target_link_libraries(tarnwick_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(tarnwick_${name} INTERFACE)
    target_include_directories(tarnwick_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tarnwick_${name} INTERFACE ${ARG_DEPS})
  endif()
  foreach(test ${tests})
    tarnwick_add_test(${test} DEPS ${ARG_TEST_DEPS})
  endforeach()
endfunction()

# tarnwick_add_test(<file>_test.cpp [DEPS ...]) adds one GoogleTest program, linked with the
# module library of the folder it sits in and the test support library (src/testing).
function(tarnwick_add_test file)
  if(NOT TARNWICK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(stem ${file} NAME_WE)
  get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target ${module}_${stem})
  add_executable(${target} ${file})
  target_compile_options(${target} PRIVATE ${TARNWICK_WARNINGS} ${TARNWICK_TEST_OPTIONS})
  target_link_libraries(${target} PRIVATE tarnwick_${module} ${ARG_DEPS}
                        tarnwick_testing GTest::gmock GTest::gtest_main)
  tarnwick_use_test_headers(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TARNWICK_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# tarnwick_embed(<target> <file> <namespace> <symbol>) compiles the file's bytes into the target as
# `const std::string_view <namespace>::<symbol>`, rebuilt whenever the file changes.
function(tarnwick_embed target file namespace symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${symbol}_embedded.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
