#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "tools/scale-probe/line_listener.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/port_report.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {
namespace {

// Long enough for a dozen frames of a streaming scale, short enough that a
// scan of every COM port Wine maps stays reasonable.
constexpr double kListenSeconds = 1.0;

}  // namespace

int RunScan(const ProbeOptions& options, Output& out) {
  out.Line("Scanning " + PortRangeText(options.firstPort, options.lastPort) +
           ", listening about a second on each port that opens.");
  std::vector<PortListen> heard;
  // 64 bits, so a range ending at the largest port number ends.
  for (std::int64_t number = options.firstPort; number <= options.lastPort;
       ++number) {
    const auto port = static_cast<std::int32_t>(number);
    const std::string name = "Port " + std::to_string(port);
    if (const int signal = corvane::platform::StopRequest(); signal != 0) {
      out.Line(
          StoppedText(signal, "the scan, before port " + std::to_string(port)));
      return StoppedStatus(signal);
    }
    out.Spin(name + ": opening");
    LineListener listener;
    if (!listener.Open(port)) {
      if (listener.NoSuchDevice()) {
        continue;
      }
      PortListen listen;
      listen.port = port;
      listen.openFailure = listener.FailureText();
      out.Line(PortLine(listen));
      heard.push_back(listen);
      continue;
    }
    PortListen listen =
        listener.Listen(kListenSeconds, [&out, &name](const LinePiece& piece) {
          out.Spin(name + ": listening, " +
                   std::to_string(piece.heard->Bytes()) + " bytes");
          return corvane::platform::StopRequest() == 0;
        });
    // A listen cut short says nothing sure about the port.
    if (const int signal = corvane::platform::StopRequest(); signal != 0) {
      out.Line(StoppedText(signal, "the scan of port " + std::to_string(port)));
      return StoppedStatus(signal);
    }
    out.Line(PortLine(listen));
    heard.push_back(std::move(listen));
  }
  if (heard.empty()) {
    out.Line("No device exists for any of these port numbers.");
  }
  out.Line(ScanConclusion(heard, options.firstPort, options.lastPort));
  return ScalePort(heard) ? 0 : 1;
}

}  // namespace corvane::tools::scale_probe
