# kest_intrinsic_table(<variable> DESCRIPTION <file.def> OUT <stem> NAMESPACE <ns> TABLE <name>
#                      HEADER <header> BUILTIN_ENUM <enum> BUILTIN_HEADER <header>
#                      [BASE <file.def>...] [INCLUDE <header>...])
#
# Generates the overload table described by DESCRIPTION into ${CMAKE_BINARY_DIR}/gen/src/<stem>.cc
# and sets <variable> to the generated file, for the GENERATED argument of vorn_area. The
# generator checks the figures that the description expects and fails the build when they differ.
# BASE names the descriptions that DESCRIPTION starts from (its `base` lines), so that a change to
# them regenerates the table. INCLUDE names the headers of the description's own patterns.
function(kest_intrinsic_table variable)
  cmake_parse_arguments(PARSE_ARGV 1 ARG ""
                        "DESCRIPTION;OUT;NAMESPACE;TABLE;HEADER;BUILTIN_ENUM;BUILTIN_HEADER" "BASE;INCLUDE")
  set(generator ${CMAKE_SOURCE_DIR}/src/kest/lang/core/intrinsic/intrinsic_gen.py)
  set(output ${CMAKE_BINARY_DIR}/gen/src/${ARG_OUT}.cc)
  file(RELATIVE_PATH description_name ${CMAKE_SOURCE_DIR} ${ARG_DESCRIPTION})
  set(includes)
  foreach(header IN LISTS ARG_INCLUDE)
    list(APPEND includes --include ${header})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${generator} --description ${ARG_DESCRIPTION}
            --description-name ${description_name} --out ${output} --namespace ${ARG_NAMESPACE}
            --table ${ARG_TABLE} --header ${ARG_HEADER} --builtin-enum ${ARG_BUILTIN_ENUM}
            --builtin-header ${ARG_BUILTIN_HEADER} ${includes}
    DEPENDS ${ARG_DESCRIPTION} ${ARG_BASE} ${generator}
    COMMENT "Generating the overload table ${ARG_TABLE}"
    VERBATIM)
  set(${variable} ${output} PARENT_SCOPE)
endfunction()
