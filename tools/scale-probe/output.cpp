#include "tools/scale-probe/output.h"

#include <cstdio>

namespace scaleprobe {

void Output::Line(const std::string& text) {
  ClearSpinner();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Output::Spin(const std::string& text) {
  if (!terminal_) {
    return;
  }
  static const char kTurns[] = {'|', '/', '-', '\\'};
  const std::string shown = text + " " + kTurns[turn_++ % sizeof kTurns];
  ClearSpinner();
  std::fputs(shown.c_str(), stdout);
  std::fflush(stdout);
  spinnerWidth_ = shown.size();
}

void Output::ClearSpinner() {
  if (spinnerWidth_ == 0) {
    return;
  }
  std::fputc('\r', stdout);
  std::fputs(std::string(spinnerWidth_, ' ').c_str(), stdout);
  std::fputc('\r', stdout);
  spinnerWidth_ = 0;
}

}  // namespace scaleprobe
