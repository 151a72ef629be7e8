#include <cctype>

#include "platform/tcp_connection.h"

namespace corvane::platform {

bool NeverResolves(std::string_view host) noexcept {
  constexpr std::string_view kInvalid = "invalid";
  // A name may end with the root's dot.
  if (!host.empty() && host.back() == '.') {
    host.remove_suffix(1);
  }
  if (host.size() < kInvalid.size()) {
    return false;
  }
  const std::string_view last = host.substr(host.size() - kInvalid.size());
  for (std::size_t i = 0; i < kInvalid.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(last[i])) != kInvalid[i]) {
      return false;
    }
  }
  return host.size() == kInvalid.size() ||
         host[host.size() - kInvalid.size() - 1] == '.';
}

}  // namespace corvane::platform
