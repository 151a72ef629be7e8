// How the host's binary interface differs between the platforms the
// component builds for. Our declarations hold every difference; the code
// above them is the same everywhere.
//
//                      32-bit Windows   64-bit Windows   64-bit Linux
//   pointer            4 bytes          8 bytes          8 bytes
//   long               4 bytes          4 bytes          8 bytes
//   destructor slots   1                1                2
//   member calls       __thiscall       the one x64      the one SysV
//                      (this in ECX)    convention       convention
//
// `long` in the interfaces is the host's own `long`, so it follows the
// platform: 32 bits on both Windows ABIs. The value record and the
// interfaces hold pointers, so their layout follows the pointer size.
//
// How a virtual destructor sits in an interface's table of operations.
//
// The host lays out its interface tables with the platform's own C++ ABI.
// On Windows that ABI gives a virtual destructor one slot, the "scalar
// deleting destructor", which takes a flag word (bit 0: free the storage).
// g++ (MinGW included) follows the Itanium ABI and gives a destructor two
// slots, which would shift every later operation by one. So on Windows an
// interface declares that single slot by hand as its first operation, and
// keeps its real virtual destructor after its last one, where the host
// never looks. Everywhere else a plain virtual destructor first is what the
// host expects.
//
// An interface that nothing extends uses CORVANE_HOST_DESTRUCTOR_FIRST(Name)
// as its first member and CORVANE_HOST_DESTRUCTOR_LAST(Name) as its last.
//
// An interface that another one extends must not place its real destructor
// at its end, where the extension's operations go: it uses
// CORVANE_HOST_BASE_DESTRUCTOR_FIRST(Name) alone, and the extending
// interface ends with CORVANE_HOST_EXTENSION_DESTRUCTOR_LAST(Name).
#pragma once

#include <cstddef>

// The binary interface this build talks to the host in.
enum class HostAbi { kWindowsX86, kWindowsX64, kItanium };

#if defined(_WIN64)
inline constexpr HostAbi kHostAbi = HostAbi::kWindowsX64;
#elif defined(_WIN32)
inline constexpr HostAbi kHostAbi = HostAbi::kWindowsX86;
#else
inline constexpr HostAbi kHostAbi = HostAbi::kItanium;
#endif

// Slots a virtual destructor takes in a table of operations.
inline constexpr std::size_t kHostDestructorSlots =
    kHostAbi == HostAbi::kItanium ? 2 : 1;

// The calling convention of an operation called through its table, for a
// function pointer that calls it as the host does (g++ uses it for member
// functions already). Only 32-bit Windows has one of its own.
#if defined(_WIN32) && !defined(_WIN64)
#define CORVANE_HOST_MEMBER_CALL __thiscall
#else
#define CORVANE_HOST_MEMBER_CALL
#endif

#if defined(_WIN32)

#define CORVANE_HOST_SCALAR_DELETING_DESTRUCTOR_BODY(Interface) \
  {                                                             \
    if ((flags & 1U) != 0) {                                    \
      delete this;                                              \
    } else {                                                    \
      this->~Interface();                                       \
    }                                                           \
    return this;                                                \
  }

#define CORVANE_HOST_DESTRUCTOR_FIRST(Interface)               \
  virtual void* ScalarDeletingDestructor(unsigned int flags)   \
      CORVANE_HOST_SCALAR_DELETING_DESTRUCTOR_BODY(Interface)  \
  static_assert(true, "")

#define CORVANE_HOST_DESTRUCTOR_LAST(Interface) \
  virtual ~Interface() = default

#define CORVANE_HOST_BASE_DESTRUCTOR_FIRST(Interface)              \
 protected:                                                        \
  ~Interface() = default;                                          \
                                                                   \
 public:                                                           \
  virtual void* ScalarDeletingDestructor(unsigned int flags) = 0

#define CORVANE_HOST_EXTENSION_DESTRUCTOR_LAST(Interface)       \
  void* ScalarDeletingDestructor(unsigned int flags) override   \
      CORVANE_HOST_SCALAR_DELETING_DESTRUCTOR_BODY(Interface)   \
  virtual ~Interface() = default

#else

#define CORVANE_HOST_DESTRUCTOR_FIRST(Interface) \
  virtual ~Interface() = default
#define CORVANE_HOST_DESTRUCTOR_LAST(Interface) static_assert(true, "")
#define CORVANE_HOST_BASE_DESTRUCTOR_FIRST(Interface) \
  virtual ~Interface() = default
#define CORVANE_HOST_EXTENSION_DESTRUCTOR_LAST(Interface) \
  static_assert(true, "")

#endif
