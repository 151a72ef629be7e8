// scale-probe's output: whole lines, each flushed at once so a watch shows
// the line as it happens, and a spinner that only a terminal sees.
#pragma once

#include <cstdio>
#include <string>

namespace corvane::tools::scale_probe {

class Output {
 public:
  // `terminal`: whether standard output is a terminal, where the spinner
  // redraws one line with carriage returns; elsewhere it writes nothing.
  explicit Output(bool terminal, std::FILE* stream = stdout)
      : terminal_(terminal), stream_(stream) {}

  // Writes `text` and a line end, after clearing the spinner.
  void Line(const std::string& text);
  // Shows `text` and the next turn of the spinner in place.
  void Spin(const std::string& text);

 private:
  void ClearSpinner();

  bool terminal_;
  std::FILE* stream_;
  std::size_t spinnerWidth_ = 0;  // 0: no spinner on the line now
  unsigned turn_ = 0;
};

}  // namespace corvane::tools::scale_probe
