# Writes OUTPUT, a C++ source holding every file of DIRECTORY as a resource of type TYPE and the
# module's exported resource table. Run by tessark_embed_resources at build time.
cmake_minimum_required(VERSION 3.25)
file(GLOB _files LIST_DIRECTORIES false ${DIRECTORY}/*)
# Hidden files (.gitattributes and the like) are not resources.
list(FILTER _files EXCLUDE REGEX "/\\.[^/]*$")
list(SORT _files)

set(_arrays "")
set(_entries "")
set(_names "")
set(_count 0)
foreach(_file ${_files})
  get_filename_component(_name ${_file} NAME)
  string(TOLOWER "${_name}" _lower)
  if(_lower IN_LIST _names)
    message(FATAL_ERROR "${DIRECTORY}: two resources named ${_name} apart only by case")
  endif()
  list(APPEND _names "${_lower}")
  if(_name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${_file}: a resource name may not hold quotes or backslashes")
  endif()
  file(SIZE ${_file} _size)
  file(READ ${_file} _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  # Sixteen bytes a line keep the source readable.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 _line)
  string(REGEX REPLACE "(${_line})" "\\1\n    " _bytes "${_bytes}")
  if(_size EQUAL 0)
    set(_bytes "0")
  endif()
  string(APPEND _arrays "// ${_name}\nconst unsigned char resource${_count}[] = {\n    ${_bytes}\n};\n")
  string(APPEND _entries "    {\"${TYPE}\", \"${_name}\", resource${_count}, ${_size}},\n")
  math(EXPR _count "${_count} + 1")
endforeach()
if(_count EQUAL 0)
  set(_entries "    {nullptr, nullptr, nullptr, 0},\n")
endif()

set(_source "// Generated from ${DIRECTORY}; do not edit.
#include <platform_hooks.h>

namespace {
${_arrays}
const tessark::platform::ModuleResource entries[] = {
${_entries}};
}  // namespace

extern \"C\" __attribute__((visibility(\"default\")))
const tessark::platform::ModuleResourceTable TessarkModuleResources = {entries, ${_count}};
")
file(WRITE ${OUTPUT} "${_source}")
