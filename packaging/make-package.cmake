# Builds one release package. Called by the build as
#   cmake -DRELEASE_DIR=<dir> -DPACKAGE_NAME=<name> -DARCHIVE=<file>
#         -DFORMAT=<zip|gnutar> -DOBJCOPY=<objcopy> -DBINARIES=<files;...>
#         -DTEXTS=<files;...> -P make-package.cmake
# RELEASE_DIR is made afresh and ends up holding PACKAGE_NAME/ (what the
# archive holds: the binaries stripped, the texts), debug/ (each binary's
# debug information, which the stripped file names in its .gnu_debuglink),
# ARCHIVE and ARCHIVE.sha256, its checksum as sha256sum writes it. The texts
# of a zip, which is for Windows, get Windows' line ends (CR LF), so that
# every editor there shows them as lines.

foreach(var RELEASE_DIR PACKAGE_NAME ARCHIVE FORMAT OBJCOPY BINARIES TEXTS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make-package.cmake: ${var} is not set")
  endif()
endforeach()

set(stage ${RELEASE_DIR}/${PACKAGE_NAME})
set(debug ${RELEASE_DIR}/debug)
file(REMOVE_RECURSE ${RELEASE_DIR})
file(MAKE_DIRECTORY ${stage} ${debug})

# run(<working dir> <command...>): stops the package on the first failure.
function(run dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (${code}): ${shown}")
  endif()
endfunction()

set(entries)
foreach(binary IN LISTS BINARIES)
  get_filename_component(name ${binary} NAME)
  # The debug link records the file name and a checksum: gdb loads
  # NAME.debug when it lies beside the binary or in a .debug/ folder there.
  run(${debug} ${OBJCOPY} --only-keep-debug ${binary} ${name}.debug)
  run(${debug} ${OBJCOPY} --strip-debug --strip-unneeded
      --add-gnu-debuglink=${name}.debug ${binary} ${stage}/${name})
  list(APPEND entries ${PACKAGE_NAME}/${name})
endforeach()

foreach(text IN LISTS TEXTS)
  get_filename_component(name ${text} NAME)
  if(FORMAT STREQUAL "zip")
    file(READ ${text} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${stage}/${name} "${content}")
  else()
    file(COPY ${text} DESTINATION ${stage})
  endif()
  list(APPEND entries ${PACKAGE_NAME}/${name})
endforeach()

if(FORMAT STREQUAL "gnutar")
  set(mode cfz)
else()
  set(mode cf)
endif()
run(${RELEASE_DIR} ${CMAKE_COMMAND} -E tar ${mode} ${ARCHIVE} --format=${FORMAT}
    -- ${entries})

file(SHA256 ${ARCHIVE} checksum)
get_filename_component(archive_name ${ARCHIVE} NAME)
file(WRITE ${ARCHIVE}.sha256 "${checksum}  ${archive_name}\n")
