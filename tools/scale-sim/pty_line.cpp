/*
 * Translates line settings to and from termios flags. LineOf reads what a reader set, SetLine
 * writes a setting into a termios for the caller to apply, and both look speeds up in kSpeeds, so
 * a speed not listed there fails in either direction. ErrorHandlingOf reads only input flags and
 * is independent of the two.
 */
#include "tools/scale-sim/pty_line.h"

namespace corvane::tools::scale_sim {
namespace {

struct Speed {
  speed_t constant;
  std::uint32_t bits;
};

// The constants need not equal the rates they name, hence the pairs.
constexpr Speed kSpeeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},
    {B134, 134},         {B150, 150},         {B200, 200},
    {B300, 300},         {B600, 600},         {B1200, 1200},
    {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},
    {B460800, 460800},   {B500000, 500000},   {B576000, 576000},
    {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000},
    {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

}  // namespace

std::optional<LineSettings> LineOf(const termios& settings,
                                   const LineSettings& assumed) {
  speed_t speed = ::cfgetispeed(&settings);
  if (speed == B0) {
    speed = ::cfgetospeed(&settings);
  }
  LineSettings line;
  // 0 marks a speed not found.
  line.speed = 0;
  for (const Speed& known : kSpeeds) {
    if (known.constant == speed) {
      line.speed = known.bits;
    }
  }
  if (line.speed == 0) {
    return std::nullopt;
  }
  switch (settings.c_cflag & CSIZE) {
    case CS5:
      line.dataBits = 5;
      break;
    case CS6:
      line.dataBits = 6;
      break;
    case CS7:
      line.dataBits = 7;
      break;
    // CS8 lands here too, as it may be forced and not the reader's choice.
    default:
      line.dataBits = assumed.dataBits;
      break;
  }
  if ((settings.c_cflag & PARODD) != 0) {
    line.parity = Parity::kOdd;
  } else if ((settings.c_cflag & PARENB) != 0) {
    line.parity = Parity::kEven;
  } else {
    // With neither flag, even parity and none look the same.
    line.parity = assumed.parity;
  }
  line.stopBits = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
  return line;
}

ErrorHandling ErrorHandlingOf(const termios& settings) {
  ErrorHandling errors;
  errors.checkParity = (settings.c_iflag & INPCK) != 0;
  errors.ignoreBad = (settings.c_iflag & IGNPAR) != 0;
  errors.dropBreaks = (settings.c_iflag & (IGNBRK | BRKINT)) != 0;
  return errors;
}

bool SetLine(termios* settings, const LineSettings& line) {
  const Speed* found = nullptr;
  for (const Speed& known : kSpeeds) {
    if (known.bits == line.speed) {
      found = &known;
    }
  }
  // Refused before any change, so `settings` is left as it was.
  if (found == nullptr) {
    return false;
  }
  ::cfsetispeed(settings, found->constant);
  ::cfsetospeed(settings, found->constant);
  // CSIZE spans several bits; ORing in a size without clearing it would mix the old and the new.
  settings->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // dataBits has to be 5 to 8: 7 takes index 2, CS7.
  settings->c_cflag |= kSizes[line.dataBits - 5];
  if (line.parity != Parity::kNone) {
    settings->c_cflag |= PARENB;
    if (line.parity == Parity::kOdd) {
      settings->c_cflag |= PARODD;
    }
  }
  if (line.stopBits == 2) {
    settings->c_cflag |= CSTOPB;
  }
  return true;
}

}  // namespace corvane::tools::scale_sim
