// The host's connection object and the optional interfaces it hands out.
// The connection belongs to the host; the component keeps the pointer only.
#pragma once

#include "abi.h"
#include "types.h"

class IAddInDefBase {
 public:
  CORVANE_HOST_BASE_DESTRUCTOR_FIRST(IAddInDefBase);

  // Reports an error to the host; the component ignores the result.
  virtual bool AddError(unsigned short code, const WCHAR_T* source,
                        const WCHAR_T* description, long scode) = 0;
  // May be called from a thread other than the host's (timer ticks).
  virtual bool ExternalEvent(WCHAR_T* source, WCHAR_T* message,
                             WCHAR_T* data) = 0;
  virtual bool SetStatusLine(WCHAR_T* text) = 0;
};

enum Interfaces {
  eIMsgBox = 0,
  eIPlatformInfo = 1,
};

class IAddInDefBaseEx : public IAddInDefBase {
 public:
  // The interface named by `selector`, or null when the host has none.
  virtual void* GetInterface(Interfaces selector) = 0;

  CORVANE_HOST_EXTENSION_DESTRUCTOR_LAST(IAddInDefBaseEx);
};

class IMsgBox {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(IMsgBox);

  // On true, answer->bVal holds the user's choice.
  virtual bool Confirm(const WCHAR_T* text, tVariant* answer) = 0;
  virtual bool Alert(const WCHAR_T* text) = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(IMsgBox);
};

struct AppInfo {
  const WCHAR_T* AppVersion;
};

class IPlatformInfo {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(IPlatformInfo);

  // Null when the host has no information to give.
  virtual const AppInfo* GetPlatformInfo() = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(IPlatformInfo);
};
