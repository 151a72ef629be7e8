#include "component/module_state.h"

#include "component/text_transfer.h"

namespace corvane {

namespace {

// Static initialisation and termination are how a shared library gets its
// load and unload steps on every platform the component is built for.
class ClassNames {
 public:
  ClassNames() { CopyToHostText(&text_, u"Corvane", 0); }
  ClassNames(const ClassNames&) = delete;
  ClassNames& operator=(const ClassNames&) = delete;
  ~ClassNames() { delete[] text_; }

  const WCHAR_T* text() const { return text_; }

 private:
  WCHAR_T* text_ = nullptr;
};

const ClassNames classNamesText;
AppCapabilities platformCapabilities = eAppCapabilitiesInvalid;

}  // namespace

const WCHAR_T* ClassNamesText() { return classNamesText.text(); }

AppCapabilities PlatformCapabilities() { return platformCapabilities; }

void SetPlatformCapabilitiesLevel(AppCapabilities level) {
  platformCapabilities = level;
}

}  // namespace corvane
