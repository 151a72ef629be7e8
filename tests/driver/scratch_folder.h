// A folder of its own under /tmp for a test's ports and what stands in
// their place, removed with everything made in it (POSIX).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/driver/non_ports.h"

namespace corvane::tests {

class ScratchFolder {
 public:
  // `prefix` names the folder, e.g. "corvane-ports".
  explicit ScratchFolder(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + ".XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) {
      path_ = name;
    }
  }
  ~ScratchFolder() {
    for (const std::string& made : made_) {
      RemoveNonPort(made);
    }
    if (!path_.empty()) {
      ::chmod(path_.c_str(), 0700);  // a test may have taken its modes away
      ::rmdir(path_.c_str());
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }

  // Notes `path`, made inside the folder, for removal (innermost first).
  const std::string& Made(std::string path) {
    made_.insert(made_.begin(), std::move(path));
    return made_.front();
  }

 private:
  std::string path_;
  std::vector<std::string> made_;
};

}  // namespace corvane::tests
