#include "component/driver_calls.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "component/call_results.h"
#include "component/corvane.h"
#include "component/number_input.h"
#include "component/text_transfer.h"
#include "component/value_words.h"
#include "driver/auto_weighing.h"
#include "driver/driver_info.h"
#include "driver/parameter_table.h"
#include "driver/settings_form.h"
#include "driver/weighing.h"
#include "text/utf.h"

namespace corvane {

namespace {

// Replaces the last-error record whole: the text is converted first, so
// that a failure leaves the record as it was.
void Record(CorvaneState& state, driver::WeighingFault fault,
            const std::string& text) {
  std::u16string converted = text::Utf8ToUtf16(text);
  state.lastErrorCode = static_cast<std::int32_t>(fault);
  state.lastErrorText = std::move(converted);
}

// One weighing on the object's port within its timeout; with "Auto", what
// it finds is kept in `state`.
driver::WeighingOutcome WeighOnce(CorvaneState& state, double tare) {
  const driver::DriverSettings& settings = state.settings;
  if (settings.address.kind == driver::AddressKind::kTcp) {
    state.sockets.Keep();
  }
  driver::WeighingRequest request;
  request.port = settings.portNumber;
  request.address = settings.address;
  request.tare = tare;
  request.line = settings.line;
  request.controls = settings.controls;
  request.dialect = settings.dialect;
  request.timeoutMs = settings.timeoutMs;
  request.password = settings.password;
  if (settings.autoProtocol) {
    return driver::WeighAuto(request, settings.lineGiven, state.autoFound);
  }
  return driver::Weigh(request);
}

// A weighing whose findings replace the last-error record.
double WeighAndRecord(CorvaneState& state, double tare) {
  const driver::WeighingOutcome outcome = WeighOnce(state, tare);
  Record(state, outcome.fault, outcome.text);
  return outcome.netWeight;
}

// The host's value as `row` takes it: a whole number, a text, or neither.
// Only the kind the row takes is read: a number's parameter never reads a
// record's storage as a text.
driver::ParameterInput InputOf(const driver::ParameterRow& row,
                               const tVariant& value) {
  if (row.kind == driver::ParameterKind::kIgnored) {
    return std::monostate{};
  }
  if (driver::TakesNumber(row)) {
    const std::optional<std::int32_t> number = WholeNumberOf(value);
    return number ? driver::ParameterInput(*number) : std::monostate{};
  }
  if (value.vt != VTYPE_PWSTR || value.pwstrVal == nullptr) {
    return std::monostate{};
  }
  return text::Utf16ToUtf8(TemporaryText::FromHost(value.pwstrVal).view());
}

}  // namespace

bool CallCalibrate(Corvane& component, const MethodCall& call) {
  CorvaneState& state = component.state();
  // 0, or a tare left out, asks for the scale's current reading.
  const std::optional<double> tare = TareOf(call.at(1));
  if (!tare) {
    return false;
  }
  if (*tare != 0) {
    state.tareWeight = *tare;
    return Succeed(call.result);
  }
  // Only a reading makes a tare: a settled zero makes it 0, but a weighing
  // that read nothing leaves the container's tare as it was, and says so.
  const driver::WeighingOutcome outcome = WeighOnce(state, 0);
  const bool read = outcome.fault == driver::WeighingFault::kNone ||
                    outcome.fault == driver::WeighingFault::kOnlyZeros;
  if (read) {
    Record(state, outcome.fault, outcome.text);
    state.tareWeight = outcome.netWeight;
  } else {
    const driver::WeighingVerdict verdict =
        driver::TareNotTaken(outcome.evidence, {outcome.fault, outcome.text});
    Record(state, verdict.fault, verdict.text);
  }
  return Succeed(call.result);
}

bool CallGetWeight(Corvane& component, const MethodCall& call) {
  CorvaneState& state = component.state();
  SetDouble(call.at(1), WeighAndRecord(state, state.tareWeight));
  return Succeed(call.result);
}

bool CallGetVersion(Corvane& component, const MethodCall& call) {
  return component.SetTextResult(call.result, driver::kDriverVersion);
}

bool CallGetDescription(Corvane& component, const MethodCall& call) {
  // All four texts are placed before any output is written, so a refusal
  // part-way leaves every parameter as it was.
  const std::optional<std::array<HostText, 4>> texts =
      PlaceTexts<4>(component.state().memoryManager,
                    {driver::kDriverName, driver::kDriverDescription,
                     driver::kEquipmentType, u""});
  if (!texts) {
    return false;
  }
  WriteText(call.at(0), (*texts)[0]);
  WriteText(call.at(1), (*texts)[1]);
  WriteText(call.at(2), (*texts)[2]);
  SetInt64(call.at(3), driver::kDriverRevision);
  SetBool(call.at(4), false);
  SetBool(call.at(5), true);
  WriteText(call.at(6), (*texts)[3]);
  return Succeed(call.result);
}

bool CallSetParameter(Corvane& component, const MethodCall& call) {
  CorvaneState& state = component.state();
  const tVariant& name = call.at(0);
  if (name.vt != VTYPE_PWSTR || name.pwstrVal == nullptr) {
    Record(state, driver::WeighingFault::kParameterRefused,
           "SetParameter: the parameter's name is " + ValueWords(name) +
               ", not a text");
    return false;
  }
  const driver::ParameterRow* parameter =
      driver::FindParameter(TemporaryText::FromHost(name.pwstrVal).view());
  if (parameter == nullptr) {
    Record(state, driver::WeighingFault::kParameterRefused,
           driver::NoSuchParameterText(ValueWords(name)));
    return false;
  }
  if (!driver::SetParameterValue(*parameter, InputOf(*parameter, call.at(1)),
                                 state.settings)) {
    Record(state, driver::WeighingFault::kParameterRefused,
           driver::ParameterRefusedText(*parameter, ValueWords(call.at(1))));
    return false;
  }
  // What "Auto" found holds for the scale where it was, as it was set up.
  if (!parameter->keepsAutoFinding) {
    state.autoFound.reset();
  }
  return Succeed(call.result);
}

bool CallGetParameters(Corvane& component, const MethodCall& call) {
  if (!component.SetTextResult(&call.at(0), driver::SettingsDescription())) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetAdditionalActions(Corvane& component, const MethodCall& call) {
  if (!component.SetTextResult(&call.at(0), u"")) {
    return false;
  }
  return Succeed(call.result);
}

bool CallGetLastError(Corvane& component, const MethodCall& call) {
  const CorvaneState& state = component.state();
  if (!component.SetTextResult(&call.at(0), state.lastErrorText)) {
    return false;
  }
  SetInt64(*call.result, state.lastErrorCode);
  return true;
}

bool CallDeviceTest(Corvane& component, const MethodCall& call) {
  // The text's storage is taken before weighing: a refusal never weighs.
  const std::optional<HostText> text =
      PlaceText(component.state().memoryManager, u"");
  if (!text) {
    return false;
  }
  double weight = 0.0;
  // A device test looks at the scale afresh.
  component.state().autoFound.reset();
  try {
    weight = WeighAndRecord(component.state(), 0);
  } catch (...) {
    // The call is refused (out of memory): the storage goes back.
    ReleaseText(*component.state().memoryManager, *text);
    throw;
  }
  SetDouble(call.at(0), weight);
  WriteText(call.at(1), *text);
  return Succeed(call.result);
}

bool CallNothingToDo(Corvane& /*component*/, const MethodCall& call) {
  return Succeed(call.result);
}

}  // namespace corvane
