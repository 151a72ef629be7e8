// Loads the component library, creates an object, makes the calls a host
// makes in a short session, ends the object and unloads the library again,
// COUNT times: a host that loads the component for each user or document.
// Whatever a load takes and does not give back runs out in the end: the
// Windows tests run enough cycles to use up the thread-local storage
// indexes of a process, and under valgrind the memory lost shows.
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
#include "testhost/variant.h"

namespace {

using corvane::testhost::ParameterList;

constexpr int kProgressEvery = 500;

// Calls method `name` as a function; false when the component refuses it.
bool Call(IComponentBase* object, const char16_t* name,
          ParameterList& parameters) {
  tVariant result = corvane::testhost::EmptyVariant();
  return object->CallAsFunc(object->FindMethod(name), &result,
                            parameters.data(), parameters.count());
}

// The settings form, a weighing on port 0 (no device, so it fails at once)
// and its record: the first use of the runtime's once-only initialisations
// and guarded statics comes in these.
bool RunSession(IComponentBase* object) {
  ParameterList form;
  form.Empty();
  ParameterList weight;
  weight.Empty().Empty();
  ParameterList record;
  record.Empty();
  return Call(object, u"GetParameters", form) &&
         Call(object, u"GetWeight", weight) &&
         Call(object, u"GetLastError", record);
}

}  // namespace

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
      std::fprintf(stderr, "load_cycles: cycle %d: %s\n", cycle + 1,
                   error.c_str());
      return 1;
    }
    corvane::testhost::MemoryManager memory;
    corvane::testhost::Connection connection;
    corvane::testhost::Component object(*library, memory, connection);
    if (!RunSession(object.get())) {
      std::fprintf(stderr, "load_cycles: cycle %d: a call was refused\n",
                   cycle + 1);
      return 1;
    }
    // How far it got, should the process die later without a word.
    if ((cycle + 1) % kProgressEvery == 0 && cycle + 1 < count) {
      std::printf("%d load cycles so far\n", cycle + 1);
      std::fflush(stdout);
    }
  }
  std::printf("%d load cycles\n", count);
  return 0;
}
