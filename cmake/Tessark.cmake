# Shared build helpers.

# Adds every immediate subdirectory of the current source directory that has a CMakeLists.txt.
macro(tessark_add_subdirectories)
  file(GLOB _tessark_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _tessark_children)
  foreach(_child ${_tessark_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND
       EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Shared objects are linked with every symbol resolved, except in clang sanitizer builds: clang
# puts the sanitizer runtimes into executables only, and shared objects find them at load time.
function(tessark_link_no_undefined target)
  if(NOT ((TESSARK_SANITIZE OR TESSARK_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# In fuzzing builds the engine and its plug-ins report the code they reach, so that the fuzz
# targets that drive them through the engine are guided by it.
function(tessark_fuzz_coverage target)
  if(TESSARK_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# tessark_plugin(<target> FILE <file name without .so> SOURCES ... [LINK ...] [OUTPUT_DIR dir])
# A channel plug-in: a shared object named by its type GUID (or a fixed name such as
# "chunkreader"), placed flat in the installation's channels directory, finding its base-class
# plug-ins beside it, the engine in ../lib and other libraries in ../3rd.
function(tessark_plugin target)
  cmake_parse_arguments(P "" "FILE;OUTPUT_DIR" "SOURCES;LINK" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${TESSARK_CHANNELS_DIR})
  endif()
  add_library(${target} SHARED ${P_SOURCES})
  # An installed plug-in finds everything relative to itself, so a moved installation never
  # reaches back into this build tree; only plug-ins kept outside it (test fixtures) also name
  # the build's library directory.
  set(_rpath "$ORIGIN;$ORIGIN/../lib;$ORIGIN/../3rd")
  if(NOT P_OUTPUT_DIR STREQUAL TESSARK_CHANNELS_DIR)
    list(APPEND _rpath "${TESSARK_INSTALL_DIR}/lib")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${P_FILE}
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR}
    BUILD_RPATH "${_rpath}")
  target_link_libraries(${target} PRIVATE ${P_LINK})
  tessark_link_no_undefined(${target})
  tessark_fuzz_coverage(${target})
  if(TESSARK_SANITIZE)
    # Plug-ins call other plug-ins' classes through headers without linking them, so the
    # type information a vptr check needs is not theirs to see.
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
  if(P_OUTPUT_DIR STREQUAL TESSARK_CHANNELS_DIR)
    # Installed plug-ins: the demo project is made once all of them are built.
    set_property(GLOBAL APPEND PROPERTY TESSARK_PLUGIN_TARGETS ${target})
  endif()
endfunction()

# tessark_test(<target> SOURCES ... [LINK ...]) — a GoogleTest executable registered with CTest.
function(tessark_test target)
  cmake_parse_arguments(T "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_LINK} GTest::gtest GTest::gtest_main)
  if(TESSARK_SANITIZE)
    # Tests call plug-in classes through their headers, like the plug-ins themselves.
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
  # Paths reach tests as compile definitions.
  target_compile_definitions(${target} PRIVATE TESSARK_TEST_INSTALL_DIR="${TESSARK_INSTALL_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
