# Checks that no source includes a folder above its own in the layer order.
#   cmake -DROOT=<folder holding one subfolder per layer> -P cmake/CheckLayers.cmake
# Every `#include "<folder>/..."` of a .h or .cpp under ROOT/<layer>/ must name <layer> itself
# or a layer below it. ROOT/app/program/ and ROOT/program/ are the program: they may include
# any layer. Folders that are no layer (tests/support, test data) are not looked at.
# Prints one line per offending include and fails when there is any.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "CheckLayers: ROOT must name a folder (got '${ROOT}')")
endif()

# The folders a source of <folder> may include, into <out>.
function(allowed_layers folder out)
  list(FIND SKARVEL_LAYERS ${folder} index)
  if(index GREATER_EQUAL 0)
    math(EXPR count "${index} + 1")
    list(SUBLIST SKARVEL_LAYERS 0 ${count} allowed)
  elseif(DEFINED SKARVEL_LAYER_INCLUDES_${folder})
    set(allowed ${SKARVEL_LAYER_INCLUDES_${folder}})
  else()
    set(allowed "*")  # not a layer
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
list(SORT sources)
set(violations 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^(app/)?program/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${source}")
  allowed_layers(${folder} allowed)
  if(allowed STREQUAL "*")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  file(READ "${ROOT}/${source}" content)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
    if(line MATCHES "\"app/program/")
      set(target program)
    endif()
    # Only folders that are layers (or the program) count; "../support/x.h" and the like do not.
    list(FIND SKARVEL_LAYERS ${target} targetIndex)
    if(targetIndex LESS 0 AND NOT DEFINED SKARVEL_LAYER_INCLUDES_${target} AND NOT target STREQUAL "program")
      continue()
    endif()
    list(FIND allowed ${target} ok)
    if(ok LESS 0)
      string(FIND "${content}" "${line}" at)
      string(SUBSTRING "${content}" 0 ${at} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines lineNumber)
      math(EXPR lineNumber "${lineNumber} + 1")
      message("${source}:${lineNumber}: ${folder} includes ${target}, which is not below it")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layer order (cmake/Layers.cmake)")
endif()
list(LENGTH sources count)
message("layers: ${count} sources under ${ROOT} keep the layer order")
