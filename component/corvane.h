// The component object the host creates: one per GetClassObject. The host
// calls every operation on its own thread. The connection and the memory
// manager belong to the host; the object keeps the pointers only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "component/connection_events.h"
#include "component/member_table.h"
#include "component/module_state.h"
#include "driver/auto_finding.h"
#include "driver/parameter_table.h"
#include "host/component_base.h"
#include "host/connection.h"
#include "host/memory_manager.h"
#include "platform/tcp_connection.h"
#include "services/timer_events.h"

namespace corvane {

// What one object knows; it lives as long as the object.
struct CorvaneState {
  // What the last weighing found (driver/weighing_outcome.h): 0 and an
  // empty text after a weighing that read a weight (with "Auto", what it
  // found), and before the first; or why the last SetParameter was refused
  // (code 13).
  std::int32_t lastErrorCode = 0;
  std::u16string lastErrorText;
  double tareWeight = 0.0;
  // What SetParameter sets (driver/parameter_table.h).
  driver::DriverSettings settings;
  // What "Auto" found, kept for the next weighing until a parameter that
  // says where the scale is or how it speaks changes.
  std::optional<driver::AutoFinding> autoFound;
  // From the first weighing over TCP on, the sockets library stays started
  // for the object's weighings to come.
  platform::SocketsKept sockets;
  IAddInDefBase* connection = nullptr;
  IMemoryManager* memoryManager = nullptr;
  bool enabled = false;
};

class Corvane final : public IComponentBase {
 public:
  Corvane() = default;
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;
  ~Corvane() override = default;

  CorvaneState& state() { return state_; }
  const CorvaneState& state() const { return state_; }
  // StartTimer and StopTimer: the object's timer, reporting to the object's
  // connection; Done and destroying the object stop it too.
  bool StartTimer() noexcept;
  void StopTimer() noexcept { timer_.Stop(); }

  // Places `text` in *target through the host's memory manager; false,
  // with *target untouched, when it cannot.
  bool SetTextResult(tVariant* target, std::u16string_view text) const;

  // IInitDoneBase
  bool Init(void* connection) noexcept override;
  bool setMemManager(void* manager) noexcept override;
  long GetInfo() noexcept override;
  void Done() noexcept override;

  // ILanguageExtenderBase
  bool RegisterExtensionAs(WCHAR_T** name) noexcept override;
  long GetNProps() noexcept override;
  long FindProp(const WCHAR_T* name) noexcept override;
  const WCHAR_T* GetPropName(long number, long alias) noexcept override;
  bool GetPropVal(long number, tVariant* value) noexcept override;
  bool SetPropVal(long number, tVariant* value) noexcept override;
  bool IsPropReadable(long number) noexcept override;
  bool IsPropWritable(long number) noexcept override;
  long GetNMethods() noexcept override;
  long FindMethod(const WCHAR_T* name) noexcept override;
  const WCHAR_T* GetMethodName(long number, long alias) noexcept override;
  long GetNParams(long method) noexcept override;
  bool GetParamDefValue(long method, long parameter,
                        tVariant* value) noexcept override;
  bool HasRetVal(long method) noexcept override;
  bool CallAsProc(long method, tVariant* parameters,
                  long count) noexcept override;
  bool CallAsFunc(long method, tVariant* result, tVariant* parameters,
                  long count) noexcept override;

  // LocaleBase
  void SetLocale(const WCHAR_T* locale) noexcept override;

 private:
  bool Call(long method, CallForm form, tVariant* result, tVariant* parameters,
            long count) noexcept;

  CorvaneState state_;
  // Outlives the timer, whose ticks report to it.
  ConnectionEvents timerEvents_;
  services::Timer timer_{TimerPeriod()};
};

}  // namespace corvane
