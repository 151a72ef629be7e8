/*
 * Copies 16-bit texts across the host boundary along two paths. The Copy functions fill the
 * caller's array or a new[] one, which TemporaryText then owns. PlaceText takes its storage from
 * the host's memory manager instead, and ReleaseText gives it back there. Storage of one path must
 * not be released by the other.
 */
#include "component/text_transfer.h"

#include <algorithm>

namespace corvane {

namespace {

// Number of units before the terminator.
std::size_t TextLength(const char16_t* text) {
  return std::char_traits<char16_t>::length(text);
}

}  // namespace

std::size_t CopyToHostText(WCHAR_T** destination, const char16_t* source,
                           std::size_t count) {
  // For "OK" the count becomes 3. A count given by the caller is used as it is, so `source` must
  // hold that many units, and the copy is terminated only if they include the terminator.
  if (count == 0) {
    count = TextLength(source) + 1;
  }
  // A preset array must have room for `count` units.
  if (*destination == nullptr) {
    *destination = new WCHAR_T[count];
  }
  std::fill_n(*destination, count, WCHAR_T{0});
  std::copy_n(source, count, *destination);
  return count;
}

std::size_t CopyFromHostText(char16_t** destination, const WCHAR_T* source) {
  const std::size_t count = TextLength(source) + 1;
  if (*destination == nullptr) {
    *destination = new char16_t[count];
  }
  std::fill_n(*destination, count, char16_t{0});
  std::copy_n(source, count, *destination);
  return count;
}

TemporaryText TemporaryText::FromHost(const WCHAR_T* text) {
  // Null makes CopyFromHostText allocate with new[], which matches the delete[] of the unique_ptr
  // that takes the array.
  char16_t* units = nullptr;
  const std::size_t count = CopyFromHostText(&units, text);
  return {units, count};
}

TemporaryText TemporaryText::ForHost(const char16_t* text) {
  WCHAR_T* units = nullptr;
  const std::size_t count = CopyToHostText(&units, text, 0);
  return {units, count};
}

namespace {

// Host storage for `units` units plus a terminator, or null when refused.
WCHAR_T* AllocateHostText(IMemoryManager& memory, std::size_t units) {
  void* storage = nullptr;
  // For "OK" this is (2 + 1) * 2 = 6 bytes.
  const auto bytes = static_cast<unsigned long>((units + 1) * sizeof(WCHAR_T));
  // Some hosts write null, or leave garbage, in `storage` when they refuse:
  // only the result says whether it is ours.
  if (!memory.AllocMemory(&storage, bytes) || storage == nullptr) {
    return nullptr;
  }
  return static_cast<WCHAR_T*>(storage);
}

}  // namespace

std::optional<HostText> PlaceText(IMemoryManager* memory,
                                  std::u16string_view text) {
  if (memory == nullptr) {
    return std::nullopt;
  }
  WCHAR_T* storage = AllocateHostText(*memory, text.size());
  if (storage == nullptr) {
    return std::nullopt;
  }
  std::copy(text.begin(), text.end(), storage);
  // The view carries no terminator, so it goes into the extra unit allocated for it.
  storage[text.size()] = 0;
  return HostText{storage, static_cast<std::uint32_t>(text.size())};
}

void ReleaseText(IMemoryManager& memory, const HostText& text) {
  // FreeMemory gets the address of a local copy, so `text.units` keeps its old value and must not
  // be used afterwards.
  void* storage = text.units;
  memory.FreeMemory(&storage);
}

WCHAR_T* ExportName(IMemoryManager* memory, const char16_t* name) {
  const std::optional<HostText> placed = PlaceText(memory, name);
  return placed ? placed->units : nullptr;
}

}  // namespace corvane
