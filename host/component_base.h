// The interfaces a component object offers the host. The order of the
// operations in each class is the order of their slots in its table, which
// the host relies on; do not reorder.
//
// Threads: the host calls every operation on its own thread.
// Refusals: an operation that returns false or null leaves its outputs as
// they were.
#pragma once

#include "abi.h"
#include "types.h"

class IInitDoneBase {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(IInitDoneBase);

  virtual bool Init(void* connection) = 0;
  virtual bool setMemManager(void* manager) = 0;
  virtual long GetInfo() = 0;
  virtual void Done() = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(IInitDoneBase);
};

class ILanguageExtenderBase {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(ILanguageExtenderBase);

  virtual bool RegisterExtensionAs(WCHAR_T** name) = 0;
  virtual long GetNProps() = 0;
  virtual long FindProp(const WCHAR_T* name) = 0;
  virtual const WCHAR_T* GetPropName(long number, long alias) = 0;
  virtual bool GetPropVal(long number, tVariant* value) = 0;
  virtual bool SetPropVal(long number, tVariant* value) = 0;
  virtual bool IsPropReadable(long number) = 0;
  virtual bool IsPropWritable(long number) = 0;
  virtual long GetNMethods() = 0;
  virtual long FindMethod(const WCHAR_T* name) = 0;
  virtual const WCHAR_T* GetMethodName(long number, long alias) = 0;
  virtual long GetNParams(long method) = 0;
  virtual bool GetParamDefValue(long method, long parameter,
                                tVariant* value) = 0;
  virtual bool HasRetVal(long method) = 0;
  virtual bool CallAsProc(long method, tVariant* parameters, long count) = 0;
  virtual bool CallAsFunc(long method, tVariant* result, tVariant* parameters,
                          long count) = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(ILanguageExtenderBase);
};

class LocaleBase {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(LocaleBase);

  virtual void SetLocale(const WCHAR_T* locale) = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(LocaleBase);
};

class IComponentBase : public IInitDoneBase,
                       public ILanguageExtenderBase,
                       public LocaleBase {
 public:
  ~IComponentBase() override = default;
};
