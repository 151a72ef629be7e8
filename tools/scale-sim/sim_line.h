// The line between the simulated scale and its reader, as a session drives
// it: a pseudo-terminal's master side, or the connection of a TCP client.
#pragma once

#include <string>

#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {

class SimLine {
 public:
  // The line the reader receives at, and what its port does with bad
  // characters; `assumed` stands in for what the line does not show.
  virtual LineSettings ReaderLine(const LineSettings& assumed,
                                  ErrorHandling* errors) = 0;
  // Hands the reader `bytes`; what it has no room for is lost.
  virtual void Write(const std::string& bytes) = 0;
  // Waits up to `timeoutMs` for the reader to send something, which is
  // added to `received`, or to close the line; false once it has closed
  // it.
  virtual bool WaitWhileOpen(int timeoutMs, std::string* received) = 0;

 protected:
  ~SimLine() = default;
};

}  // namespace corvane::tools::scale_sim
