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

#include "platform/serial_port.h"
#include "platform/system_text.h"
#include "platform/tcp_connection.h"
#include "text/utf.h"

// Declared by the Windows SDK, not by every MinGW-w64 header; ws2_32.dll
// exports both from Windows 8 on, and Wine has them.
extern "C" {
DECLSPEC_IMPORT int WSAAPI GetAddrInfoExCancel(LPHANDLE handle);
DECLSPEC_IMPORT int WSAAPI
GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);
}

namespace corvane::platform {
namespace {

SOCKET Socket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

struct Endpoint {
  sockaddr_storage address{};
  int length = 0;
};

template <typename Info>
void AddEndpoints(const Info* list, std::vector<Endpoint>& endpoints) {
  for (const Info* each = list; each != nullptr;
       each = reinterpret_cast<const Info*>(each->ai_next)) {
    if (each->ai_addrlen <= sizeof(sockaddr_storage)) {
      Endpoint endpoint;
      std::memcpy(&endpoint.address, each->ai_addr, each->ai_addrlen);
      endpoint.length = static_cast<int>(each->ai_addrlen);
      endpoints.push_back(endpoint);
    }
  }
}

std::wstring Wide(std::string_view text) {
  const std::u16string wide = text::Utf8ToUtf16(text);
  return {wide.begin(), wide.end()};
}

void Fail(ConnectFailure* why, ConnectFailureKind kind, std::string text) {
  if (why != nullptr) {
    *why = ConnectFailure{kind, std::move(text)};
  }
}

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
  Lookup* next = nullptr;  // in the list of abandoned lookups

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
Lookup* abandoned = nullptr;

void Abandon(std::unique_ptr<Lookup> lookup) {
  WSADATA data;
  lookup->holdsWinsock = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  AcquireSRWLockExclusive(&abandonedLock);
  lookup->next = abandoned;
  abandoned = lookup.release();
  ReleaseSRWLockExclusive(&abandonedLock);
}

void FreeFinishedLookups() {
  Lookup* finished = nullptr;
  AcquireSRWLockExclusive(&abandonedLock);
  for (Lookup** link = &abandoned; *link != nullptr;) {
    Lookup* each = *link;
    if (Finished(*each)) {
      *link = each->next;
      each->next = finished;
      finished = each;
    } else {
      link = &each->next;
    }
  }
  ReleaseSRWLockExclusive(&abandonedLock);
  while (finished != nullptr) {
    Lookup* next = finished->next;
    delete finished;
    finished = next;
  }
}

std::optional<std::vector<Endpoint>> LookUp(std::string_view name,
                                            const std::wstring& service,
                                            const Deadline& until,
                                            ConnectFailure* why) {
  FreeFinishedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->name = Wide(name);
  lookup->service = service;
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_protocol = IPPROTO_TCP;
  lookup->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    Fail(why, ConnectFailureKind::kNameFailed,
         SystemErrorText(::GetLastError()));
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
      Fail(why, ConnectFailureKind::kNameTimedOut, {});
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
    Fail(why, failure.kind, failure.systemText);
    return std::nullopt;
  }
  std::vector<Endpoint> endpoints;
  AddEndpoints(lookup->result, endpoints);
  return endpoints;
}

// The addresses of `host`: a literal address at once, a name through the
// system's resolver by `until`.
std::optional<std::vector<Endpoint>> Resolve(std::string_view host,
                                             std::uint16_t port,
                                             const Deadline& until,
                                             ConnectFailure* why) {
  const std::wstring name = Wide(host);
  const std::wstring service = std::to_wstring(port);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST;
  ADDRINFOW* literal = nullptr;
  if (::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &literal) == 0) {
    std::vector<Endpoint> endpoints;
    AddEndpoints(literal, endpoints);
    ::FreeAddrInfoW(literal);
    return endpoints;
  }
  if (NeverResolves(host)) {
    Fail(why, ConnectFailureKind::kNameNotFound, {});
    return std::nullopt;
  }
  return LookUp(host, service, until, why);
}

ConnectFailureKind KindOfError(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return ConnectFailureKind::kRefused;
    case WSAETIMEDOUT:
      return ConnectFailureKind::kTimedOut;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
      return ConnectFailureKind::kUnreachable;
    default:
      return ConnectFailureKind::kOther;
  }
}

// Connects `socket` (non-blocking) to `endpoint` by `until`: 0, or the
// Winsock error of the failure, WSAETIMEDOUT once the deadline has passed.
// A failed connect shows in the exception set, a made one in the write set.
int AwaitConnect(SOCKET socket, const Endpoint& endpoint,
                 const Deadline& until) {
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&endpoint.address),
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

TcpConnection::TcpConnection() = default;
TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Connect(std::string_view host, std::uint16_t port,
                            const Deadline& until, ConnectFailure* why) {
  Close();
  closed_ = false;
  WSADATA data;
  if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
    Fail(why, ConnectFailureKind::kOther, SystemErrorText(error));
    return false;
  }
  started_ = true;
  const std::optional<std::vector<Endpoint>> endpoints =
      Resolve(host, port, until, why);
  if (!endpoints) {
    Close();
    return false;
  }
  ConnectFailure last{ConnectFailureKind::kNameNotFound, {}};
  for (const Endpoint& endpoint : *endpoints) {
    const SOCKET socket =
        ::WSASocketW(endpoint.address.ss_family, SOCK_STREAM, IPPROTO_TCP,
                     nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    u_long nonBlocking = 1;
    int error = socket == INVALID_SOCKET ? ::WSAGetLastError() : 0;
    if (error == 0 &&
        ::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
      error = ::WSAGetLastError();
    }
    if (error == 0) {
      error = AwaitConnect(socket, endpoint, until);
    }
    if (error == 0) {
      // A request of a few bytes goes out at once.
      const BOOL on = TRUE;
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY,
                   reinterpret_cast<const char*>(&on), sizeof on);
      socket_ = static_cast<std::intptr_t>(socket);
      return true;
    }
    if (socket != INVALID_SOCKET) {
      ::closesocket(socket);
    }
    last = {KindOfError(error), SystemErrorText(error)};
    if (until.Passed()) {
      break;
    }
  }
  Fail(why, last.kind, last.systemText);
  Close();
  return false;
}

bool TcpConnection::IsOpen() const noexcept {
  return Socket(socket_) != INVALID_SOCKET;
}

std::optional<std::size_t> TcpConnection::Read(unsigned char* buffer,
                                               std::size_t size,
                                               const Deadline& until) noexcept {
  if (!IsOpen() || closed_) {
    return std::nullopt;
  }
  const SOCKET socket = Socket(socket_);
  while (StopRequest() == 0 && size != 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait{};
    const int ready =
        ::select(0, &readable, nullptr, nullptr, SelectWait(until, wait));
    if (ready == SOCKET_ERROR) {
      break;
    }
    if (ready == 0) {
      return 0;
    }
    const int got =
        ::recv(socket, reinterpret_cast<char*>(buffer),
               static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (got > 0) {
      return static_cast<std::size_t>(got);
    }
    if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      continue;
    }
    break;  // 0: the peer closed the connection; else it broke
  }
  if (StopRequest() != 0 || size == 0) {
    return 0;
  }
  closed_ = true;
  return std::nullopt;
}

bool TcpConnection::Write(const unsigned char* bytes,
                          std::size_t size) noexcept {
  if (!IsOpen() || closed_) {
    return false;
  }
  const SOCKET socket = Socket(socket_);
  const Deadline deadline =
      Deadline::In(kWriteConstantMs + std::uint64_t{kWriteMultiplierMs} * size);
  std::size_t written = 0;
  while (written < size) {
    const int put = ::send(
        socket, reinterpret_cast<const char*>(bytes + written),
        static_cast<int>(std::min<std::size_t>(size - written, INT_MAX)), 0);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) {
      closed_ = error == WSAECONNRESET || error == WSAECONNABORTED ||
                error == WSAESHUTDOWN;
      return false;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    timeval wait{};
    if (deadline.Passed() ||
        ::select(0, nullptr, &writable, nullptr, SelectWait(deadline, wait)) ==
            SOCKET_ERROR) {
      return false;
    }
  }
  return true;
}

void TcpConnection::Close() noexcept {
  if (IsOpen()) {
    ::closesocket(Socket(socket_));
    socket_ = -1;
  }
  if (started_) {
    ::WSACleanup();
    started_ = false;
  }
}

}  // namespace corvane::platform
