# Resources of a module (docs/resources.md).
#
# zev_add_resources(<target> <sources.zrc...> [INCLUDE_DIRS dirs...])
#   Compiles the sources into the target with zev-rescomp: a program or a
#   shared library registers them under its own module handle when it loads.
#   A static library's resources go into every program or shared library
#   that links it (the generated object is kept by an --undefined anchor).
#
# zev_add_resource_module(<target> FILE <file name> SOURCES <sources.zrc...>
#                         [INCLUDE_DIRS dirs...])
#   A resource-only module: a shared object without code of its own, named
#   exactly FILE (for example "Z32ENG.LNG"), in the program directory. A
#   program loads it as a library and reads it through its module handle.

function(_zev_compile_resources target out flags)
  cmake_parse_arguments(R "" "" "SOURCES;INCLUDE_DIRS" ${ARGN})
  if(NOT R_SOURCES)
    message(FATAL_ERROR "${target}: no resource sources given")
  endif()
  set(srcs)
  foreach(s ${R_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  set(incs)
  foreach(d ${R_INCLUDE_DIRS})
    get_filename_component(abs ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND incs -I ${abs})
  endforeach()
  string(MAKE_C_IDENTIFIER ${target} ident)
  add_custom_command(
    OUTPUT ${out}
    COMMAND zev-rescomp -o ${out} --depfile ${out}.d --anchor zev_resources_${ident} ${flags} ${incs} ${srcs}
    DEPENDS zev-rescomp ${srcs}
    DEPFILE ${out}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
endfunction()

function(zev_add_resources target)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS" ${ARGN})
  get_target_property(type ${target} TYPE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(flags)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(flags --export)
  endif()
  _zev_compile_resources(${target} ${out} "${flags}" SOURCES ${R_UNPARSED_ARGUMENTS} INCLUDE_DIRS ${R_INCLUDE_DIRS})
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE zev_win32)
  if(type STREQUAL "STATIC_LIBRARY")
    string(MAKE_C_IDENTIFIER ${target} ident)
    target_link_options(${target} INTERFACE "LINKER:--undefined=zev_resources_${ident}")
  endif()
endfunction()

function(zev_add_resource_module target)
  cmake_parse_arguments(R "" "FILE" "SOURCES;INCLUDE_DIRS" ${ARGN})
  if(NOT R_FILE)
    message(FATAL_ERROR "${target}: FILE names the module's file")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  _zev_compile_resources(${target} ${out} "--resource-only" SOURCES ${R_SOURCES} INCLUDE_DIRS ${R_INCLUDE_DIRS})
  add_library(${target} MODULE ${out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${R_FILE})
endfunction()
