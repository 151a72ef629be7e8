# The project's own targets (not third-party code): C++17 and strict
# warnings, errors when CORVANE_WERROR is on.
add_library(corvane_warnings INTERFACE)
target_compile_features(corvane_warnings INTERFACE cxx_std_17)
target_compile_options(corvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
if(CORVANE_WERROR)
  target_compile_options(corvane_warnings INTERFACE -Werror)
endif()
# The host's value record nests anonymous structs in a union, a common
# extension that Clang (unlike GCC with __extension__) reports.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(corvane_warnings INTERFACE -Wno-nested-anon-types)
endif()
