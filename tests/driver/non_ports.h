// Things that sit where a port's device would be and are no port (POSIX):
// a regular file of frame text, which a reader would weigh at 12.345; a
// FIFO without a writer, which an ordinary open would block on; a
// directory; a character device that is not a terminal.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace corvane::tests {

enum class NonPort { kFrameFile, kFifo, kDirectory, kNullDevice };

inline constexpr NonPort kNonPorts[] = {NonPort::kFrameFile, NonPort::kFifo,
                                        NonPort::kDirectory,
                                        NonPort::kNullDevice};

// What the serial port says the path is.
inline const char* NonPortKind(NonPort what) {
  switch (what) {
    case NonPort::kFrameFile:
      return "a regular file";
    case NonPort::kFifo:
      return "a FIFO";
    case NonPort::kDirectory:
      return "a directory";
    case NonPort::kNullDevice:
      break;
  }
  return "a device that is not a terminal";
}

// Removes whatever MakeNonPort put at `path`.
inline void RemoveNonPort(const std::string& path) {
  ::unlink(path.c_str());
  ::rmdir(path.c_str());
}

// Puts `what` at `path`, replacing what was there; true when done.
inline bool MakeNonPort(const std::string& path, NonPort what) {
  RemoveNonPort(path);
  switch (what) {
    case NonPort::kFrameFile: {
      std::FILE* file = std::fopen(path.c_str(), "w");
      if (file == nullptr) {
        return false;
      }
      const bool wrote =
          std::fputs("ww0012.345kg\nww0012.345kg\nww0012.345kg\n", file) >= 0;
      return std::fclose(file) == 0 && wrote;
    }
    case NonPort::kFifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case NonPort::kDirectory:
      return ::mkdir(path.c_str(), 0700) == 0;
    case NonPort::kNullDevice:
      break;
  }
  return ::symlink("/dev/null", path.c_str()) == 0;
}

}  // namespace corvane::tests
