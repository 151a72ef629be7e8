# The project's version, PROJECT_VERSION, reaches the code through one
# generated header and the Windows binaries through a version resource.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/CorvaneArchitecture.cmake)

set(CORVANE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${CORVANE_GENERATED_INCLUDE_DIR}/corvane/version.h @ONLY)
add_library(corvane_version INTERFACE)
target_include_directories(corvane_version INTERFACE
                           ${CORVANE_GENERATED_INCLUDE_DIR})

# corvane_add_version_resource(<target> <description>)
# Gives a Windows executable or DLL a version resource: file and product
# version, product name, the description shown in the file's properties,
# which ends with the architecture, e.g. ", 64-bit (x64)". Elsewhere it does
# nothing.
function(corvane_add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(CORVANE_RC_FILE_TYPE VFT_APP)
  else()
    set(CORVANE_RC_FILE_TYPE VFT_DLL)
  endif()
  set(CORVANE_RC_TARGET ${target})
  set(CORVANE_RC_DESCRIPTION "${description}, ${CORVANE_ARCH_TEXT}")
  get_target_property(CORVANE_RC_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT CORVANE_RC_INTERNAL_NAME)
    set(CORVANE_RC_INTERNAL_NAME ${target})
  endif()
  # configure_file fills in the version; file(GENERATE) the file name, which
  # is known only at generation time.
  set(template ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${template} @ONLY)
  file(GENERATE OUTPUT ${resource} INPUT ${template})
  target_sources(${target} PRIVATE ${resource})
endfunction()
