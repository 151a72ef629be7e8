#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process_user.h"

namespace corvane::platform {

std::string ProcessUserName() {
  // The record's texts live in the buffer; ERANGE asks for a larger one.
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error =
        ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1U << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr ? std::string(found->pw_name)
                                          : std::string();
  }
}

}  // namespace corvane::platform
