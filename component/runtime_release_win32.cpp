// At unload, gives back what the C++ runtime inside this library took. The
// DLL links the compiler's runtime statically, winpthreads included (the
// posix thread model's threads library). The first time this library's
// runtime needs its threads library on a thread (a once-only
// initialisation: at load on 32-bit Windows, where the unwinder registers
// the library's frame tables; at the first guarded static or exception
// on 64-bit), winpthreads takes a thread-local storage index with TlsAlloc
// and opens an event and a handle of the thread. It never frees the index,
// and it closes the handles only when the thread ends. Windows has 1088
// indexes per process, so a host that loads the library for each use would
// die at about its thousandth load (winpthreads aborts when TlsAlloc fails).
//
// The build routes this library's TlsAlloc imports through RecordingTlsAlloc
// (--wrap) and makes LibraryEntry the entry point (-e); see
// component/CMakeLists.txt.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

// The C runtime's entry point, which runs the static initialisation, DllMain
// and the static termination.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason,
                                         LPVOID reserved);

// winpthreads' TLS callback. On DLL_THREAD_DETACH it ends its record of the
// calling thread: runs the thread's key destructors, closes its handles and
// clears its TLS value.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" PIMAGE_TLS_CALLBACK __xl_f;
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// The system's TlsAlloc as the import table holds it; the build routes
// every other reference of this library to that import to
// kRecordingTlsAlloc below. Both symbol names depend on the ABI, so the
// build gives them.
extern "C" DWORD(WINAPI* const kSystemTlsAlloc)() __asm__(
    CORVANE_SYSTEM_TLS_ALLOC_SYMBOL);

namespace {

// Indexes taken by code of this library; winpthreads takes one.
std::array<std::atomic<DWORD>, 8> takenIndexes{};
std::atomic<std::size_t> takenCount{0};

DWORD WINAPI RecordingTlsAlloc() {
  const DWORD index = kSystemTlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) {
    const std::size_t slot = takenCount.fetch_add(1);
    if (slot < takenIndexes.size()) {
      takenIndexes[slot].store(index);
    }
  }
  return index;
}

// After the static termination, when no code of this library runs again.
// This thread stays, so its winpthreads record is ended as at its end;
// records of other threads end with them (winpthreads still hears of their
// end until the library is unloaded).
void ReleaseThreadLibrary(HINSTANCE instance) {
  __xl_f(instance, DLL_THREAD_DETACH, nullptr);
  const std::size_t count =
      std::min(takenCount.exchange(0), takenIndexes.size());
  for (std::size_t slot = 0; slot < count; ++slot) {
    TlsFree(takenIndexes[slot].load());
  }
}

}  // namespace

extern "C" DWORD(WINAPI* const kRecordingTlsAlloc)() __asm__(
    CORVANE_ROUTED_TLS_ALLOC_SYMBOL) = RecordingTlsAlloc;

extern "C" BOOL WINAPI LibraryEntry(HINSTANCE instance, DWORD reason,
                                    LPVOID reserved) {
  const BOOL result = DllMainCRTStartup(instance, reason, reserved);
  // A null `reserved` means FreeLibrary; at the process's exit nothing
  // needs giving back, and other threads may have stopped anywhere.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    ReleaseThreadLibrary(instance);
  }
  return result;
}
