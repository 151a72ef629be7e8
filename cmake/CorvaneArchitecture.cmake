# Which of the two Windows builds this is, in the words each place needs:
#   CORVANE_WINDOWS_ARCH   x86 or x64: the package name's suffix
#   CORVANE_ARCH_TEXT      "32-bit (x86)" or "64-bit (x64)": what the
#                          version resource's description adds
#   CORVANE_PE_FORMAT      pei-i386 or pei-x86-64: the object format objdump
#                          names for the build's binaries
#   CORVANE_WINE_ARCH      win32 or win64: the Wine prefix the tests run in
# Empty in a non-Windows build.
include_guard(GLOBAL)

set(CORVANE_WINDOWS_ARCH "")
set(CORVANE_ARCH_TEXT "")
set(CORVANE_PE_FORMAT "")
set(CORVANE_WINE_ARCH "")
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CORVANE_WINDOWS_ARCH x64)
    set(CORVANE_ARCH_TEXT "64-bit (x64)")
    set(CORVANE_PE_FORMAT pei-x86-64)
    set(CORVANE_WINE_ARCH win64)
  else()
    set(CORVANE_WINDOWS_ARCH x86)
    set(CORVANE_ARCH_TEXT "32-bit (x86)")
    set(CORVANE_PE_FORMAT pei-i386)
    set(CORVANE_WINE_ARCH win32)
  endif()
endif()
