# GoogleTest from Debian's sources, built with the same toolchain, and the
# helpers that declare test binaries. Each binary is one CTest test, so under
# Wine each runs as a single Wine process; each of its cases is a CTest test
# too, labelled "case", for running one alone (make test leaves them out).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/CorvaneArchitecture.cmake)

set(CORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${CORVANE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
# Built with the standard of the tests that link it.
set_target_properties(gtest gtest_main PROPERTIES CXX_STANDARD 17
                      CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)

enable_testing()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Windows binaries run under Wine, in a prefix inside this build tree: a
  # 32-bit prefix run by `wine` for the 32-bit build, a 64-bit one run by
  # the 64-bit loader for the 64-bit build. (Debian 12 keeps that loader,
  # package wine64, in /usr/lib/wine; a prefix made by the 32-bit one is no
  # 64-bit prefix.)
  set(CORVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  if(CORVANE_WINE_ARCH STREQUAL "win64")
    find_program(CORVANE_WINE NAMES wine64 PATHS /usr/lib/wine
                 DOC "the 64-bit Wine loader")
  else()
    find_program(CORVANE_WINE NAMES wine DOC "the Wine loader")
  endif()
  if(NOT CORVANE_WINE)
    message(WARNING "no Wine loader for ${CORVANE_WINE_ARCH} found; the "
            "tests will not run (tools/install-deps.sh all installs it)")
    set(CORVANE_WINE wine)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in
                 ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                  GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  add_test(NAME wine_prefix COMMAND ${CMAKE_BINARY_DIR}/wine-run --boot)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
endif()

# corvane_add_test_cases(<test> SOURCES <files...> COMMAND <command...>)
# One CTest test per GoogleTest case that the sources declare, named
# <test>.<Suite>.<Case>, labelled "case", running COMMAND (the whole
# binary's command) with a filter for that case. Parameterised cases match
# every instantiation.
function(corvane_add_test_cases test)
  cmake_parse_arguments(ARG "" "" "SOURCES;COMMAND" ${ARGN})
  set(cases)
  foreach(source IN LISTS ARG_SOURCES)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(READ ${source} text)
    string(REGEX MATCHALL
           "\n(TEST|TEST_F|TEST_P)\\([ \n]*[A-Za-z0-9_]+,[ \n]*[A-Za-z0-9_]+\\)"
           declarations "${text}")
    foreach(declaration IN LISTS declarations)
      string(REGEX REPLACE "[ \n]" "" declaration "${declaration}")
      string(REGEX MATCH "^(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+),([A-Za-z0-9_]+)\\)$"
             parts "${declaration}")
      set(suite ${CMAKE_MATCH_2})
      set(case ${CMAKE_MATCH_3})
      if(CMAKE_MATCH_1 STREQUAL "TEST_P")
        set(filter "*${suite}.${case}/*")
      else()
        set(filter "${suite}.${case}")
      endif()
      set(name ${test}.${suite}.${case})
      add_test(NAME ${name} COMMAND ${ARG_COMMAND} --gtest_filter=${filter})
      list(APPEND cases ${name})
    endforeach()
  endforeach()
  # A case this build compiles out (one system's only) runs nothing and is
  # reported skipped.
  if(cases)
    set_tests_properties(${cases} PROPERTIES LABELS case
                         SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.")
  endif()
  set_property(GLOBAL PROPERTY CORVANE_CASES_OF_${test} ${cases})
endfunction()

# corvane_test_and_cases(<test> <variable>)
# The test and its per-case tests, in <variable>, for setting a property
# on all of them.
function(corvane_test_and_cases test variable)
  get_property(cases GLOBAL PROPERTY CORVANE_CASES_OF_${test})
  set(${variable} ${test} ${cases} PARENT_SCOPE)
endfunction()

# The sources of a target, as paths from the source tree's root.
function(corvane_target_sources target variable)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(paths)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    list(APPEND paths ${source})
  endforeach()
  set(${variable} ${paths} PARENT_SCOPE)
endfunction()

# corvane_add_test(NAME <name> SOURCES <files...> [LIBRARIES <libs...>])
function(corvane_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main
                                            corvane_warnings)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  corvane_target_sources(${ARG_NAME} sources)
  corvane_add_test_cases(${ARG_NAME} SOURCES ${sources} COMMAND ${ARG_NAME})
  corvane_test_and_cases(${ARG_NAME} tests)
  set_tests_properties(${tests} PROPERTIES TIMEOUT 600)
  # Most tests load the component library at run time.
  add_dependencies(${ARG_NAME} corvane)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# corvane_add_scale_test(NAME <test> TARGET <executable> SCALES <scale...>)
# Runs a test executable while simulated scales sit on numbered serial
# ports (see tools/with-scales.sh for the scale syntax). A Windows
# program cannot make a pseudo-terminal, so the Windows build takes the
# scales from a native build's scale-sim and links them in as the Wine
# prefix's COM ports; those links are shared, so such tests run one at a
# time.
set(CORVANE_HOST_SCALE_SIM "" CACHE FILEPATH
    "scale-sim from a native build, for the Windows build's tests")
# Without the simulator such a test cannot run; in its place goes one that
# fails and says why.
function(corvane_add_test_missing_host_scale_sim name)
  add_test(NAME ${name} COMMAND sh -c "echo 'needs scale-sim from a native \
build: configure with -DCORVANE_HOST_SCALE_SIM=PATH (make test does this)' \
>&2; exit 1")
endfunction()

# corvane_add_scale_test(NAME <name> SCALES <scales...> [WINDOWS_SIM]
#                        (TARGET <test program> | COMMAND <command...>))
# A TARGET runs under Wine in the Windows build; a COMMAND runs as given.
# Scales on TCP ports (tcpN:...) need no COM port of the prefix; with
# WINDOWS_SIM the Windows build serves them with its own scale-sim.exe
# under Wine, not with the native one.
function(corvane_add_scale_test)
  cmake_parse_arguments(ARG "WINDOWS_SIM" "NAME;TARGET" "SCALES;COMMAND"
                        ${ARGN})
  set(with_scales ${PROJECT_SOURCE_DIR}/tools/with-scales.sh)
  if(ARG_TARGET)
    set(command $<TARGET_FILE:${ARG_TARGET}>)
  else()
    set(command ${ARG_COMMAND})
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    if(NOT CORVANE_HOST_SCALE_SIM)
      corvane_add_test_missing_host_scale_sim(${ARG_NAME})
      return()
    endif()
    if(ARG_TARGET)
      list(PREPEND command ${CMAKE_BINARY_DIR}/wine-run)
    endif()
    set(tcp_sim)
    if(ARG_WINDOWS_SIM)
      set(tcp_sim --tcp-sim $<TARGET_FILE:scale-sim>
                  --tcp-runner ${CMAKE_BINARY_DIR}/wine-run)
    endif()
    set(command sh ${with_scales} --sim ${CORVANE_HOST_SCALE_SIM} ${tcp_sim}
                --wine-prefix ${CORVANE_WINEPREFIX} ${ARG_SCALES}
                -- ${command})
  else()
    set(command sh ${with_scales} --sim $<TARGET_FILE:scale-sim>
                ${ARG_SCALES} -- ${command})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${command})
  if(ARG_TARGET)
    corvane_target_sources(${ARG_TARGET} sources)
    corvane_add_test_cases(${ARG_NAME} SOURCES ${sources} COMMAND ${command})
  endif()
  corvane_test_and_cases(${ARG_NAME} tests)
  set_tests_properties(${tests} PROPERTIES TIMEOUT 900)
  # Scales on TCP ports take ports the system picks for each run; those on
  # numbered ports take the same numbers in each case of a test, and under
  # Wine the prefix's COM ports, which all its tests share.
  set(com_ports ${ARG_SCALES})
  list(FILTER com_ports EXCLUDE REGEX "^tcp")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
    if(com_ports)
      set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK wine_com_ports)
    endif()
  elseif(com_ports)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK ${ARG_NAME})
  endif()
endfunction()

# corvane_use_comma_locale(<test>)
# The test needs a process locale with a decimal comma. Wine has its own;
# a native build gets ru_RU.UTF-8, built once into this tree from the
# system's locale sources (package locales) and found through LOCPATH, so
# no locale need be installed system-wide.
function(corvane_use_comma_locale test)
  if(WIN32)
    return()
  endif()
  set(locales ${CMAKE_BINARY_DIR}/locales)
  if(NOT TEST comma_locale)
    add_test(NAME comma_locale
             COMMAND sh -c "test -d '${locales}/ru_RU.UTF-8' || { \
mkdir -p '${locales}' && \
localedef -i ru_RU -f UTF-8 '${locales}/ru_RU.UTF-8' 2>&1; \
test -d '${locales}/ru_RU.UTF-8'; }")
    set_tests_properties(comma_locale PROPERTIES FIXTURES_SETUP comma_locale)
  endif()
  corvane_test_and_cases(${test} tests)
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "LOCPATH=${locales}")
  set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED comma_locale)
endfunction()
