/*
 * Copies a timer event's three texts into zero-terminated local buffers and hands them to the
 * host's connection, which is loaded once per event so that the null check and the call see the
 * same pointer.
 */
#include "component/connection_events.h"

#include <array>
#include <cstddef>

namespace corvane {

namespace {

using EventBuffer = std::array<WCHAR_T, ConnectionEvents::kMaxUnits + 1>;

EventBuffer Terminated(std::u16string_view text) noexcept {
  EventBuffer buffer{};
  // The count stops one short of the array's size, so the zero from the initialiser still ends a
  // text that was cut.
  const std::size_t count = text.size() < ConnectionEvents::kMaxUnits
                                ? text.size()
                                : ConnectionEvents::kMaxUnits;
  for (std::size_t i = 0; i < count; ++i) {
    buffer[i] = text[i];
  }
  return buffer;
}

}  // namespace

void ConnectionEvents::ExternalEvent(std::u16string_view source,
                                     std::u16string_view message,
                                     std::u16string_view data) noexcept {
  IAddInDefBase* connection = connection_.load();
  if (connection == nullptr) {
    return;
  }
  EventBuffer sourceBuffer = Terminated(source);
  EventBuffer messageBuffer = Terminated(message);
  EventBuffer dataBuffer = Terminated(data);
  connection->ExternalEvent(sourceBuffer.data(), messageBuffer.data(),
                            dataBuffer.data());
}

}  // namespace corvane
