#include "component/service_calls.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "component/call_results.h"
#include "component/corvane.h"
#include "component/module_state.h"
#include "component/text_transfer.h"
#include "host/connection.h"
#include "services/file_loader.h"

namespace corvane {

bool CallEnable(Corvane& component, const MethodCall& /*call*/) {
  component.state().enabled = true;
  return true;
}

bool CallDisable(Corvane& component, const MethodCall& /*call*/) {
  component.state().enabled = false;
  return true;
}

bool CallShowInStatusLine(Corvane& component, const MethodCall& call) {
  IAddInDefBase* connection = component.state().connection;
  if (connection != nullptr && call.count != 0 &&
      call.at(0).vt == VTYPE_PWSTR && call.at(0).pwstrVal != nullptr) {
    connection->SetStatusLine(call.at(0).pwstrVal);
  }
  return true;
}

// A timer the system refuses is a refused call, not a silent one.
bool CallStartTimer(Corvane& component, const MethodCall& /*call*/) {
  return component.StartTimer();
}

bool CallStopTimer(Corvane& component, const MethodCall& /*call*/) {
  component.StopTimer();
  return true;
}

namespace {

constexpr char16_t kErrorSource[] = u"AddInNative";

// The file named by the first parameter, opened; nullopt when the
// parameter names no file at all (another type, or no text behind it).
std::optional<services::OpenOutcome> OpenNamedFile(const tVariant& name) {
  if (name.vt == VTYPE_PSTR && name.pstrVal != nullptr) {
    return services::OpenReadableFile(name.pstrVal);
  }
  if (name.vt == VTYPE_PWSTR && name.pwstrVal != nullptr) {
    return services::OpenReadableFile(std::u16string_view(name.pwstrVal));
  }
  return std::nullopt;
}

void ReportFileError(IAddInDefBase* connection,
                     const services::FileError& error) {
  if (connection == nullptr) {
    return;
  }
  const auto source = TemporaryText::ForHost(kErrorSource);
  const auto description = TemporaryText::ForHost(error.message.c_str());
  connection->AddError(ADDIN_E_VERY_IMPORTANT, source.data(),
                       description.data(), error.code);
}

}  // namespace

bool CallLoadPicture(Corvane& component, const MethodCall& call) {
  if (call.count == 0) {
    return false;
  }
  std::optional<services::OpenOutcome> opened = OpenNamedFile(call.at(0));
  if (!opened) {
    return false;
  }
  IMemoryManager* memory = component.state().memoryManager;
  void* storage = nullptr;
  const services::LoadOutcome outcome =
      services::LoadFile(std::move(*opened), [&](std::uint32_t bytes) -> void* {
        if (memory == nullptr || !memory->AllocMemory(&storage, bytes)) {
          storage = nullptr;
        }
        return storage;
      });
  switch (outcome.status) {
    case services::LoadOutcome::kOpenFailed:
      ReportFileError(component.state().connection, outcome.error);
      return false;
    case services::LoadOutcome::kReadFailed:
      // A part of a file is no picture: the storage goes back, unused.
      memory->FreeMemory(&storage);
      ReportFileError(component.state().connection, outcome.error);
      return false;
    case services::LoadOutcome::kNotLoaded:
      return false;
    case services::LoadOutcome::kLoaded:
      break;
  }
  SetBlob(*call.result, static_cast<char*>(storage), outcome.bytesRead);
  return true;
}

namespace {

// The host's version text, when the host offers it.
const WCHAR_T* AppVersion(IAddInDefBaseEx& connection) {
  auto* info =
      static_cast<IPlatformInfo*>(connection.GetInterface(eIPlatformInfo));
  if (info == nullptr) {
    return nullptr;
  }
  const AppInfo* app = info->GetPlatformInfo();
  return app != nullptr ? app->AppVersion : nullptr;
}

}  // namespace

// Asks the user to confirm the host's version text, then tells them which
// button they pressed. Every early exit still succeeds.
bool CallShowMessageBox(Corvane& component, const MethodCall& /*call*/) {
  IAddInDefBase* base = component.state().connection;
  // Only a host that reports capability level 1 hands out a connection
  // with GetInterface.
  if (PlatformCapabilities() < eAppCapabilities1 || base == nullptr) {
    return true;
  }
  auto& connection = static_cast<IAddInDefBaseEx&>(*base);
  auto* messageBox = static_cast<IMsgBox*>(connection.GetInterface(eIMsgBox));
  if (messageBox == nullptr) {
    return true;
  }
  const WCHAR_T* question = AppVersion(connection);
  if (question == nullptr) {
    return true;
  }
  tVariant answer{};
  if (!messageBox->Confirm(question, &answer)) {
    return true;
  }
  const auto text = TemporaryText::ForHost(answer.bVal ? u"OK" : u"Cancel");
  messageBox->Alert(text.data());
  return true;
}

bool CallLoopback(Corvane& component, const MethodCall& call) {
  if (call.at(0).vt != VTYPE_BLOB) {
    return false;
  }
  const tVariant& blob = call.at(0);
  const std::uint32_t length = blob.strLen;
  // No bytes leave the result's pointer as the host gave it.
  char* bytes = call.result->pstrVal;
  if (length != 0) {
    IMemoryManager* memory = component.state().memoryManager;
    if (memory == nullptr || blob.pstrVal == nullptr) {
      return false;
    }
    void* copy = nullptr;
    // A refused allocation is a refused call: there is nowhere to copy to.
    if (!memory->AllocMemory(&copy, length) || copy == nullptr) {
      return false;
    }
    std::copy_n(blob.pstrVal, length, static_cast<char*>(copy));
    bytes = static_cast<char*>(copy);
  }
  SetBlob(*call.result, bytes, length);
  return true;
}

}  // namespace corvane
