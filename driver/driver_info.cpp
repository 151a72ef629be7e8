/*
 * Maps parity, line control and flow control values to constant strings, each through a switch
 * that keeps no state.
 */
#include "driver/driver_info.h"

namespace corvane::driver {

const char* ParityName(platform::Parity parity) noexcept {
  switch (parity) {
    case platform::Parity::kEven:
      return "Even";
    case platform::Parity::kOdd:
      return "Odd";
    case platform::Parity::kNone:
      break;
  }
  // Reached by kNone and by a value that matches no case, so the result is never null.
  return "None";
}

const char* LineControlName(platform::LineControl control) noexcept {
  switch (control) {
    case platform::LineControl::kOn:
      return "On";
    case platform::LineControl::kOff:
      return "Off";
    case platform::LineControl::kUnchanged:
      break;
  }
  return "Unchanged";
}

const char* FlowControlName(platform::FlowControl flow) noexcept {
  switch (flow) {
    case platform::FlowControl::kNone:
      return "None";
    case platform::FlowControl::kRtsCts:
      return "RTS/CTS";
    case platform::FlowControl::kXonXoff:
      return "XON/XOFF";
    case platform::FlowControl::kUnchanged:
      break;
  }
  // kNone has its own case here, so an unmatched value reads as "Unchanged", not "None" as for
  // parity.
  return "Unchanged";
}

}  // namespace corvane::driver
