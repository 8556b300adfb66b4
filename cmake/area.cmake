# vorn_area(NAME DIRS dir... [DEPS lib...] [TEST_DEPS lib...] [SHARDS count])
#
# One static library per area, made of the .cc files of the listed directories (relative to the
# calling CMakeLists.txt, not recursive). The *_test.cc files of the same directories form the
# area's GoogleTest binary, NAME_test, registered with CTest as NAME; with SHARDS, as NAME_1 to
# NAME_count, each running its share of the tests (GoogleTest's sharding), so that the longest
# binaries do not hold up a parallel run of CTest alone.
function(vorn_area name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SHARDS" "DIRS;DEPS;TEST_DEPS;GENERATED")
  set(sources ${ARG_GENERATED})
  set(tests)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc)
    foreach(file IN LISTS found)
      if(file MATCHES "_test\\.cc$")
        list(APPEND tests ${file})
      else()
        list(APPEND sources ${file})
      endif()
    endforeach()
  endforeach()

  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    # The libraries under src/ are the ones a program of its own links (the README's link lines
    # take every lib*.a of build/src); the target vorn_libraries builds just them.
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/src/" at)
    if(at EQUAL 0)
      set_property(GLOBAL APPEND PROPERTY VORN_LIBRARIES ${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  if(tests)
    add_executable(${name}_test ${tests})
    # Test code is built lightly optimised: it is most of the build's time and little of the
    # tests' run time. The code under test keeps the project's flags.
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
      target_compile_options(${name}_test PRIVATE -O1)
    endif()
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock
                                               GTest::gtest_main)
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
      add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
      vorn_set_test_environment(${name})
    else()
      foreach(shard RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${name}_${shard} COMMAND ${name}_test --gtest_brief=1)
        vorn_set_test_environment(${name}_${shard} "GTEST_TOTAL_SHARDS=${ARG_SHARDS}"
                                  "GTEST_SHARD_INDEX=${index}")
      endforeach()
    endif()
  endif()
endfunction()

# vorn_set_test_environment(NAME [VARIABLE=VALUE...]): what every test's process is given, after
# the variables given: the source folder and, under a sanitizer, its options and suppressions;
# and every test's time-out, 20 minutes scaled for the build (as the tests' own deadlines are,
# src/kest/utils/test/deadline.h): some seven times what the longest binary takes on an idle
# machine, so that only a test that hangs reaches it, and CTest ends it, says so and goes on. A
# test that sets its own TIMEOUT later keeps that.
# Under AddressSanitizer, LeakSanitizer leaves alone what the Vulkan driver and the validation
# layer keep until exit (cmake/asan_keep_vulkan_loaded.cc keeps them loaded so it can name them);
# under ThreadSanitizer, what happens inside them, which it cannot follow.
function(vorn_set_test_environment name)
  set(environment ${ARGN} "VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(vorn_sanitize_undefined)
    # A report of undefined behaviour ends the test; the stack says where it came from.
    list(APPEND environment "UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  if(vorn_sanitize STREQUAL "address")
    list(APPEND environment
         "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan_suppressions.txt")
  elseif(vorn_sanitize STREQUAL "thread")
    list(APPEND environment
         "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan_suppressions.txt")
  endif()
  math(EXPR timeout "1200 * ${VORN_TEST_TIME_SCALE}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
endfunction()

# vorn_without_vptr_check(TARGET): the distribution builds glslang without run-time type
# information, which the undefined behaviour sanitizer's check of dynamic types needs for the
# classes it derives from; TARGET, which derives from them, is built without that check.
function(vorn_without_vptr_check target)
  if(vorn_sanitize_undefined)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# vorn_test_glsl(TARGET): TARGET's tests compile GLSL with glslangValidator, which the SPIR-V
# reader's test helper finds through VORN_GLSLANG_VALIDATOR (where it is missing, those tests
# skip), the benchmarks' dense module in GLSL (bench/dense_module.h) among it.
function(vorn_test_glsl target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  find_program(VORN_TEST_GLSLANG_VALIDATOR glslangValidator)
  if(VORN_TEST_GLSLANG_VALIDATOR)
    target_compile_definitions(${target}
                               PRIVATE VORN_GLSLANG_VALIDATOR="${VORN_TEST_GLSLANG_VALIDATOR}")
  endif()
endfunction()

# vorn_keep_vulkan_loaded_under_asan(TARGET SCOPE): under AddressSanitizer, TARGET (and, with
# INTERFACE, every program linking it) keeps the Vulkan driver and layer loaded until exit.
function(vorn_keep_vulkan_loaded_under_asan target scope)
  if(vorn_sanitize STREQUAL "address")
    target_sources(${target} ${scope} ${CMAKE_SOURCE_DIR}/cmake/asan_keep_vulkan_loaded.cc)
    target_link_libraries(${target} ${scope} ${CMAKE_DL_LIBS})
  endif()
endfunction()

# vorn_benchmark(NAME [HEAP_ACCOUNTING] [DEPS lib...]): the Google Benchmark program bench/NAME.cc;
# with HEAP_ACCOUNTING it counts its heap bytes (bench/heap_accounting.h).
function(vorn_benchmark name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "HEAP_ACCOUNTING" "" "DEPS")
  if(NOT VORN_BUILD_BENCHMARKS OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc)
    return()
  endif()
  add_executable(${name} ${name}.cc)
  if(ARG_HEAP_ACCOUNTING)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/heap_accounting.cc)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# vorn_window_test(NAME COMMAND command...): a test that opens windows, run on an X server of its
# own (scripts/with-xvfb). Nothing is added where Xvfb is missing.
function(vorn_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "COMMAND")
  find_program(XVFB Xvfb)
  if(NOT XVFB)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb ${ARG_COMMAND})
  vorn_set_test_environment(${name})
endfunction()
