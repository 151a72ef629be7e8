// Where a weighing's bytes come from and its requests go: the serial port
// that a port number or a device path names, or a TCP connection to a host
// and port (driver/scale_address.h). A serial port gets the line settings
// and control lines, put back when it closes; a TCP connection has no line
// to set. What the open or the connect found goes into the weighing's
// evidence.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/scale_address.h"
#include "driver/scale_line.h"
#include "driver/weighing_outcome.h"
#include "platform/cancel_token.h"
#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"
#include "platform/serial_port.h"
#include "platform/tcp_connection.h"

namespace corvane::driver {

// How long connecting to a scale on the network may take, the name's
// resolution included, when the weighing's timeout is longer or none.
inline constexpr std::uint32_t kConnectLimitMs = 3000;

// The line to the scale for one weighing. Used on one thread; closes what
// it opened when destroyed.
class ScaleConnection final : public ScaleLine {
 public:
  // Reads end once `cancel`, when given, is cancelled (a tool's stop
  // signal); the component gives none.
  explicit ScaleConnection(const platform::CancelToken* cancel = nullptr)
      : serial_(cancel), tcp_(cancel) {}

  // Opens what `address` names (port `port` for kPortNumber) with `line`
  // and `controls`, or connects to it by `timeoutAt` and at most
  // kConnectLimitMs (the evidence's timeoutMs, when shorter, is the limit
  // texts give). Notes in `evidence` where the scale is (the device the
  // port's open opened or tried) and what went wrong; returns whether
  // there is a line to read. A line that was open is closed first.
  bool Open(const ScaleAddress& address, std::int32_t port,
            const platform::LineSettings& line,
            const platform::ControlLines& controls, platform::PortAccess access,
            const platform::Deadline& timeoutAt, WeighingEvidence& evidence);

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const platform::Deadline& until) override;
  bool Write(std::string_view bytes) override;

  bool IsOpen() const;
  // Whether the line is a TCP connection, which has no line settings.
  bool Network() const { return network_; }
  // Whether a read found the device gone, or the connection closed.
  bool Gone() const;

  // Drops what a serial port received and was not read (bytes decoded at
  // another setting); a TCP connection keeps what it received.
  void DiscardInput();
  // The line errors a serial port counted since it was opened, where it
  // counts them; nullopt on a TCP connection.
  std::optional<platform::LineErrorCounts> LineErrors();

  // Notes in `evidence` what the reads found of the line (gone, its
  // errors), then closes it.
  void Close(WeighingEvidence& evidence);

 private:
  bool Connect(const ScaleAddress& address, const platform::Deadline& timeoutAt,
               WeighingEvidence& evidence);

  bool network_ = false;
  platform::SerialPort serial_;
  platform::TcpConnection tcp_;
};

}  // namespace corvane::driver
