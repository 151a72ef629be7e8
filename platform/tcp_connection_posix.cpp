#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/serial_port.h"
#include "platform/system_text.h"
#include "platform/tcp_connection.h"

namespace corvane::platform {
namespace {

int Fd(std::intptr_t socket) { return static_cast<int>(socket); }

struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
};

std::vector<Endpoint> EndpointsOf(const addrinfo* list) {
  std::vector<Endpoint> endpoints;
  for (const addrinfo* each = list; each != nullptr; each = each->ai_next) {
    if (each->ai_addrlen <= sizeof(sockaddr_storage)) {
      Endpoint endpoint;
      std::memcpy(&endpoint.address, each->ai_addr, each->ai_addrlen);
      endpoint.length = each->ai_addrlen;
      endpoints.push_back(endpoint);
    }
  }
  return endpoints;
}

void Fail(ConnectFailure* why, ConnectFailureKind kind, std::string text) {
  if (why != nullptr) {
    *why = ConnectFailure{kind, std::move(text)};
  }
}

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
  Lookup* next = nullptr;  // in the list of abandoned lookups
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
Lookup* abandoned = nullptr;
static_assert(std::is_trivially_destructible_v<std::mutex>);

void Abandon(std::unique_ptr<Lookup> lookup) {
  const std::lock_guard<std::mutex> lock(abandonedMutex);
  lookup->next = abandoned;
  abandoned = lookup.release();
}

void FreeFinishedLookups() {
  Lookup* finished = nullptr;
  {
    const std::lock_guard<std::mutex> lock(abandonedMutex);
    for (Lookup** link = &abandoned; *link != nullptr;) {
      Lookup* each = *link;
      if (ResolverDone(*each)) {
        *link = each->next;
        each->next = finished;
        finished = each;
      } else {
        link = &each->next;
      }
    }
  }
  while (finished != nullptr) {
    Lookup* next = finished->next;
    Free(finished);
    finished = next;
  }
}

std::optional<std::vector<Endpoint>> LookUp(const std::string& name,
                                            const std::string& service,
                                            const Deadline& until,
                                            ConnectFailure* why) {
  FreeFinishedLookups();
  auto lookup = std::make_unique<Lookup>();
  lookup->name = name;
  lookup->service = service;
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
    Fail(why, failure.kind, failure.systemText);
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
    Fail(why, ConnectFailureKind::kNameTimedOut, {});
    if (!ResolverDone(*lookup)) {
      Abandon(std::move(lookup));
    } else {
      Free(lookup.release());
    }
    return std::nullopt;
  }
  std::optional<std::vector<Endpoint>> endpoints;
  if (state == 0) {
    endpoints = EndpointsOf(lookup->request.ar_result);
  } else {
    const ConnectFailure failure = NameFailure(state);
    Fail(why, failure.kind, failure.systemText);
  }
  if (ResolverDone(*lookup)) {
    Free(lookup.release());
  } else {
    Abandon(std::move(lookup));
  }
  return endpoints;
}

// The addresses of `host`: a literal address at once, a name through the
// resolver by `until`.
std::optional<std::vector<Endpoint>> Resolve(std::string_view host,
                                             std::uint16_t port,
                                             const Deadline& until,
                                             ConnectFailure* why) {
  const std::string name(host);
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* literal = nullptr;
  if (getaddrinfo(name.c_str(), service.c_str(), &hints, &literal) == 0) {
    std::vector<Endpoint> endpoints = EndpointsOf(literal);
    freeaddrinfo(literal);
    return endpoints;
  }
  if (NeverResolves(host)) {
    Fail(why, ConnectFailureKind::kNameNotFound, {});
    return std::nullopt;
  }
  return LookUp(name, service, until, why);
}

ConnectFailureKind KindOfError(int error) {
  switch (error) {
    case ECONNREFUSED:
      return ConnectFailureKind::kRefused;
    case ETIMEDOUT:
      return ConnectFailureKind::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return ConnectFailureKind::kUnreachable;
    default:
      return ConnectFailureKind::kOther;
  }
}

// Connects `fd` (non-blocking) to `endpoint` by `until`: 0, or the error
// number of the failure, ETIMEDOUT once the deadline has passed.
int AwaitConnect(int fd, const Endpoint& endpoint, const Deadline& until) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address),
                endpoint.length) == 0) {
    return 0;
  }
  // Interrupted, the connect goes on all the same.
  if (errno != EINPROGRESS && errno != EINTR) {
    return errno;
  }
  for (;;) {
    pollfd watch{fd, POLLOUT, 0};
    const int ready = ::poll(&watch, 1, until.PollTimeout());
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      return errno;
    }
    if (ready == 0) {
      return ETIMEDOUT;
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

TcpConnection::TcpConnection() = default;
TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Connect(std::string_view host, std::uint16_t port,
                            const Deadline& until, ConnectFailure* why) {
  Close();
  closed_ = false;
  const std::optional<std::vector<Endpoint>> endpoints =
      Resolve(host, port, until, why);
  if (!endpoints) {
    return false;
  }
  ConnectFailure last{ConnectFailureKind::kNameNotFound, {}};
  for (const Endpoint& endpoint : *endpoints) {
    const int fd = ::socket(endpoint.address.ss_family,
                            SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int error = fd < 0 ? errno : AwaitConnect(fd, endpoint, until);
    if (error == 0) {
      // A request of a few bytes goes out at once.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      socket_ = fd;
      return true;
    }
    if (fd >= 0) {
      ::close(fd);
    }
    last = {KindOfError(error), SystemErrorText(error)};
    if (until.Passed()) {
      break;
    }
  }
  Fail(why, last.kind, last.systemText);
  return false;
}

bool TcpConnection::IsOpen() const noexcept { return socket_ >= 0; }

std::optional<std::size_t> TcpConnection::Read(unsigned char* buffer,
                                               std::size_t size,
                                               const Deadline& until) noexcept {
  if (!IsOpen() || closed_) {
    return std::nullopt;
  }
  if (size == 0) {
    return 0;
  }
  const int fd = Fd(socket_);
  while (StopRequest() == 0) {
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, until.PollTimeout());
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      break;
    }
    if (ready == 0) {
      return 0;
    }
    const ssize_t got = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (got > 0) {
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    break;  // 0: the peer closed the connection; else it broke
  }
  if (StopRequest() != 0) {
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
  const int fd = Fd(socket_);
  const Deadline deadline =
      Deadline::In(kWriteConstantMs + std::uint64_t{kWriteMultiplierMs} * size);
  std::size_t written = 0;
  while (written < size) {
    // Never SIGPIPE, which would end the host's process.
    const ssize_t put = ::send(fd, bytes + written, size - written,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno != EAGAIN) {
      closed_ = errno == EPIPE || errno == ECONNRESET;
      return false;
    }
    const int timeout = deadline.PollTimeout();
    if (timeout == 0) {
      return false;
    }
    pollfd watch{fd, POLLOUT, 0};
    if (::poll(&watch, 1, timeout) < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void TcpConnection::Close() noexcept {
  if (IsOpen()) {
    ::close(Fd(socket_));
    socket_ = -1;
  }
}

}  // namespace corvane::platform
