// Winsock must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/live_list.h"
#include "platform/system_text.h"
#include "platform/tcp_connection.h"
#include "platform/tcp_sockets.h"
#include "platform/windows_wide_text.h"

// Declared by the Windows SDK, not by every MinGW-w64 header; ws2_32.dll
// exports both from Windows 8 on, and Wine has them.
extern "C" {
DECLSPEC_IMPORT int WSAAPI GetAddrInfoExCancel(LPHANDLE handle);
DECLSPEC_IMPORT int WSAAPI
GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);
}

namespace corvane::platform {
namespace {

using tcp::Endpoint;
using tcp::Endpoints;

static_assert(sizeof(sockaddr_storage) <= sizeof(Endpoint::address));

SOCKET Socket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

ConnectFailure NameFailure(int error) {
  switch (error) {
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
      return {ConnectFailureKind::kNameNotFound, SystemErrorText(error)};
    case WSAETIMEDOUT:
      return {ConnectFailureKind::kNameTimedOut, {}};
    default:
      return {ConnectFailureKind::kNameFailed, SystemErrorText(error)};
  }
}

// The wait a deadline leaves, in whole milliseconds (INFINITE for never).
DWORD WaitMs(const Deadline& until) {
  const std::optional<std::uint64_t> left = until.LeftMs();
  if (!left) {
    return INFINITE;
  }
  return static_cast<DWORD>(std::min<std::uint64_t>(*left, INFINITE - 1));
}

// The same as select takes it; null for never.
timeval* SelectWait(const Deadline& until, timeval& wait) {
  const std::optional<std::uint64_t> left = until.LeftMs();
  if (!left) {
    return nullptr;
  }
  const std::uint64_t ms = std::min<std::uint64_t>(*left, INT_MAX);
  wait.tv_sec = static_cast<long>(ms / 1000);
  wait.tv_usec = static_cast<long>(ms % 1000) * 1000;
  return &wait;
}

// A name's resolution by the system (GetAddrInfoExW with an OVERLAPPED),
// which works on it on a thread of its own and signals `overlapped.hEvent`
// once done, calling nothing of ours. It writes into the request until
// then, so the request lives on the heap, and one abandoned at its
// deadline stays there until the system has finished; it keeps a reference
// on Winsock meanwhile.
struct Lookup {
  std::wstring name;
  std::wstring service;
  ADDRINFOEXW hints{};
  OVERLAPPED overlapped{};
  ADDRINFOEXW* result = nullptr;
  HANDLE cancel = nullptr;
  timeval timeout{};
  bool holdsWinsock = false;
  LiveLinks<Lookup> liveLinks;  // in the list of abandoned lookups

  Lookup() = default;
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup() {
    if (result != nullptr) {
      FreeAddrInfoExW(result);
    }
    if (overlapped.hEvent != nullptr) {
      ::CloseHandle(overlapped.hEvent);
    }
    if (holdsWinsock) {
      ::WSACleanup();
    }
  }
};

bool Finished(const Lookup& lookup) {
  return ::WaitForSingleObject(lookup.overlapped.hEvent, 0) == WAIT_OBJECT_0;
}

// Lookups abandoned while the system was still at them, freed by a later
// lookup once it has finished; those still running when the library is
// unloaded are left to the system. The lock is held only to link and
// unlink. Plain data with static initialisers, usable while the library's
// static objects are destroyed.
SRWLOCK abandonedLock = SRWLOCK_INIT;
LiveList<Lookup> abandoned;

void Abandon(std::unique_ptr<Lookup> lookup) {
  WSADATA data;
  lookup->holdsWinsock = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  AcquireSRWLockExclusive(&abandonedLock);
  abandoned.Link(lookup.release());
  ReleaseSRWLockExclusive(&abandonedLock);
}

void FreeFinishedLookups() {
  AcquireSRWLockExclusive(&abandonedLock);
  const std::vector<Lookup*> finished = abandoned.UnlinkIf(Finished);
  ReleaseSRWLockExclusive(&abandonedLock);
  for (Lookup* lookup : finished) {
    delete lookup;
  }
}

// Connects `socket` (non-blocking) to `endpoint` by `until`: 0, or the
// Winsock error of the failure, WSAETIMEDOUT once the deadline has passed.
// A failed connect shows in the exception set, a made one in the write set.
int AwaitConnect(SOCKET socket, const Endpoint& endpoint,
                 const Deadline& until) {
  sockaddr_storage address{};
  std::memcpy(&address, endpoint.address, sizeof address);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address),
                endpoint.length) == 0) {
    return 0;
  }
  if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) {
    return error;
  }
  fd_set made;
  fd_set failed;
  FD_ZERO(&made);
  FD_ZERO(&failed);
  FD_SET(socket, &made);
  FD_SET(socket, &failed);
  timeval wait{};
  const int ready =
      ::select(0, nullptr, &made, &failed, SelectWait(until, wait));
  if (ready == SOCKET_ERROR) {
    return ::WSAGetLastError();
  }
  if (ready == 0) {
    return WSAETIMEDOUT;
  }
  if (FD_ISSET(socket, &made)) {
    return 0;
  }
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR,
                   reinterpret_cast<char*>(&error), &length) != 0) {
    return ::WSAGetLastError();
  }
  return error != 0 ? error : WSAECONNREFUSED;
}

}  // namespace

const tcp::ConnectErrorKind tcp::kConnectErrorKinds[6] = {
    {WSAECONNREFUSED, ConnectFailureKind::kRefused},
    {WSAETIMEDOUT, ConnectFailureKind::kTimedOut},
    {WSAENETUNREACH, ConnectFailureKind::kUnreachable},
    {WSAEHOSTUNREACH, ConnectFailureKind::kUnreachable},
    {WSAENETDOWN, ConnectFailureKind::kUnreachable},
    {WSAEHOSTDOWN, ConnectFailureKind::kUnreachable},
};

bool tcp::StartSockets(ConnectFailure* why) {
  // Wine (8.0) makes no usable socket once ws2_32.dll has been unloaded
  // from a process and loaded again, as it is when a host that does not
  // use Winsock itself unloads this library and loads it again. Pinned,
  // it stays loaded for the process's life, as it does in most processes
  // anyway.
  static const bool pinned = [] {
    HMODULE winsock = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"ws2_32.dll",
                                &winsock) != 0;
  }();
  static_cast<void>(pinned);
  WSADATA data;
  if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
    tcp::Tell(why, {ConnectFailureKind::kOther, SystemErrorText(error)});
    return false;
  }
  return true;
}

void tcp::StopSockets() noexcept { ::WSACleanup(); }

std::optional<Endpoints> tcp::LiteralEndpoints(const std::string& host,
                                               std::uint16_t port) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST;
  ADDRINFOW* literal = nullptr;
  if (::GetAddrInfoW(WindowsWideText(host).c_str(),
                     std::to_wstring(port).c_str(), &hints, &literal) != 0) {
    return std::nullopt;
  }
  Endpoints endpoints = tcp::EndpointsOf(literal);
  ::FreeAddrInfoW(literal);
  return endpoints;
}

std::optional<Endpoints> tcp::LookUpEndpoints(const std::string& host,
                                              std::uint16_t port,
                                              const Deadline& until,
                                              ConnectFailure* why) {
  FreeFinishedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->name = WindowsWideText(host);
  lookup->service = std::to_wstring(port);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_protocol = IPPROTO_TCP;
  lookup->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    tcp::Tell(why, {ConnectFailureKind::kNameFailed,
                    SystemErrorText(::GetLastError())});
    return std::nullopt;
  }
  // The system gives up by itself at the deadline where it can (Windows 8
  // and later; Wine ignores it); the wait below ends there in any case.
  int state = ::GetAddrInfoExW(lookup->name.c_str(), lookup->service.c_str(),
                               NS_DNS, nullptr, &lookup->hints, &lookup->result,
                               SelectWait(until, lookup->timeout),
                               &lookup->overlapped, nullptr, &lookup->cancel);
  if (state == WSA_IO_PENDING) {
    if (::WaitForSingleObject(lookup->overlapped.hEvent, WaitMs(until)) !=
        WAIT_OBJECT_0) {
      tcp::Tell(why, {ConnectFailureKind::kNameTimedOut, {}});
      if (lookup->cancel != nullptr) {
        ::GetAddrInfoExCancel(&lookup->cancel);
      }
      if (!Finished(*lookup)) {
        Abandon(std::move(lookup));
      }
      return std::nullopt;
    }
    state = ::GetAddrInfoExOverlappedResult(&lookup->overlapped);
  }
  if (state != 0) {
    const ConnectFailure failure = NameFailure(state);
    tcp::Tell(why, failure);
    return std::nullopt;
  }
  return tcp::EndpointsOf(lookup->result);
}

int tcp::ConnectSocket(const Endpoint& endpoint, const Deadline& until,
                       std::intptr_t* socket) {
  sockaddr_storage family{};
  std::memcpy(&family, endpoint.address, sizeof family);
  const SOCKET made = ::WSASocketW(family.ss_family, SOCK_STREAM, IPPROTO_TCP,
                                   nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    return ::WSAGetLastError();
  }
  u_long nonBlocking = 1;
  int error = 0;
  if (::ioctlsocket(made, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
    error = ::WSAGetLastError();
  } else {
    error = AwaitConnect(made, endpoint, until);
  }
  if (error != 0) {
    ::closesocket(made);
    return error;
  }
  // A request of a few bytes goes out at once.
  const BOOL on = TRUE;
  ::setsockopt(made, IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
  *socket = static_cast<std::intptr_t>(made);
  return 0;
}

void tcp::CloseSocket(std::intptr_t socket) noexcept {
  ::closesocket(Socket(socket));
}

tcp::Readiness tcp::AwaitSockets(const std::intptr_t* sockets, bool* ready,
                                 std::size_t count, bool forWriting,
                                 const Deadline& until) noexcept {
  fd_set watched;
  FD_ZERO(&watched);
  for (std::size_t i = 0; i < count && i < FD_SETSIZE; ++i) {
    FD_SET(Socket(sockets[i]), &watched);
  }
  timeval wait{};
  const int found = ::select(0, forWriting ? nullptr : &watched,
                             forWriting ? &watched : nullptr, nullptr,
                             SelectWait(until, wait));
  if (found == SOCKET_ERROR) {
    return Readiness::kFailed;
  }
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = FD_ISSET(Socket(sockets[i]), &watched) != 0;
  }
  return found == 0 ? Readiness::kTimedOut : Readiness::kReady;
}

namespace {

tcp::Transferred Moved(int moved) {
  if (moved >= 0) {
    return tcp::MovedOrClosed(static_cast<std::size_t>(moved));
  }
  switch (::WSAGetLastError()) {
    case WSAEWOULDBLOCK:
      return {tcp::Transfer::kWouldBlock, 0};
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      return {tcp::Transfer::kPeerClosed, 0};
    default:
      return {tcp::Transfer::kFailed, 0};
  }
}

int Length(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

tcp::Transferred tcp::Receive(std::intptr_t socket, unsigned char* buffer,
                              std::size_t size) noexcept {
  return Moved(
      ::recv(Socket(socket), reinterpret_cast<char*>(buffer), Length(size), 0));
}

tcp::Transferred tcp::Send(std::intptr_t socket, const unsigned char* bytes,
                           std::size_t size) noexcept {
  const int sent = ::send(Socket(socket), reinterpret_cast<const char*>(bytes),
                          Length(size), 0);
  return sent == 0 ? Transferred{Transfer::kWouldBlock, 0} : Moved(sent);
}

}  // namespace corvane::platform
