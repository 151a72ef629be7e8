#include "tests/platform/call_recorder_posix.h"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace corvane::tests {
namespace {

std::atomic<bool> recording{false};
std::atomic<bool> emulating{false};
std::mutex mutex;
std::vector<ModemRequest> modemRequests;
std::vector<FlowFlags> flowFlags;
std::size_t lookups = 0;
std::size_t connects = 0;
int emulatedLines = 0;

// The C library's own definition of `name`, which the test's definition
// hides.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool IsModemRequest(unsigned long request) {
  return request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC ||
         request == TIOCMSET;
}

// Answers a modem-line request on the emulated lines.
void Emulate(unsigned long request, int* lines) {
  switch (request) {
    case TIOCMGET:
      *lines = emulatedLines;
      break;
    case TIOCMBIS:
      emulatedLines |= *lines;
      break;
    case TIOCMBIC:
      emulatedLines &= ~*lines;
      break;
    default:
      emulatedLines = *lines;
      break;
  }
}

}  // namespace

void StartRecording() {
  const std::lock_guard<std::mutex> lock(mutex);
  modemRequests.clear();
  flowFlags.clear();
  lookups = 0;
  connects = 0;
  recording = true;
}

void StopRecording() { recording = false; }

std::vector<ModemRequest> ModemRequests() {
  const std::lock_guard<std::mutex> lock(mutex);
  return modemRequests;
}

std::vector<FlowFlags> FlowFlagsSet() {
  const std::lock_guard<std::mutex> lock(mutex);
  return flowFlags;
}

std::size_t NameLookups() {
  const std::lock_guard<std::mutex> lock(mutex);
  return lookups;
}

std::size_t Connects() {
  const std::lock_guard<std::mutex> lock(mutex);
  return connects;
}

void EmulateModemLines(int lines) {
  const std::lock_guard<std::mutex> lock(mutex);
  emulatedLines = lines;
  emulating = true;
}

int StopEmulatingModemLines() {
  const std::lock_guard<std::mutex> lock(mutex);
  emulating = false;
  return emulatedLines;
}

}  // namespace corvane::tests

using corvane::tests::Next;

// Seen by the libraries the program loads, whatever the build hides.
#define CORVANE_INTERPOSED extern "C" __attribute__((visibility("default")))

// The C library names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
CORVANE_INTERPOSED int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  namespace t = corvane::tests;
  if (t::IsModemRequest(request) && (t::recording || t::emulating)) {
    const std::lock_guard<std::mutex> lock(t::mutex);
    auto* lines = static_cast<int*>(argument);
    if (t::emulating) {
      t::Emulate(request, lines);
    }
    if (t::recording) {
      // What a TIOCMGET answers depends on the device; what the others ask
      // is what counts.
      t::modemRequests.push_back({request, request == TIOCMGET ? 0 : *lines});
    }
    if (t::emulating) {
      return 0;
    }
  }
  static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
  return next(fd, request, argument);
}

// The C library names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
CORVANE_INTERPOSED int tcsetattr(int fd, int when,
                                 const termios* settings) noexcept {
  namespace t = corvane::tests;
  if (t::recording && settings != nullptr) {
    const std::lock_guard<std::mutex> lock(t::mutex);
    t::flowFlags.push_back({(settings->c_cflag & CRTSCTS) != 0,
                            (settings->c_iflag & IXON) != 0,
                            (settings->c_iflag & IXOFF) != 0});
  }
  static const auto next = Next<int (*)(int, int, const termios*)>("tcsetattr");
  return next(fd, when, settings);
}

// The C library names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
CORVANE_INTERPOSED int getaddrinfo_a(int mode, gaicb* list[], int count,
                                     sigevent* notify) {
  namespace t = corvane::tests;
  if (t::recording) {
    const std::lock_guard<std::mutex> lock(t::mutex);
    ++t::lookups;
  }
  static const auto next =
      Next<int (*)(int, gaicb**, int, sigevent*)>("getaddrinfo_a");
  return next(mode, list, count, notify);
}

// The C library names its parameters with reserved names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
CORVANE_INTERPOSED int connect(int fd, const sockaddr* address,
                               socklen_t length) {
  namespace t = corvane::tests;
  if (t::recording) {
    const std::lock_guard<std::mutex> lock(t::mutex);
    ++t::connects;
  }
  static const auto next =
      Next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  return next(fd, address, length);
}
