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
