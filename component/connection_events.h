// A timer's events handed on to the host's connection, which takes them in
// mutable, terminated buffers.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "host/connection.h"
#include "services/timer_events.h"

namespace corvane {

class ConnectionEvents final : public services::TimerEventSink {
 public:
  // Texts longer than this are cut to it; the data buffer is zero-filled
  // to one more unit. The longest text a service sends is the timer's data.
  static constexpr std::size_t kMaxUnits =
      std::tuple_size_v<services::TimerEventData> - 1;

  // Null sends nothing. Set while no tick reports here.
  void Connect(IAddInDefBase* connection) noexcept {
    connection_.store(connection);
  }

  void ExternalEvent(std::u16string_view source, std::u16string_view message,
                     std::u16string_view data) noexcept override;

 private:
  std::atomic<IAddInDefBase*> connection_{nullptr};
};

}  // namespace corvane
