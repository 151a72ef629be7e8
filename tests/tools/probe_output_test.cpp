/*
 * Compares the exact text Output writes to a temporary file, once with its first argument false
 * and once with it true.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/scale-probe/output.h"

namespace {

// Everything written to `stream` so far.
std::string Written(std::FILE* stream) {
  // A stream just written to must be repositioned before it is read.
  std::rewind(stream);
  std::string text;
  int c = 0;
  while ((c = std::fgetc(stream)) != EOF) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

TEST(ProbeOutputTest, PlainLinesWhenNotATerminal) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  corvane::tools::scale_probe::Output out(false, stream);
  out.Spin("Port 3: listening");
  out.Line("Port 3: a scale");
  out.Spin("Port 4: listening");
  out.Spin("Port 4: listening");
  out.Line("done");
  EXPECT_EQ(Written(stream), "Port 3: a scale\ndone\n");
  std::fclose(stream);
}

TEST(ProbeOutputTest, SpinnerTurnsInPlaceAndIsClearedBeforeALine) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  corvane::tools::scale_probe::Output out(true, stream);
  out.Spin("wait");
  out.Spin("wait");
  out.Line("Port 3: a scale");
  out.Line("done");
  // "wait |" is six characters, so clearing it takes a return, six spaces and a return. Nothing is
  // cleared before "done", as no spinner is showing.
  EXPECT_EQ(Written(stream),
            "wait |\r      \rwait /\r      \rPort 3: a scale\ndone\n");
  std::fclose(stream);
}

}  // namespace
