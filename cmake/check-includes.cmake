# cmake -DSOURCE_DIR=<tree> -DTABLE=<layers table> -P check-includes.cmake
#
# Fails when a source file of a layer includes, in quotes, a file of a layer
# it may not reach, and names each such include. The table (written by
# cmake/CorvaneLayers.cmake) sets LAYERS and, per layer, LAYER_<name>_PATHS
# (its folders and files) and LAYER_<name>_REACH (itself and every layer
# below it). A file belongs to the layer with the longest path that holds
# it; an include is looked up beside the including file first, then from
# the top of the tree, as the compiler does; one found in neither place
# (a generated or a system header) is not ours to check.
cmake_minimum_required(VERSION 3.20)
include(${TABLE})

# layer_of(<var> <path relative to SOURCE_DIR>): the layer, or "" for none.
function(layer_of var path)
  set(best "")
  set(best_length -1)
  foreach(layer IN LISTS LAYERS)
    foreach(layer_path IN LISTS LAYER_${layer}_PATHS)
      string(LENGTH "${layer_path}" length)
      string(FIND "${path}/" "${layer_path}/" at)
      if(at EQUAL 0 AND length GREATER best_length)
        set(best ${layer})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${var} "${best}" PARENT_SCOPE)
endfunction()

# resolve(<var> <including file> <include>): the included file relative to
# SOURCE_DIR, or "" when it is not in the tree.
function(resolve var from include)
  get_filename_component(from_dir "${from}" DIRECTORY)
  set(found "")
  foreach(candidate "${from_dir}/${include}" "${include}")
    cmake_path(NORMAL_PATH candidate)
    string(REGEX REPLACE "^/" "" candidate "${candidate}")
    if(NOT found AND NOT candidate MATCHES "^\\.\\./"
       AND EXISTS "${SOURCE_DIR}/${candidate}"
       AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
      set(found "${candidate}")
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

set(sources)
foreach(layer IN LISTS LAYERS)
  foreach(layer_path IN LISTS LAYER_${layer}_PATHS)
    if(IS_DIRECTORY "${SOURCE_DIR}/${layer_path}")
      file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
           "${SOURCE_DIR}/${layer_path}/*.h" "${SOURCE_DIR}/${layer_path}/*.cpp")
      list(APPEND sources ${found})
    elseif(EXISTS "${SOURCE_DIR}/${layer_path}")
      list(APPEND sources "${layer_path}")
    else()
      message(FATAL_ERROR "layer ${layer}: no ${layer_path} in ${SOURCE_DIR}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)

set(checked 0)
set(upward 0)
foreach(source IN LISTS sources)
  layer_of(source_layer "${source}")
  file(STRINGS "${SOURCE_DIR}/${source}" lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" include "${line}")
    resolve(target "${source}" "${include}")
    if(NOT target)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    layer_of(target_layer "${target}")
    if(target_layer AND NOT target_layer IN_LIST LAYER_${source_layer}_REACH)
      message("${source}: includes \"${include}\": layer ${source_layer} "
              "may not reach layer ${target_layer}")
      math(EXPR upward "${upward} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources file_count)
if(upward GREATER 0)
  message(FATAL_ERROR "${upward} include(s) against the layering")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no include checked in ${file_count} files: wrong tree?")
endif()
message("${checked} includes in ${file_count} files, none against the layering")
