// The lines bench-raw-confirm weighs on, each opened with the least a
// program can do: a serial port's device set raw at the dialect's line
// (POSIX: open, tcgetattr, tcsetattr, tcflush), or a TCP connection to
// HOST:PORT (a literal address: socket, connect, TCP_NODELAY). Reads wait
// with the system's own call (poll, select) and take what has arrived.
#pragma once

#include <memory>
#include <string>

#include "bench/confirm_bench.h"
#include "bench/raw_weighing.h"

namespace corvane::bench {

// HOST and PORT of "HOST:PORT", the brackets of an IPv6 HOST taken off.
struct HostAndPort {
  std::string host;
  std::string port;
};
inline HostAndPort SplitAddress(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) {
    return {address, {}};
  }
  std::string host = address.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return {host, address.substr(colon + 1)};
}

// The device at `path`, raw at `dialect`'s line; nullptr, with the reason
// in *error, when it does not open (or the system has no such devices).
std::unique_ptr<RawLine> OpenRawPort(const std::string& path,
                                     const BenchDialect& dialect,
                                     std::string* error);

// A connection to `address` (HOST:PORT, IPv6 in brackets); nullptr, with
// the reason in *error, when none is made.
std::unique_ptr<RawLine> ConnectRaw(const std::string& address,
                                    std::string* error);

}  // namespace corvane::bench
