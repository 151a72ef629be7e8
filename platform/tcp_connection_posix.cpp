#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/live_list.h"
#include "platform/system_text.h"
#include "platform/tcp_connection.h"
#include "platform/tcp_sockets.h"

namespace corvane::platform {
namespace {

using tcp::Endpoint;
using tcp::Endpoints;

static_assert(sizeof(sockaddr_storage) <= sizeof(Endpoint::address));

int Fd(std::intptr_t socket) { return static_cast<int>(socket); }

ConnectFailure NameFailure(int error) {
  switch (error) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return {ConnectFailureKind::kNameNotFound, gai_strerror(error)};
    case EAI_SYSTEM:
      return {ConnectFailureKind::kNameFailed, SystemErrorText(errno)};
    default:
      return {ConnectFailureKind::kNameFailed, gai_strerror(error)};
  }
}

// A name's resolution by the system's resolver, which works on it on a
// thread of its own (getaddrinfo_a). The resolver keeps pointers into the
// request until it is done with it, so the request lives on the heap, and
// one abandoned at its deadline stays there until the resolver has
// finished. The resolver runs only the C library's code: nothing of ours
// is left to run once this library is unloaded.
struct Lookup {
  std::string name;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  LiveLinks<Lookup> liveLinks;  // in the list of abandoned lookups
};

// Whether the resolver is done with `lookup`: gai_cancel answers "all done"
// only once the request has left the resolver's queues, after the resolver
// last touched it; a request still queued is taken out of them.
bool ResolverDone(Lookup& lookup) {
  return gai_cancel(&lookup.request) != EAI_NOTCANCELED;
}

void Free(Lookup* lookup) {
  if (lookup->request.ar_result != nullptr) {
    freeaddrinfo(lookup->request.ar_result);
  }
  delete lookup;
}

// Lookups abandoned while the resolver was still at them, freed by a later
// lookup once it has finished; those still running when the library is
// unloaded are left to the resolver. The lock is held only to link and
// unlink, never while anything waits. Plain data, so it stays usable while
// the library's static objects are destroyed.
std::mutex abandonedMutex;
LiveList<Lookup> abandoned;
static_assert(std::is_trivially_destructible_v<std::mutex>);

void Abandon(std::unique_ptr<Lookup> lookup) {
  const std::lock_guard<std::mutex> lock(abandonedMutex);
  abandoned.Link(lookup.release());
}

void FreeFinishedLookups() {
  std::vector<Lookup*> finished;
  {
    const std::lock_guard<std::mutex> lock(abandonedMutex);
    finished = abandoned.UnlinkIf(ResolverDone);
  }
  for (Lookup* lookup : finished) {
    Free(lookup);
  }
}

// Connects `fd` (non-blocking) to `endpoint` by `until`: 0, or the error
// number of the failure, ETIMEDOUT once the deadline has passed.
int AwaitConnect(int fd, const Endpoint& endpoint, const Deadline& until) {
  sockaddr_storage address{};
  std::memcpy(&address, endpoint.address, sizeof address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(endpoint.length)) == 0) {
    return 0;
  }
  // Interrupted, the connect goes on all the same.
  if (errno != EINPROGRESS && errno != EINTR) {
    return errno;
  }
  for (;;) {
    switch (tcp::AwaitSocket(fd, true, until)) {
      case tcp::Readiness::kInterrupted:
        continue;
      case tcp::Readiness::kFailed:
        return errno;
      case tcp::Readiness::kTimedOut:
        return ETIMEDOUT;
      case tcp::Readiness::kReady:
        break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      return errno;
    }
    return error;
  }
}

}  // namespace

const tcp::ConnectErrorKind tcp::kConnectErrorKinds[6] = {
    {ECONNREFUSED, ConnectFailureKind::kRefused},
    {ETIMEDOUT, ConnectFailureKind::kTimedOut},
    {ENETUNREACH, ConnectFailureKind::kUnreachable},
    {EHOSTUNREACH, ConnectFailureKind::kUnreachable},
    {ENETDOWN, ConnectFailureKind::kUnreachable},
    {EHOSTDOWN, ConnectFailureKind::kUnreachable},
};

bool tcp::StartSockets(ConnectFailure* /*why*/) { return true; }

void tcp::StopSockets() noexcept {}

std::optional<Endpoints> tcp::LiteralEndpoints(const std::string& host,
                                               std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* literal = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints,
                  &literal) != 0) {
    return std::nullopt;
  }
  Endpoints endpoints = tcp::EndpointsOf(literal);
  freeaddrinfo(literal);
  return endpoints;
}

std::optional<Endpoints> tcp::LookUpEndpoints(const std::string& host,
                                              std::uint16_t port,
                                              const Deadline& until,
                                              ConnectFailure* why) {
  FreeFinishedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->name = host;
  lookup->service = std::to_string(port);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* requests[] = {&lookup->request};
  if (const int started = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
      started != 0) {
    const ConnectFailure failure = NameFailure(started);
    tcp::Tell(why, failure);
    return std::nullopt;
  }
  int state = EAI_INPROGRESS;
  while ((state = gai_error(&lookup->request)) == EAI_INPROGRESS &&
         !until.Passed()) {
    const std::optional<std::uint64_t> left = until.LeftMs();
    timespec wait{};
    if (left) {
      wait.tv_sec = static_cast<std::time_t>(*left / 1000);
      wait.tv_nsec = static_cast<long>(*left % 1000) * 1000000L;
    }
    gai_suspend(requests, 1, left ? &wait : nullptr);
  }
  if (state == EAI_INPROGRESS) {
    tcp::Tell(why, {ConnectFailureKind::kNameTimedOut, {}});
    if (!ResolverDone(*lookup)) {
      Abandon(std::move(lookup));
    } else {
      Free(lookup.release());
    }
    return std::nullopt;
  }
  std::optional<Endpoints> endpoints;
  if (state == 0) {
    endpoints = tcp::EndpointsOf(lookup->request.ar_result);
  } else {
    const ConnectFailure failure = NameFailure(state);
    tcp::Tell(why, failure);
  }
  if (ResolverDone(*lookup)) {
    Free(lookup.release());
  } else {
    Abandon(std::move(lookup));
  }
  return endpoints;
}

int tcp::ConnectSocket(const Endpoint& endpoint, const Deadline& until,
                       std::intptr_t* socket) {
  sockaddr_storage family{};
  std::memcpy(&family, endpoint.address, sizeof family);
  const int fd =
      ::socket(family.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return errno;
  }
  if (const int error = AwaitConnect(fd, endpoint, until); error != 0) {
    ::close(fd);
    return error;
  }
  // A request of a few bytes goes out at once.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  *socket = fd;
  return 0;
}

void tcp::CloseSocket(std::intptr_t socket) noexcept { ::close(Fd(socket)); }

tcp::Readiness tcp::AwaitSockets(const std::intptr_t* sockets, bool* ready,
                                 std::size_t count, bool forWriting,
                                 const Deadline& until) noexcept {
  constexpr std::size_t kMost = 2;
  pollfd watch[kMost] = {};
  count = std::min(count, kMost);
  for (std::size_t i = 0; i < count; ++i) {
    watch[i] = {Fd(sockets[i]),
                static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  }
  const int found = ::poll(watch, count, until.PollTimeout());
  if (found < 0) {
    return errno == EINTR ? Readiness::kInterrupted : Readiness::kFailed;
  }
  // A hang-up or an error counts as ready: the receive or send that follows
  // says which.
  for (std::size_t i = 0; i < count; ++i) {
    ready[i] = watch[i].revents != 0;
  }
  return found == 0 ? Readiness::kTimedOut : Readiness::kReady;
}

namespace {

tcp::Transferred Moved(ssize_t moved) {
  if (moved >= 0) {
    return tcp::MovedOrClosed(static_cast<std::size_t>(moved));
  }
  switch (errno) {
    case EINTR:
    case EAGAIN:
      return {tcp::Transfer::kWouldBlock, 0};
    case EPIPE:
    case ECONNRESET:
      return {tcp::Transfer::kPeerClosed, 0};
    default:
      return {tcp::Transfer::kFailed, 0};
  }
}

}  // namespace

tcp::Transferred tcp::Receive(std::intptr_t socket, unsigned char* buffer,
                              std::size_t size) noexcept {
  return Moved(::recv(Fd(socket), buffer, size, MSG_DONTWAIT));
}

tcp::Transferred tcp::Send(std::intptr_t socket, const unsigned char* bytes,
                           std::size_t size) noexcept {
  // Never SIGPIPE, which would end the host's process.
  const ssize_t sent =
      ::send(Fd(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  return sent == 0 ? Transferred{Transfer::kWouldBlock, 0} : Moved(sent);
}

}  // namespace corvane::platform
