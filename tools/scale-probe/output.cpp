/*
 * Writes whole lines and a spinner to one stream. The spinner's width is remembered so that the
 * next line or turn can blank it first.
 */
#include "tools/scale-probe/output.h"

#include <cstdio>

namespace corvane::tools::scale_probe {

void Output::Line(const std::string& text) {
  ClearSpinner();
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
  std::fflush(stream_);
}

void Output::Spin(const std::string& text) {
  if (!terminal_) {
    return;
  }
  static const char kTurns[] = {'|', '/', '-', '\\'};
  const std::string shown = text + " " + kTurns[turn_++ % sizeof kTurns];
  ClearSpinner();
  std::fputs(shown.c_str(), stream_);
  std::fflush(stream_);
  spinnerWidth_ = shown.size();
}

void Output::ClearSpinner() {
  if (spinnerWidth_ == 0) {
    return;
  }
  std::fputc('\r', stream_);
  std::fputs(std::string(spinnerWidth_, ' ').c_str(), stream_);
  // The spaces moved the cursor on, so a second return brings it back for the next text.
  std::fputc('\r', stream_);
  spinnerWidth_ = 0;
}

}  // namespace corvane::tools::scale_probe
