// At unload, gives back what the C++ runtime inside this library took at
// load. The Linux library links libstdc++ statically (its symbols stay
// hidden), and that copy allocates an emergency pool for exceptions when it
// starts, about 70 KB, which nothing frees: a host that loads the library
// for each use would lose that much every time. The runtime's own
// __gnu_cxx::__freeres frees the pool; valgrind calls it the same way at a
// process's exit.
#include <dlfcn.h>

// The runtime's own function; its headers do not declare it.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl58-cpp,cert-dcl37-c,cert-dcl51-cpp)
namespace __gnu_cxx {
void __freeres() noexcept;
}  // namespace __gnu_cxx
// NOLINTEND(bugprone-reserved-identifier,cert-dcl58-cpp,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Whether `function` lies in the same loaded object as this file's code.
bool InThisLibrary(const void* function) {
  static const int kHere = 0;
  Dl_info here{};
  Dl_info there{};
  return ::dladdr(&kHere, &here) != 0 && ::dladdr(function, &there) != 0 &&
         here.dli_fbase == there.dli_fbase;
}

// Runs when the library is unloaded, after its last call. A build that
// links the shared runtime (the sanitizer builds) would reach the host
// process's pool instead of a copy of its own, so the pool is freed only
// when the runtime is this library's own.
__attribute__((destructor)) void ReleaseRuntime() {
  if (InThisLibrary(reinterpret_cast<const void*>(&__gnu_cxx::__freeres))) {
    __gnu_cxx::__freeres();
  }
}

}  // namespace
