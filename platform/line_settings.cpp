/*
 * Checks line settings against the header's lists of choices, puts them into words, and derives
 * the byte rate from the bit times each byte takes.
 */
#include "platform/line_settings.h"

#include <algorithm>

namespace corvane::platform {
namespace {

template <typename Choices>
bool OneOf(const Choices& choices, std::uint32_t value) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

const char* ParityWords(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return "even parity";
    case Parity::kOdd:
      return "odd parity";
    case Parity::kNone:
      // Leaves the switch for the shared return, which also words a value outside the enum as "no
      // parity".
      break;
  }
  return "no parity";
}

}  // namespace

bool IsSupported(const LineSettings& line) noexcept {
  // Parity has no list of choices, so each enumerator is compared by name; one added to the enum
  // is refused until it is added here.
  const bool parityKnown = line.parity == Parity::kNone ||
                           line.parity == Parity::kEven ||
                           line.parity == Parity::kOdd;
  return OneOf(kBaudRates, line.baudRate) &&
         OneOf(kDataBitsChoices, line.dataBits) && parityKnown &&
         OneOf(kStopBitsChoices, line.stopBits);
}

std::string LineSettingsText(const LineSettings& line) {
  return std::to_string(line.baudRate) + " baud, " +
         std::to_string(line.dataBits) + " data bits, " +
         ParityWords(line.parity) + ", " + std::to_string(line.stopBits) +
         (line.stopBits == 1 ? " stop bit" : " stop bits");
}

std::uint32_t BitsPerByte(const LineSettings& line) noexcept {
  return 1 + line.dataBits + (line.parity == Parity::kNone ? 0 : 1) +
         line.stopBits;
}

double BytesPerSecond(const LineSettings& line) noexcept {
  // Dividing as doubles keeps the fraction: 115200 baud with 8 data bits, even parity and 1 stop
  // bit gives 115200 / 11, about 10472.7.
  return static_cast<double>(line.baudRate) /
         static_cast<double>(BitsPerByte(line));
}

}  // namespace corvane::platform
