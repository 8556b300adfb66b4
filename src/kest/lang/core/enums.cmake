# kest_enum_sources(<variable> AREA <stem prefix>)
#
# Generates the enumerations of enums.def whose header stems lie in the area (for example
# kest/lang/core) into ${CMAKE_BINARY_DIR}/gen/src, and sets <variable> to the generated files,
# for the GENERATED argument of vorn_area.
function(kest_enum_sources variable)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "AREA" "")
  set(description ${CMAKE_SOURCE_DIR}/src/kest/lang/core/enums.def)
  set(generator ${CMAKE_SOURCE_DIR}/src/kest/lang/core/enums.py)
  set(out_dir ${CMAKE_BINARY_DIR}/gen/src)

  # The set of output files follows the description, so a change to either reruns CMake.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description} ${generator})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${generator} --description ${description} --area ${ARG_AREA}
            --list
    OUTPUT_VARIABLE stems
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "enums.py failed:\n${errors}")
  endif()
  string(STRIP "${stems}" stems)
  string(REPLACE "\n" ";" stems "${stems}")

  set(outputs)
  foreach(stem IN LISTS stems)
    list(APPEND outputs ${out_dir}/${stem}_autogen.h ${out_dir}/${stem}_autogen.cc)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${generator} --description ${description} --area ${ARG_AREA}
            --out ${out_dir}
    DEPENDS ${description} ${generator}
    COMMENT "Generating the enumerations of ${ARG_AREA}"
    VERBATIM)
  set(${variable} ${outputs} PARENT_SCOPE)
endfunction()
