// Moving texts across the host boundary. Host texts and the component's own
// texts are both made of 16-bit units, so every transfer is a unit-for-unit
// copy.
//
// Ownership: arrays these functions allocate (when *destination is null)
// come from the component's own allocator (new[]) and are released by the
// caller with delete[]; storage the caller presets (typically from the
// host's AllocMemory) is written in place and never released here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "host/memory_manager.h"
#include "host/types.h"

namespace corvane {

// Copies `count` units of `source` into *destination (count 0 means the
// length of `source` plus its terminator). The destination units are zeroed
// first. Allocates a new array of `count` units when *destination is null.
// Returns `count`.
std::size_t CopyToHostText(WCHAR_T** destination, const char16_t* source,
                           std::size_t count);

// Copies the host text `source` with its terminator into *destination,
// allocating a new array when *destination is null. Returns the number of
// units written, terminator included.
std::size_t CopyFromHostText(char16_t** destination, const WCHAR_T* source);

// A copy of a text owned by the component for the length of one call, made
// with the operations above and released when it goes: a name the host
// passed in (FromHost), or a text to pass to the host (ForHost).
class TemporaryText {
 public:
  static TemporaryText FromHost(const WCHAR_T* text);
  static TemporaryText ForHost(const char16_t* text);

  WCHAR_T* data() const { return units_.get(); }
  std::u16string_view view() const { return {units_.get(), length_}; }

 private:
  TemporaryText(char16_t* units, std::size_t count)
      : units_(units), length_(count - 1) {}

  std::unique_ptr<char16_t[]> units_;
  std::size_t length_;  // terminator not counted
};

// A text already copied into host storage, not yet handed to the host.
// Taking the storage is split from writing the outputs so that a call with
// several texts can take all of them first and write nothing when the host
// refuses one.
struct HostText {
  WCHAR_T* units;        // host storage of length + 1 units, terminated
  std::uint32_t length;  // terminator not counted
};

// A copy of `text` with its terminator in host storage, or nullopt without
// a memory manager or when the host refuses the storage. A refusal is told
// by AllocMemory's result alone, whatever it wrote into its pointer.
std::optional<HostText> PlaceText(IMemoryManager* memory,
                                  std::u16string_view text);

// Gives granted storage back to the host, for a call that is refused after
// taking it.
void ReleaseText(IMemoryManager& memory, const HostText& text);

// PlaceText for each of `texts`, all or nothing: when one is refused, the
// ones already placed are released and the result is nullopt.
template <std::size_t N>
std::optional<std::array<HostText, N>> PlaceTexts(
    IMemoryManager* memory, const std::array<std::u16string_view, N>& texts) {
  std::array<HostText, N> placed{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<HostText> text = PlaceText(memory, texts[i]);
    if (!text) {
      for (std::size_t j = 0; j < i; ++j) {
        ReleaseText(*memory, placed[j]);
      }
      return std::nullopt;
    }
    placed[i] = *text;
  }
  return placed;
}

// A copy of `name` with its terminator in host storage, for operations that
// export a name (the extension name, property and method names). Null
// without a memory manager or when the host refuses the storage.
WCHAR_T* ExportName(IMemoryManager* memory, const char16_t* name);

}  // namespace corvane
