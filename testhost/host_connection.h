// The test host's connection: records what the component reports through
// it, and offers a message box and platform information whose behaviour the
// test sets. Every operation may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/connection.h"

namespace corvane::testhost {

struct ErrorReport {
  unsigned short code;
  std::u16string source;
  std::u16string description;
  long scode;
};

struct ExternalEventRecord {
  std::u16string source;
  std::u16string message;
  std::u16string data;
};

class MessageBox final : public IMsgBox {
 public:
  bool Confirm(const WCHAR_T* text, tVariant* answer) override;
  bool Alert(const WCHAR_T* text) override;

  // What Confirm returns, and the choice it places in answer->bVal.
  void SetConfirmResult(bool result);
  void SetAnswer(bool answer);

  std::vector<std::u16string> Confirms() const;
  std::vector<std::u16string> Alerts() const;

 private:
  friend class Connection;

  void Notify(const std::string& line) const;

  // Set once by the owning connection, so its observer sees these calls.
  std::function<void(const std::string&)> notify_;
  mutable std::mutex mutex_;
  bool confirmResult_ = true;
  bool answer_ = true;
  std::vector<std::u16string> confirms_;
  std::vector<std::u16string> alerts_;
};

class PlatformInfo final : public IPlatformInfo {
 public:
  const AppInfo* GetPlatformInfo() override;

  void SetAppVersion(std::u16string version);
  // While set, GetPlatformInfo returns null.
  void SetUnavailable(bool unavailable);

 private:
  mutable std::mutex mutex_;
  std::u16string version_ = u"8.3.25.1000";
  AppInfo info_{};
  bool unavailable_ = false;
};

class Connection final : public IAddInDefBaseEx {
 public:
  Connection();

  bool AddError(unsigned short code, const WCHAR_T* source,
                const WCHAR_T* description, long scode) override;
  bool ExternalEvent(WCHAR_T* source, WCHAR_T* message, WCHAR_T* data) override;
  bool SetStatusLine(WCHAR_T* text) override;
  void* GetInterface(Interfaces selector) override;

  // Whether GetInterface hands out the message box / platform information.
  void OfferMessageBox(bool offer);
  void OfferPlatformInfo(bool offer);
  MessageBox& messageBox() { return messageBox_; }
  PlatformInfo& platformInfo() { return platformInfo_; }

  std::vector<ErrorReport> Errors() const;
  std::vector<ExternalEventRecord> Events() const;
  // One entry per SetStatusLine call; nullopt when the text was null.
  std::vector<std::optional<std::u16string>> StatusLines() const;

  // Waits until at least `count` external events have arrived or `timeout`
  // has passed; returns whether they arrived.
  bool WaitForEvents(std::size_t count,
                     std::chrono::milliseconds timeout) const;

  // Called with a one-line UTF-8 description of every report, event,
  // status-line text and message-box call, as it happens, on the thread
  // that made it.
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  void Notify(const std::string& line);

  mutable std::mutex mutex_;
  mutable std::condition_variable eventArrived_;
  std::vector<ErrorReport> errors_;
  std::vector<ExternalEventRecord> events_;
  std::vector<std::optional<std::u16string>> statusLines_;
  std::function<void(const std::string&)> observer_;
  bool offerMessageBox_ = true;
  bool offerPlatformInfo_ = true;
  MessageBox messageBox_;
  PlatformInfo platformInfo_;
};

}  // namespace corvane::testhost
