// The parser of a dialect whose frames are taken one byte at a time: Feed
// hands each byte to the dialect's Take, which counts each frame it drops as
// garbled with CountGarbled.
#pragma once

#include <cstddef>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

class BytewiseParser : public DialectParser {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) final {
    for (std::size_t i = 0; i < count; ++i) {
      Take(bytes[i], readings);
    }
  }

  std::size_t GarbledFrames() const noexcept final { return garbled_; }

 protected:
  void CountGarbled() noexcept { ++garbled_; }

 private:
  // Appends to `readings` the reading that `byte` completes, if any.
  virtual void Take(unsigned char byte, std::vector<Reading>& readings) = 0;

  std::size_t garbled_ = 0;
};

}  // namespace corvane::driver::dialects
