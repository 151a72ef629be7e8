# Runs a command-line tool once and checks how it ended. Called by CTest as
#   cmake -DTOOL=<exe> [-DEMULATOR=<runner>] -DARGC=<n> -DARG0=... \
#         -DEXIT=<code> [-DSTDOUT=<regex>] [-DNOT_STDOUT=<regex>] \
#         [-DSTDERR=<regex>] -P run_cli.cmake
# The exit code must equal EXIT and stdout match STDOUT (and not NOT_STDOUT).
# With STDERR, stderr must be exactly one line matching it; without, empty.
# Arguments travel one per variable, so they may hold blanks, quotes,
# parentheses and commas.

set(command)
if(EMULATOR)
  list(APPEND command ${EMULATOR})
endif()
list(APPEND command ${TOOL})
if(ARGC GREATER 0)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    list(APPEND command "${ARG${i}}")
  endforeach()
endif()

execute_process(COMMAND ${command}
                RESULT_VARIABLE code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
# Windows programs end lines with CR LF.
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")

set(problems)
if(NOT "${code}" STREQUAL "${EXIT}")
  list(APPEND problems "exit code ${code}, expected ${EXIT}")
endif()
if(DEFINED STDOUT AND NOT "${out}" MATCHES "${STDOUT}")
  list(APPEND problems "stdout does not match: ${STDOUT}")
endif()
if(DEFINED NOT_STDOUT AND NOT "${NOT_STDOUT}" STREQUAL "" AND
   "${out}" MATCHES "${NOT_STDOUT}")
  list(APPEND problems "stdout matches what it must not: ${NOT_STDOUT}")
endif()
if(DEFINED STDERR AND NOT "${STDERR}" STREQUAL "")
  string(REGEX MATCHALL "\n" breaks "${err}")
  list(LENGTH breaks lines)
  if(NOT lines EQUAL 1 OR NOT "${err}" MATCHES "\n$")
    list(APPEND problems "stderr is not one line")
  endif()
  if(NOT "${err}" MATCHES "${STDERR}")
    list(APPEND problems "stderr does not match: ${STDERR}")
  endif()
elseif(NOT "${err}" STREQUAL "")
  list(APPEND problems "stderr is not empty")
endif()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${problems}\n--- stdout\n${out}--- stderr\n${err}---")
endif()
