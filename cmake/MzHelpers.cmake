# Helpers shared by every folder of the tree.
#
#   mz_add_tests(<target> SOURCES <files...> LIBS <targets...> [RESOURCE_LOCK <name>])
#       one GoogleTest executable for a folder's tests/; every test case is
#       registered with CTest (discovered when ctest runs) with a time-out;
#       tests under one RESOURCE_LOCK name never run at the same time.
#   mz_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [CORPUS <dir>])
#       a libFuzzer target, built only in the fuzz preset (clang).
#   mz_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
#       a Google Benchmark program under bench/, built but never run as a test.
#   mz_add_subfolders()
#       adds each subfolder that has a CMakeLists.txt (fuzz, bench and data areas).
#   mz_use_templates(<target>)
#       the generated project and parameter templates, built first and named
#       to the code as MZ_PROJECT_TEMPLATE and MZ_PARAM_TEMPLATE.
#   mz_use_crx2rnx(<target>)
#       the Compact RINEX tool, built first, its folder named as MZ_TOOL_DIR.
#   mz_check_below_desktop(<folders...>)
#       stops the configuration when a target defined under one of the
#       folders links a desktop_* library, directly or through the libraries
#       it links.
#   mz_check_targets_below_desktop(<targets...>)
#       the same for the targets named.
#   mz_library_warnings_as_errors()
#       -Werror on every library of the tree (tests, benchmarks, fuzz targets
#       and test helpers excepted), for MZ_WERROR=ON.

# Real GNSS files the tests read, kept in the repository (testdata/README.md).
set(MZ_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/testdata")
set(MZ_TEST_TIMEOUT 300 CACHE STRING "Time-out of one test case in seconds")
set_property(GLOBAL PROPERTY MZ_FUZZERS "")

function(mz_add_tests target)
  if(NOT MZ_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  set(_lock "")
  if(ARG_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  # platform_utils: mztest's temporary folders stand on the foundation's.
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} platform_utils GTest::gmock GTest::gtest_main)
  # Helpers shared by tests of several folders (loopback servers and the like).
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_compile_definitions(${target} PRIVATE
    MZ_TESTDATA_DIR="${MZ_TESTDATA_DIR}"
    MZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MZ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${MZ_TEST_TIMEOUT} ${_lock}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MZ_TESTDATA_DIR=${MZ_TESTDATA_DIR}")
endfunction()

function(mz_add_fuzzer name)
  if(NOT MZ_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_utils)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  if(ARG_CORPUS)
    set_target_properties(${name} PROPERTIES MZ_CORPUS ${ARG_CORPUS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MZ_FUZZERS ${name})
  # The seed corpus, if any, is listed beside the binary for scripts/fuzz.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers/${name}.corpus "${ARG_CORPUS}")
endfunction()

function(mz_add_benchmark name)
  if(NOT MZ_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_utils benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testsupport)
  target_compile_definitions(${name} PRIVATE MZ_TESTDATA_DIR="${MZ_TESTDATA_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(mz_add_subfolders)
  file(GLOB _subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(sub IN LISTS _subs)
    if(IS_DIRECTORY ${sub} AND EXISTS ${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

function(mz_use_templates target)
  if(TARGET ${target} AND TARGET mz_templates)
    add_dependencies(${target} mz_templates)
    target_compile_definitions(${target} PRIVATE
      MZ_PROJECT_TEMPLATE="${CMAKE_BINARY_DIR}/bin/ProjectTemplate.wqa"
      MZ_PARAM_TEMPLATE="${CMAKE_BINARY_DIR}/bin/paramclear.zqd")
  endif()
endfunction()

function(mz_use_crx2rnx target)
  if(TARGET ${target})
    add_dependencies(${target} crx2rnx)
    target_compile_definitions(${target} PRIVATE MZ_TOOL_DIR="$<TARGET_FILE_DIR:crx2rnx>")
  endif()
endfunction()

# The libraries `target` links, directly and through each linked target of
# the build (imported targets and generator expressions are not followed).
function(_mz_linked_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t} OR _t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_imported ${_t} IMPORTED)
    if(_imported)
      continue()
    endif()
    get_target_property(_type ${_t} TYPE)
    set(_libs "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_t} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _libs ${_direct})
      endif()
    endif()
    get_target_property(_iface ${_t} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _libs ${_iface})
    endif()
    foreach(_l IN LISTS _libs)
      if(NOT _l MATCHES "^\\$<" AND NOT _l IN_LIST _seen)
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(mz_check_below_desktop)
  set(_dirs "")
  foreach(_f IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${_f}/CMakeLists.txt)
      list(APPEND _dirs ${CMAKE_SOURCE_DIR}/${_f})
    endif()
  endforeach()
  set(_targets "")
  while(_dirs)
    list(POP_FRONT _dirs _d)
    get_property(_t DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_sub DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _targets ${_t})
    list(APPEND _dirs ${_sub})
  endwhile()
  mz_check_targets_below_desktop(${_targets})
endfunction()

function(mz_check_targets_below_desktop)
  foreach(_t IN LISTS ARGN)
    _mz_linked_closure(${_t} _closure)
    foreach(_l IN LISTS _closure)
      if(_l MATCHES "^desktop_")
        message(FATAL_ERROR "${_t} links ${_l}: it must not depend on the desktop")
      endif()
    endforeach()
  endforeach()
endfunction()

# Every library defined in the tree, found folder by folder; those of tests,
# benchmarks, fuzz targets and test helpers are left out.
function(mz_library_warnings_as_errors)
  set(_dirs ${CMAKE_SOURCE_DIR})
  while(_dirs)
    list(POP_FRONT _dirs _d)
    get_property(_sub DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    if(_d MATCHES "/([a-z]*tests|testsupport|bench|fuzz)(/|$)")
      continue()
    endif()
    get_property(_targets DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
      get_target_property(_type ${_t} TYPE)
      if(_type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
        target_compile_options(${_t} PRIVATE -Werror)
      endif()
    endforeach()
  endwhile()
endfunction()
