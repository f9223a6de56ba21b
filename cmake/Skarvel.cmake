# Shared build settings and helpers for every target of the project.

set(SKARVEL_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# Shadowed locals: gcc names the check "local", clang "uncaptured-local".
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND SKARVEL_WARNINGS -Wshadow-uncaptured-local)
else()
  list(APPEND SKARVEL_WARNINGS -Wshadow=local)
endif()
# The test command (scripts/test.sh) turns warnings into errors so that a new one is seen where it
# is made; an ordinary build only shows them, so that a newer compiler's new checks stop nobody.
option(SKARVEL_WERROR "Treat the project's warnings as errors" OFF)
if(SKARVEL_WERROR)
  list(APPEND SKARVEL_WARNINGS -Werror)
endif()

add_library(skarvel_options INTERFACE)
target_compile_options(skarvel_options INTERFACE ${SKARVEL_WARNINGS})
target_include_directories(skarvel_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
if(SKARVEL_SANITIZE)
  target_compile_options(skarvel_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(skarvel_options INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz targets (fuzz/) need clang's libFuzzer; every library is then built with its coverage
# instrumentation so that the fuzzer sees which paths an input reached.
if(SKARVEL_FUZZ)
  target_compile_options(skarvel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# skarvel_library(<folder> [DEPS <targets>...] [SYSTEM <libs>...] [ENTRIES <files>...])
# One static library per folder of src/, from every .cpp in it (subfolders included). A folder's
# program/ subfolder and the ENTRIES hold programs' entries (main), built apart by the folder.
function(skarvel_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM;ENTRIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/program/")
  foreach(entry IN LISTS ARG_ENTRIES)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${entry})
  endforeach()
  set(target skarvel_${folder})
  # A layer links only layers below it (cmake/Layers.cmake).
  list(FIND SKARVEL_LAYERS ${folder} own)
  foreach(dep IN LISTS ARG_DEPS)
    string(REGEX REPLACE "^skarvel_" "" depFolder "${dep}")
    list(FIND SKARVEL_LAYERS ${depFolder} depIndex)
    if(own GREATER_EQUAL 0 AND depIndex GREATER_EQUAL own)
      message(FATAL_ERROR "${target} links ${dep}, which is not below it in the layer order")
    endif()
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC skarvel_options ${ARG_DEPS} ${ARG_SYSTEM})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE skarvel_options ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
endfunction()

# skarvel_test_headers(<target>)
# GoogleTest and the standard headers most test files include, precompiled once for every test
# program: clang loads the precompiled header in a fraction of the time it takes to parse them
# again for every test file, a good part of the sanitizer build. One header serves them all (a
# test program's own definitions, such as SKARVEL_TEST_DATA, are not in it, and clang takes a
# macro the header lacks from the command line), so the build makes it once and keeps one copy
# on disc rather than one per program. gcc reads its precompiled headers slowly, so its builds
# parse them as written.
function(skarvel_test_headers target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT TARGET skarvel_test_pch)
    add_library(skarvel_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(skarvel_test_pch PRIVATE skarvel_options GTest::gtest GTest::gmock)
    target_precompile_headers(skarvel_test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <cmath> <cstdlib> <cstring> <filesystem> <fstream> <map>
      <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM skarvel_test_pch)
endfunction()

# skarvel_tests(<folder> [DEPS <targets>...])
# One GoogleTest program per folder of tests/, from every test_*.cpp in it.
function(skarvel_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE skarvel_${folder} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    SKARVEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    SKARVEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  skarvel_test_headers(${target})
  # Ten minutes: the tests that build a whole content set (mkcontent under the sanitizers) take
  # minutes on a machine busy with the other tests.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
