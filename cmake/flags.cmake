# Compiler flags shared by every target of the project.

# Floating-point results must not depend on the optimiser: no fused multiply-add unless written.
add_compile_options(-ffp-contract=off -fno-fast-math)

# The options that make the paths of __FILE__ (internal compiler errors, backtraces) start below
# `dir`. The compiler may see a path as written or relative to the build folder: ccache rewrites
# absolute paths that way under its base_dir, so that checkouts in several folders share a cache.
function(vorn_file_prefix_map_options out_var dir)
  set(options -ffile-prefix-map=${dir}/=)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${dir})
  string(REGEX REPLACE "/$" "" relative "${relative}")
  if(relative)
    list(APPEND options -ffile-prefix-map=${relative}/=)
  endif()
  set(${out_var} ${options} PARENT_SCOPE)
endfunction()

# Paths in __FILE__ are relative to the source root.
vorn_file_prefix_map_options(vorn_source_prefix_map ${CMAKE_SOURCE_DIR})
add_compile_options(${vorn_source_prefix_map})

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Warnings that point to real faults stop the build.
add_compile_options(
    -Werror=return-type
    -Werror=format
    -Werror=format-security
    -Werror=uninitialized
    -Werror=init-self
    -Werror=sequence-point
    -Werror=address
    -Werror=nonnull
    -Werror=dangling-else
    -Werror=misleading-indentation
    -Werror=implicit-fallthrough
    -Werror=unused-result
    -Werror=switch)
add_compile_options(
    $<$<COMPILE_LANGUAGE:CXX>:-Werror=delete-non-virtual-dtor>
    $<$<COMPILE_LANGUAGE:CXX>:-Werror=reorder>
    $<$<COMPILE_LANGUAGE:CXX>:-Werror=mismatched-new-delete>
    $<$<COMPILE_LANGUAGE:CXX>:-Werror=overloaded-virtual>)
if(CMAKE_C_COMPILER_ID STREQUAL "GNU" OR CMAKE_C_COMPILER_ID MATCHES "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:C>:-Werror=implicit-function-declaration>)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:-Werror=incompatible-pointer-types>)
endif()

string(TOLOWER "${VORN_SANITIZE}" vorn_sanitize)
# "on" and "address" both mean AddressSanitizer with UBSan; from here on it is "address". An
# empty value is "off".
if(vorn_sanitize STREQUAL "on")
  set(vorn_sanitize "address")
elseif(vorn_sanitize STREQUAL "")
  set(vorn_sanitize "off")
endif()
if(vorn_sanitize STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(vorn_sanitize STREQUAL "undefined")
  # UndefinedBehaviorSanitizer alone: far cheaper to build and run than with AddressSanitizer.
  add_compile_options(-fsanitize=undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=undefined)
elseif(vorn_sanitize STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT vorn_sanitize STREQUAL "off")
  message(FATAL_ERROR "VORN_SANITIZE must be OFF, ON, address, undefined or thread")
endif()
# How many times longer than the plain build's every deadline of the tests is, and for what: a
# sanitizer runs the same test several times slower. The tests' one helper of deadlines
# (src/kest/utils/test/deadline.h) and the CTest time-outs both scale by it.
if(vorn_sanitize STREQUAL "address")
  set(VORN_TEST_TIME_SCALE 3)
  set(VORN_TEST_TIME_SCALE_BUILD "AddressSanitizer")
elseif(vorn_sanitize STREQUAL "undefined")
  set(VORN_TEST_TIME_SCALE 2)
  set(VORN_TEST_TIME_SCALE_BUILD "UndefinedBehaviorSanitizer")
elseif(vorn_sanitize STREQUAL "thread")
  set(VORN_TEST_TIME_SCALE 5)
  set(VORN_TEST_TIME_SCALE_BUILD "ThreadSanitizer")
else()
  set(VORN_TEST_TIME_SCALE 1)
  set(VORN_TEST_TIME_SCALE_BUILD "plain")
endif()

# Every other warning in the project's code stops the build too, so that the build stays free of
# them. The dependencies' headers are system headers, whose warnings the compilers do not print.
# VORN_WERROR=OFF leaves them warnings: for a compiler that the project is not yet built with.
option(VORN_WERROR "Make every compiler warning in the project's code an error" ON)
if(VORN_WERROR)
  add_compile_options(-Werror)
  # g++ counts its "may be used uninitialized" guesses as -Wuninitialized; under ThreadSanitizer
  # they are wrong (std::variant copies, say), so there they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND vorn_sanitize STREQUAL "thread")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

# Whether UndefinedBehaviorSanitizer is in the build, alone or beside AddressSanitizer.
if(vorn_sanitize MATCHES "^(address|undefined)$")
  set(vorn_sanitize_undefined TRUE)
else()
  set(vorn_sanitize_undefined FALSE)
endif()
