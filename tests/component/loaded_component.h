// Fixtures that load the component library as the host does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "testhost/component.h"
#include "testhost/host_memory_manager.h"
#include "testhost/library.h"

namespace corvane::tests {

#if defined(CORVANE_FAST_TIMER_FILE_NAME)
// The test build of the component library, built beside the tests: the
// shipped one but for its timer period.
inline std::string FastTimerLibraryPath() {
  return corvane::testhost::ExecutableDirectory() + "/" +
         CORVANE_FAST_TIMER_FILE_NAME;
}
inline constexpr std::chrono::milliseconds kFastTimerPeriod{
    CORVANE_FAST_TIMER_PERIOD_MS};
#endif

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ = corvane::testhost::Library::Load(libraryPath(), &error);
    ASSERT_NE(library_, nullptr) << error;
  }

  // The shipped library unless a fixture says otherwise.
  virtual std::string libraryPath() const {
    return corvane::testhost::ComponentLibraryPath();
  }

  const corvane::testhost::Library& library() const { return *library_; }

 private:
  std::unique_ptr<corvane::testhost::Library> library_;
};

// One object through the whole start of the lifecycle.
class LoadedComponent : public LoadedLibrary {
 protected:
  void SetUp() override {
    LoadedLibrary::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    component_.emplace(library(), memory, connection, options());
  }
  void TearDown() override { component_.reset(); }

  virtual corvane::testhost::LifecycleOptions options() const { return {}; }

  IComponentBase* object() const { return component_->get(); }

  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;

 private:
  std::optional<corvane::testhost::Component> component_;
};

}  // namespace corvane::tests
