# Generation of the typed bindings from the XSD files (tools/bindgen).
#
#   mgmtapi_generate_bindings(<out_sources_var> <out_include_dir_var>
#     INCLUDE_DIR <dir>      root of the generated C headers (<dir>/mgmtapi/bindings/<s>.h)
#     SOURCE_DIR <dir>       generated <s>.cc and <s>_desc.h
#     SCHEMA_ROOT <dir>      the schemas' root folder (paths in messages are shown from it)
#     SCHEMAS <xsd>...       the files to generate code for, all in one run
#     [DEPENDS <file>...]    further files the run reads (schemas of another run that
#                            these include)
#     [OUT_HEADERS <var>])   receives the generated C headers, for installation
#
# One custom command runs the generator over every schema at once: base names
# and record names are global, so the generator must see them all together.
include_guard(GLOBAL)

find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(MGMTAPI_BINDGEN ${CMAKE_CURRENT_LIST_DIR}/../tools/bindgen/bindgen.py)
get_filename_component(MGMTAPI_BINDGEN ${MGMTAPI_BINDGEN} ABSOLUTE)

function(mgmtapi_generate_bindings out_sources out_include_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "INCLUDE_DIR;SOURCE_DIR;SCHEMA_ROOT;OUT_HEADERS"
                        "SCHEMAS;DEPENDS")
  foreach(required INCLUDE_DIR SOURCE_DIR SCHEMA_ROOT)
    if(NOT arg_${required})
      message(FATAL_ERROR "mgmtapi_generate_bindings: ${required} is required")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mgmtapi_generate_bindings: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()

  set(sources)
  set(headers)
  set(outputs)
  set(schemas)
  foreach(xsd IN LISTS arg_SCHEMAS)
    get_filename_component(xsd ${xsd} ABSOLUTE)
    list(APPEND schemas ${xsd})
    # The generator's output name: the base name with every character that
    # cannot stand in a C identifier turned into an underscore.
    get_filename_component(name ${xsd} NAME_WLE)
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name "${name}")
    list(APPEND headers ${arg_INCLUDE_DIR}/mgmtapi/bindings/${name}.h)
    list(APPEND sources ${arg_SOURCE_DIR}/${name}.cc)
    list(APPEND outputs ${arg_INCLUDE_DIR}/mgmtapi/bindings/${name}.h
                        ${arg_SOURCE_DIR}/${name}_desc.h ${arg_SOURCE_DIR}/${name}.cc)
  endforeach()

  if(schemas)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND Python3::Interpreter ${MGMTAPI_BINDGEN}
              --include-dir ${arg_INCLUDE_DIR}
              --source-dir ${arg_SOURCE_DIR}
              --schema-root ${arg_SCHEMA_ROOT}
              ${schemas}
      DEPENDS ${schemas} ${arg_DEPENDS} ${MGMTAPI_BINDGEN}
      COMMENT "Generating the bindings of ${arg_SCHEMA_ROOT}"
      VERBATIM)
  endif()

  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_include_dir} ${arg_INCLUDE_DIR} PARENT_SCOPE)
  if(arg_OUT_HEADERS)
    set(${arg_OUT_HEADERS} ${headers} PARENT_SCOPE)
  endif()
endfunction()
