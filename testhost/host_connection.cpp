/*
 * Plays the host's side for a component under test: what the component reports is copied into
 * vectors that the test reads back as snapshots. Each reporting call first records under its
 * object's mutex, then releases it and passes a one-line description to the observer. Message-box
 * calls reach the same observer through a callback that the connection installs. The setters
 * decide what later calls answer, so a test sets them before driving the component.
 */
#include "testhost/host_connection.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "testhost/variant.h"

namespace corvane::testhost {
namespace {

// Null and empty text both become an empty string in the records; only the observer's line, built
// with QuotedOrNull, tells them apart.
std::u16string FromHost(const WCHAR_T* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

std::string QuotedOrNull(const WCHAR_T* text) {
  return text == nullptr ? std::string("null") : Quoted(text);
}

// Narrowing to 32 bits first gives the same eight digits whether long has 32 or 64 bits: -1 prints
// as 0xFFFFFFFF, not as sixteen F's. The text takes 10 characters and a terminator, so 16 units
// are enough.
std::string Hex32(long value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
  return buffer;
}

}  // namespace

// MessageBox ----------------------------------------------------------------

bool MessageBox::Confirm(const WCHAR_T* text, tVariant* answer) {
  bool result = false;
  bool choice = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    confirms_.push_back(FromHost(text));
    // A null answer forces false even when the test asked for true. On false, the caller's variant
    // is left untouched.
    result = confirmResult_ && answer != nullptr;
    choice = answer_;
    if (result) {
      answer->vt = VTYPE_BOOL;
      answer->bVal = choice;
    }
  }
  // Built from the local copies, so the line matches what this call returned even if another
  // thread changes the settings now. The lock is already released, which lets the observer call
  // back into this message box.
  std::string line = "confirm " + QuotedOrNull(text) + " -> ";
  line += result ? (choice ? "true, answer yes" : "true, answer no") : "false";
  Notify(line);
  return result;
}

bool MessageBox::Alert(const WCHAR_T* text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alerts_.push_back(FromHost(text));
  }
  Notify("alert " + QuotedOrNull(text));
  return true;
}

void MessageBox::SetConfirmResult(bool result) {
  std::lock_guard<std::mutex> lock(mutex_);
  confirmResult_ = result;
}

void MessageBox::SetAnswer(bool answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = answer;
}

std::vector<std::u16string> MessageBox::Confirms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return confirms_;
}

std::vector<std::u16string> MessageBox::Alerts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alerts_;
}

void MessageBox::Notify(const std::string& line) const {
  // Empty for a message box that no connection owns; calling an empty std::function would throw.
  if (notify_) {
    notify_(line);
  }
}

// PlatformInfo --------------------------------------------------------------

const AppInfo* PlatformInfo::GetPlatformInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unavailable_) {
    return nullptr;
  }
  info_.AppVersion = version_.c_str();
  return &info_;
}

void PlatformInfo::SetAppVersion(std::u16string version) {
  std::lock_guard<std::mutex> lock(mutex_);
  version_ = std::move(version);
  // The move may replace the string's buffer, so the pointer is taken again under the same lock.
  info_.AppVersion = version_.c_str();
}

void PlatformInfo::SetUnavailable(bool unavailable) {
  std::lock_guard<std::mutex> lock(mutex_);
  unavailable_ = unavailable;
}

// Connection ----------------------------------------------------------------

Connection::Connection() {
  messageBox_.notify_ = [this](const std::string& line) { Notify(line); };
}

bool Connection::AddError(unsigned short code, const WCHAR_T* source,
                          const WCHAR_T* description, long scode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back({code, FromHost(source), FromHost(description), scode});
  }
  Notify("error " + std::to_string(code) + " from " + QuotedOrNull(source) +
         ": " + QuotedOrNull(description) + ", scode " + Hex32(scode));
  return true;
}

bool Connection::ExternalEvent(WCHAR_T* source, WCHAR_T* message,
                               WCHAR_T* data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({FromHost(source), FromHost(message), FromHost(data)});
  }
  // Waiters may want different counts, so all are woken to check their own. This comes before the
  // observer runs, so a waiter can return before the observer has seen the event.
  eventArrived_.notify_all();
  Notify("event " + QuotedOrNull(source) + " " + QuotedOrNull(message) + " " +
         QuotedOrNull(data));
  return true;
}

bool Connection::SetStatusLine(WCHAR_T* text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (text == nullptr) {
      statusLines_.emplace_back(std::nullopt);
    } else {
      statusLines_.emplace_back(std::u16string(text));
    }
  }
  Notify("status line " + QuotedOrNull(text));
  return true;
}

void* Connection::GetInterface(Interfaces selector) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (selector) {
    case eIMsgBox:
      // The cast picks the interface subobject before the type is lost in void*, because the
      // receiver can only cast back to that interface.
      return offerMessageBox_ ? static_cast<IMsgBox*>(&messageBox_) : nullptr;
    case eIPlatformInfo:
      return offerPlatformInfo_ ? static_cast<IPlatformInfo*>(&platformInfo_)
                                : nullptr;
  }
  return nullptr;
}

void Connection::OfferMessageBox(bool offer) {
  std::lock_guard<std::mutex> lock(mutex_);
  offerMessageBox_ = offer;
}

void Connection::OfferPlatformInfo(bool offer) {
  std::lock_guard<std::mutex> lock(mutex_);
  offerPlatformInfo_ = offer;
}

std::vector<ErrorReport> Connection::Errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

std::vector<ExternalEventRecord> Connection::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<std::optional<std::u16string>> Connection::StatusLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statusLines_;
}

bool Connection::WaitForEvents(std::size_t count,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count covers every event since construction, as nothing clears the list: after three
  // events, waiting for one more means passing 4. A count already reached returns true without
  // waiting.
  return eventArrived_.wait_for(lock, timeout,
                                [&] { return events_.size() >= count; });
}

void Connection::SetObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void Connection::Notify(const std::string& line) {
  // The observer runs outside the lock, so it may call back into the
  // connection; a copy keeps it valid if it is replaced meanwhile.
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  if (observer) {
    observer(line);
  }
}

}  // namespace corvane::testhost
