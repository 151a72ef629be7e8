# The layers of the sources, each allowed to include its own files and those
# of the layers below it, nothing else. Every layer gets an include root in
# the build tree, layers/<name>/, holding links to exactly those files, and
# its targets compile against that root instead of the whole source tree: an
# include that runs upward does not compile. The same table feeds the check
# over every source file, headers no target compiles included
# (cmake/check-includes.cmake, run as a test).
include_guard(GLOBAL)

set(CORVANE_LAYERS_DIR ${PROJECT_BINARY_DIR}/layers)
set(CORVANE_LAYERS)

# corvane_layer(<name> PATHS <paths...> [BELOW <layers...>])
# Declares a layer: its folders or files, relative to the source tree, and
# the layers right below it (declared before it). It may reach those layers
# and, through them, every layer under them.
function(corvane_layer name)
  cmake_parse_arguments(ARG "" "" "PATHS;BELOW" ${ARGN})
  set(reach ${name})
  foreach(below IN LISTS ARG_BELOW)
    if(NOT below IN_LIST CORVANE_LAYERS)
      message(FATAL_ERROR "layer ${name}: no layer ${below} declared before it")
    endif()
    list(APPEND reach ${CORVANE_LAYER_${below}_REACH})
  endforeach()
  list(REMOVE_DUPLICATES reach)

  set(paths ${ARG_PATHS})
  foreach(layer IN LISTS reach)
    list(APPEND paths ${CORVANE_LAYER_${layer}_PATHS})
  endforeach()
  list(REMOVE_DUPLICATES paths)

  # Links, made afresh at every configure so that none outlives the table. A
  # path inside a folder that is linked already is there through it.
  set(root ${CORVANE_LAYERS_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(path IN LISTS paths)
    set(covered FALSE)
    foreach(other IN LISTS paths)
      string(FIND "${path}" "${other}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "layer ${name}: no ${path} in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()

  set(CORVANE_LAYER_${name}_PATHS ${ARG_PATHS} PARENT_SCOPE)
  set(CORVANE_LAYER_${name}_REACH ${reach} PARENT_SCOPE)
  set(CORVANE_LAYER_${name}_ROOT ${root} PARENT_SCOPE)
  set(CORVANE_LAYERS ${CORVANE_LAYERS} ${name} PARENT_SCOPE)
endfunction()

# corvane_layer_target(<target> <layer>)
# Compiles <target> against its layer's include root; a library passes the
# root on to what links it.
function(corvane_layer_target target layer)
  if(NOT layer IN_LIST CORVANE_LAYERS)
    message(FATAL_ERROR "${target}: no layer ${layer}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  elseif(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
    set(scope PUBLIC)
  else()
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} ${CORVANE_LAYER_${layer}_ROOT})
endfunction()

# corvane_layer_folder(<layer>)
# Compiles every target of the calling folder and the folders below it
# against the layer's include root: for the top layers (tests, benchmarks,
# fuzzing), whose folders hold many programs of one layer.
macro(corvane_layer_folder layer)
  if(NOT "${layer}" IN_LIST CORVANE_LAYERS)
    message(FATAL_ERROR "no layer ${layer}")
  endif()
  include_directories(${CORVANE_LAYER_${layer}_ROOT})
endmacro()

# corvane_add_include_check(<test name>)
# The test that no source file includes a file of a layer it may not reach,
# and <test name>_catches, the same check over a small tree with an upward
# and a sideways include planted, and an upward one from a floor that lies
# inside its layer's folder (as driver/dialects/ inside driver/), which it
# must name.
function(corvane_add_include_check name)
  set(check ${PROJECT_SOURCE_DIR}/cmake/check-includes.cmake)
  set(table ${CORVANE_LAYERS_DIR}/table.cmake)
  set(text "set(LAYERS ${CORVANE_LAYERS})\n")
  foreach(layer IN LISTS CORVANE_LAYERS)
    string(APPEND text
      "set(LAYER_${layer}_PATHS ${CORVANE_LAYER_${layer}_PATHS})\n"
      "set(LAYER_${layer}_REACH ${CORVANE_LAYER_${layer}_REACH})\n")
  endforeach()
  file(WRITE ${table} "${text}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DTABLE=${table} -P ${check})

  set(planted ${CORVANE_LAYERS_DIR}/planted)
  file(REMOVE_RECURSE ${planted})
  file(WRITE ${planted}/table.cmake
    "set(LAYERS low inner high side)\n"
    "set(LAYER_low_PATHS low)\nset(LAYER_low_REACH low)\n"
    "set(LAYER_inner_PATHS high/inner)\nset(LAYER_inner_REACH inner low)\n"
    "set(LAYER_high_PATHS high)\nset(LAYER_high_REACH high inner low)\n"
    "set(LAYER_side_PATHS side)\nset(LAYER_side_REACH side low)\n")
  file(WRITE ${planted}/tree/low/base.h "#pragma once\n")
  file(WRITE ${planted}/tree/low/base.cpp
    "#include \"base.h\"\n#include <string>\n#include \"high/top.h\"\n")
  file(WRITE ${planted}/tree/high/top.h
    "#pragma once\n#include \"low/base.h\"\n#include \"../low/base.h\"\n"
    "#include \"inner/part.h\"\n")
  file(WRITE ${planted}/tree/high/inner/part.h
    "#pragma once\n#include \"low/base.h\"\n#include \"high/top.h\"\n")
  file(WRITE ${planted}/tree/side/next.cpp
    "#include \"low/base.h\"\n  #  include \"high/top.h\" // sideways\n")
  add_test(NAME ${name}_catches
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${planted}/tree
                   -DTABLE=${planted}/table.cmake -P ${check})
  set_tests_properties(${name}_catches PROPERTIES PASS_REGULAR_EXPRESSION
    "^high/inner/part.h: includes \"high/top.h\": layer inner may not reach layer high\nlow/base.cpp: includes \"high/top.h\": layer low may not reach layer high\nside/next.cpp: includes \"high/top.h\": layer side may not reach layer high\nCMake Error at [^\n]*:\n  3 include\\(s\\) against the layering\n")
endfunction()
