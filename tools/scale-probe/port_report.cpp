#include "tools/scale-probe/port_report.h"

#include <algorithm>
#include <initializer_list>

#include "driver/weighing_outcome.h"
#include "tools/scale-probe/probe_text.h"
#include "tools/scale-probe/read_misses.h"

namespace corvane::tools::scale_probe {
namespace {

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string During(const PortListen& listen) {
  return " in " + FixedText(listen.seconds, 1) + " s";
}

// "74.0 frames/s, 13 bytes long", with a note when the driver cannot
// always catch frames that long.
std::string FrameFacts(const PortListen& listen) {
  const LineSummary& summary = listen.summary;
  std::string out = Count(summary.Frames(), "frame", "frames") + During(listen);
  if (listen.seconds > 0.0) {
    out +=
        " (" +
        FixedText(static_cast<double>(summary.Frames()) / listen.seconds, 1) +
        " frames/s)";
  }
  if (const std::optional<std::uint64_t> length = summary.TypicalLength()) {
    out += ", " + std::to_string(*length) + " bytes long";
    if (const std::optional<ReadMisses> misses = LongFrameMisses(summary)) {
      out += ", too long for the driver to catch in every read (" +
             FixedText(misses->missShare * 100.0, 0) +
             "% of reads miss; see --watch)";
    }
  }
  return out;
}

std::string Tail(const PortListen& listen) {
  std::string out;
  if (listen.lineErrors) {
    const std::string errors = LineErrorsText(*listen.lineErrors);
    if (!errors.empty()) {
      out += "; line errors: " + errors;
    }
  }
  if (listen.settingsRefused) {
    out += "; the port refused the line settings";
  }
  if (listen.gone) {
    out += "; then the device went away";
  }
  return out;
}

}  // namespace

std::string LineErrorsText(const corvane::platform::LineErrorCounts& errors) {
  std::string out;
  const auto add = [&out](std::uint32_t count, const char* what) {
    if (count != 0) {
      out += (out.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
  };
  add(errors.framing, "framing");
  add(errors.parity, "parity");
  add(errors.overrun, "overrun");
  add(errors.breaks, errors.breaks == 1 ? "break" : "breaks");
  return out;
}

std::string PortRangeText(std::int32_t firstPort, std::int32_t lastPort) {
  if (firstPort == lastPort) {
    return "port " + std::to_string(firstPort);
  }
  return "ports " + std::to_string(firstPort) + "-" + std::to_string(lastPort);
}

std::string PortLine(const PortListen& listen) {
  if (listen.openFailure) {
    return *listen.openFailure;
  }
  const std::string port = "Port " + std::to_string(listen.port) + " (" +
                           corvane::driver::PrintableName(listen.path) + "): ";
  const LineSummary& summary = listen.summary;
  switch (summary.Verdict()) {
    case LineVerdict::kSilent:
      return port + "opens, but nothing arrived" + During(listen) +
             Tail(listen);
    case LineVerdict::kNoFrames: {
      const std::vector<unsigned char>& first = summary.FirstBytes();
      const std::size_t shown =
          std::min(first.size(), corvane::driver::kQuotedBytes);
      std::string out = port + "bytes but no weight frame: " +
                        Count(summary.Bytes(), "byte", "bytes") +
                        During(listen) + ", first " +
                        QuotedText(first.data(), shown);
      if (corvane::driver::LooksLikeAnotherBaudRate(
              {reinterpret_cast<const char*>(first.data()), shown})) {
        out += ", mostly unprintable: another baud rate than 9600?";
      }
      return out + Tail(listen);
    }
    case LineVerdict::kZeroReadings:
      return port + "weight frames, all reading 0; " + FrameFacts(listen) +
             Tail(listen);
    case LineVerdict::kWeighing:
      break;
  }
  return port + "a scale, weight " + NumberText(*summary.Weight()) + "; " +
         FrameFacts(listen) + Tail(listen);
}

std::optional<std::int32_t> ScalePort(const std::vector<PortListen>& ports) {
  for (const LineVerdict wanted :
       {LineVerdict::kWeighing, LineVerdict::kZeroReadings}) {
    for (const PortListen& listen : ports) {
      if (!listen.openFailure && listen.summary.Verdict() == wanted) {
        return listen.port;
      }
    }
  }
  return std::nullopt;
}

std::string ScanConclusion(const std::vector<PortListen>& ports,
                           std::int32_t firstPort, std::int32_t lastPort) {
  const std::optional<std::int32_t> found = ScalePort(ports);
  if (!found) {
    return "No scale found on " + PortRangeText(firstPort, lastPort) + ".";
  }
  std::string others;
  std::size_t otherCount = 0;
  for (const PortListen& listen : ports) {
    if (listen.port != *found && !listen.openFailure &&
        listen.summary.Frames() > 0) {
      others += (others.empty() ? "" : ", ") + std::to_string(listen.port);
      ++otherCount;
    }
  }
  if (!others.empty()) {
    others = std::string(" (frames also on ") +
             (otherCount == 1 ? "port " : "ports ") + others + ")";
  }
  return "Scale on port " + std::to_string(*found) + others +
         ": use SetParameter(\"Port\", " + std::to_string(*found) + ").";
}

}  // namespace corvane::tools::scale_probe
