# tessark_embed_resources(<target> TYPE <type> DIRECTORY <dir>)
# Every file of <dir> (hidden ones aside) becomes a resource of <target>'s module: type <type>, named by its file name
# (looked up without regard to case), its bytes exactly as stored (no NUL added). The table is
# exported as the module's carried resources, which the platform registers when it loads the
# module. Adding a file to <dir> re-runs the configuration.
set(TESSARK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake)

function(tessark_embed_resources target)
  cmake_parse_arguments(E "" "TYPE;DIRECTORY" "" ${ARGN})
  if(NOT E_TYPE OR NOT E_DIRECTORY)
    message(FATAL_ERROR "tessark_embed_resources: TYPE and DIRECTORY are required")
  endif()
  get_filename_component(_dir ${E_DIRECTORY} ABSOLUTE)
  file(GLOB _files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${_dir}/*)
  list(FILTER _files EXCLUDE REGEX "/\\.[^/]*$")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_out} -DTYPE=${E_TYPE} -DDIRECTORY=${_dir}
            -P ${TESSARK_EMBED_SCRIPT}
    DEPENDS ${_files} ${TESSARK_EMBED_SCRIPT}
    COMMENT "Embedding ${E_TYPE} resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
