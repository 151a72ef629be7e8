// Loads the component library, creates and ends its object, and unloads
// the library again, COUNT times: a host that loads the component for each
// use. Run under valgrind, it shows whether a load leaves anything behind.
//
//   load_cycles LIBRARY COUNT
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "testhost/component.h"
#include "testhost/host_connection.h"
#include "testhost/host_memory_manager.h"
#include "testhost/library.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_cycles LIBRARY COUNT\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  for (int cycle = 0; cycle < count; ++cycle) {
    std::string error;
    const std::unique_ptr<corvane::testhost::Library> library =
        corvane::testhost::Library::Load(argv[1], &error);
    if (library == nullptr) {
      std::fprintf(stderr, "load_cycles: %s\n", error.c_str());
      return 1;
    }
    corvane::testhost::MemoryManager memory;
    corvane::testhost::Connection connection;
    corvane::testhost::Component object(*library, memory, connection);
  }
  std::printf("%d load cycles\n", count);
  return 0;
}
