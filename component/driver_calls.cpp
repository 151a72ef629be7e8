#include "component/driver_calls.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "component/call_results.h"
#include "component/corvane.h"
#include "component/name_lookup.h"
#include "component/number_input.h"
#include "component/text_transfer.h"
#include "component/value_words.h"
#include "driver/auto_weighing.h"
#include "driver/driver_info.h"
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

// One weighing on the object's port within its bound; with "Auto", what
// it finds is kept in `state`.
driver::WeighingOutcome WeighOnce(CorvaneState& state, double tare) {
  if (state.address.kind == driver::AddressKind::kTcp) {
    state.sockets.Keep();
  }
  driver::WeighingRequest request;
  request.port = state.portNumber;
  request.address = state.address;
  request.tare = tare;
  request.line = state.line;
  request.controls = state.controls;
  request.dialect = state.dialect;
  request.timeoutMs = state.timeoutMs;
  request.password = state.password;
  if (state.autoProtocol) {
    return driver::WeighAuto(request, state.lineGiven, state.autoFound);
  }
  return driver::Weigh(request);
}

// A weighing whose findings replace the last-error record.
double WeighAndRecord(CorvaneState& state, double tare) {
  const driver::WeighingOutcome outcome = WeighOnce(state, tare);
  Record(state, outcome.fault, outcome.text);
  return outcome.netWeight;
}

// A line setting that is one of `choices`.
template <typename Choices>
std::optional<std::uint32_t> ChoiceOf(const tVariant& value,
                                      const Choices& choices) {
  const std::optional<std::int32_t> number = WholeNumberOf(value);
  if (!number) {
    return std::nullopt;
  }
  for (const std::uint32_t choice : choices) {
    if (static_cast<std::int64_t>(choice) == *number) {
      return choice;
    }
  }
  return std::nullopt;
}

// The UTF-8 form of a text value, or nullopt for any other type.
std::optional<std::string> TextOf(const tVariant& value) {
  if (value.vt != VTYPE_PWSTR || value.pwstrVal == nullptr) {
    return std::nullopt;
  }
  return text::Utf16ToUtf8(TemporaryText::FromHost(value.pwstrVal).view());
}

// Sets `target` to what `parse` makes of a text value; false, with
// `target` as it was, for a value of another type or a text `parse`
// refuses (nullopt).
template <typename Parse, typename Target>
bool SetFromText(const tVariant& value, Parse parse, Target& target) {
  const std::optional<std::string> text = TextOf(value);
  if (!text) {
    return false;
  }
  const auto parsed = parse(*text);
  if (!parsed) {
    return false;
  }
  target = *parsed;
  return true;
}

// Sets the parameter at index `parameter` of kParameterNames to `value`; a
// value of the wrong type or outside the parameter's choices is refused
// with nothing changed.
bool SetSetting(CorvaneState& state, long parameter, const tVariant& value) {
  switch (parameter) {
    case driver::kPortParameterIndex: {
      const std::optional<std::int32_t> port = WholeNumberOf(value);
      if (!port) {
        return false;
      }
      state.portNumber = *port;
      return true;
    }
    case driver::kTimeoutParameterIndex: {
      const std::optional<std::uint32_t> bound = MillisecondsOf(value);
      if (!bound) {
        return false;
      }
      state.timeoutMs = *bound;
      return true;
    }
    case driver::kSpeedParameterIndex: {
      const auto speed = ChoiceOf(value, platform::kBaudRates);
      if (!speed) {
        return false;
      }
      state.line.baudRate = *speed;
      state.lineGiven = true;
      return true;
    }
    case driver::kDataBitsParameterIndex: {
      const auto bits = ChoiceOf(value, platform::kDataBitsChoices);
      if (!bits) {
        return false;
      }
      state.line.dataBits = *bits;
      state.lineGiven = true;
      return true;
    }
    case driver::kStopBitsParameterIndex: {
      const auto bits = ChoiceOf(value, platform::kStopBitsChoices);
      if (!bits) {
        return false;
      }
      state.line.stopBits = *bits;
      state.lineGiven = true;
      return true;
    }
    case driver::kParityParameterIndex:
      if (!SetFromText(value, driver::ParityNamed, state.line.parity)) {
        return false;
      }
      state.lineGiven = true;
      return true;
    case driver::kProtocolParameterIndex: {
      const std::optional<std::string> name = TextOf(value);
      if (name == driver::kAutoProtocolName) {
        state.autoProtocol = true;
        return true;
      }
      const driver::Dialect* dialect =
          name ? driver::FindDialect(*name) : nullptr;
      if (dialect == nullptr) {
        return false;
      }
      state.dialect = dialect;
      state.autoProtocol = false;
      return true;
    }
    case driver::kPasswordParameterIndex:
      return SetFromText(value, driver::PasswordOf, state.password);
    case driver::kAddressParameterIndex:
      // Only sorted here: nothing is looked up or opened before a weighing.
      return SetFromText(value, driver::ParseScaleAddress, state.address);
    case driver::kDtrParameterIndex:
      return SetFromText(value, driver::LineControlNamed, state.controls.dtr);
    case driver::kRtsParameterIndex:
      return SetFromText(value, driver::LineControlNamed, state.controls.rts);
    case driver::kFlowControlParameterIndex:
      return SetFromText(value, driver::FlowControlNamed, state.controls.flow);
    default:
      return true;  // "EquipmentType": accepted, changes nothing
  }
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
  const long parameter = FindName(
      driver::kParameterNames, TemporaryText::FromHost(name.pwstrVal).view());
  if (parameter < 0) {
    Record(state, driver::WeighingFault::kParameterRefused,
           driver::NoSuchParameterText(ValueWords(name)));
    return false;
  }
  if (!SetSetting(state, parameter, call.at(1))) {
    Record(state, driver::WeighingFault::kParameterRefused,
           driver::ParameterRefusedText(parameter, ValueWords(call.at(1))));
    return false;
  }
  // What "Auto" found holds for the scale where it was, as it was set up;
  // only the bound leaves it as it is.
  if (parameter != driver::kTimeoutParameterIndex &&
      parameter != driver::kEquipmentTypeParameterIndex) {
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
