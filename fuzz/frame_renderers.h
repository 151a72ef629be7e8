// The frame renderer of each dialect in the table (driver/dialect.h): the
// text dialects' (fuzz/scale_frames.h) and the counter scales' replies
// (fuzz/counter_frames.h).
#pragma once

#include <string_view>

#include "fuzz/counter_frames.h"
#include "fuzz/frame_truth.h"
#include "fuzz/scale_frames.h"

namespace corvane::fuzz {

using FrameRenderer = Rendered (*)(Choices&);

// The renderer of the dialect of that name, or null.
inline FrameRenderer RendererFor(std::string_view dialect) {
  using namespace frames_detail;
  using namespace counter_detail;
  static constexpr struct {
    std::string_view name;
    FrameRenderer render;
  } kRenderers[] = {
      {"Corvane", &CorvaneFrame},
      {"ST,GS", &StGsFrame},
      {"Toledo", &ToledoFrame},
      {"XK3190 reversed", [](Choices& c) { return Xk3190Frame(c, true); }},
      {"XK3190", [](Choices& c) { return Xk3190Frame(c, false); }},
      {"Print", &PrintFrame},
      {"Toledo 8217", &Toledo8217Frame},
      {"SICS", &SicsFrame},
      {"Massa-K", &MassaKReply},
      {"CAS", &CasReply},
      {"Shtrih POS2", &ShtrihPos2Reply},
  };
  for (const auto& row : kRenderers) {
    if (row.name == dialect) {
      return row.render;
    }
  }
  return nullptr;
}

}  // namespace corvane::fuzz
