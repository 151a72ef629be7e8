// addin-host: loads a component library as the host platform does, lists
// its members or runs calls on one object, and prints what happens.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "testhost/component.h"
#include "testhost/host_connection.h"
#include "testhost/host_memory_manager.h"
#include "testhost/library.h"
#include "testhost/variant.h"
#include "text/utf.h"
#include "tools/addin-host/call_parser.h"
#include "tools/addin-host/command_line.h"
#include "tools/addin-host/utf8_console.h"
#include "tools/common/version_line.h"

namespace corvane::tools::addin_host {
namespace {

// Exit statuses. 1 means the calls ran and at least one returned false; 2 covers whatever stopped
// the run, unexpected exceptions included.
constexpr int kAllSucceeded = 0;
constexpr int kSomeRefused = 1;
constexpr int kBadInput = 2;

// Input the tool cannot run with; its message is the one line shown.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// User text echoed back stays on one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    // As a signed char, the bytes of a multi-byte character would be negative and be blanked too.
    // Replacing byte for byte keeps the length, so the column in a message still fits the echoed
    // text.
    if (static_cast<unsigned char>(c) < 0x20) {
      c = ' ';
    }
  }
  return text;
}

// Lines come from the host's thread and from the component's worker threads
// (timer ticks); one lock keeps them whole, and each is flushed at once so a
// reader sees it as it happens.
class Printer {
 public:
  void Line(const std::string& text) {
    // The text and its newline go out under one lock, or lines from two threads could mix. fwrite
    // takes the length, so a zero byte does not cut the line short.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

std::string Utf8(const WCHAR_T* text) {
  return text == nullptr ? std::string("(none)")
                         : corvane::text::Utf16ToUtf8(text);
}

// A name the component placed in host memory: copied, then released as the
// host does once it has read it.
std::string TakeName(corvane::testhost::MemoryManager& memory,
                     const WCHAR_T* name) {
  std::string copy = Utf8(name);
  void* block = const_cast<WCHAR_T*>(name);
  memory.FreeMemory(&block);
  return copy;
}

// The bytes of the regular file `path`, as many as a binary value can hold.
// Anything else is refused before a byte is read: a FIFO would wait for a
// writer, and a device such as /dev/zero never ends.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  // The path is UTF-8; building it from a plain string would use the native narrow encoding, which
  // on Windows is usually another one.
  const std::filesystem::path file = std::filesystem::u8path(path);
  const auto refuse = [&path](const std::string& why) {
    return BadInput("cannot read '" + path + "': " + why);
  };
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) {
    throw refuse("no such file");
  }
  if (std::filesystem::is_directory(status)) {
    throw refuse("it is a folder");
  }
  if (!std::filesystem::is_regular_file(status)) {
    throw refuse("not a regular file");
  }
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) {
    throw refuse("cannot take its size");
  }
  // The limit is 4294967295 bytes, so a file of exactly 4 GiB is refused as well, before memory is
  // set aside for it.
  if (size > UINT32_MAX) {
    throw BadInput("cannot pass '" + path + "': larger than 4 GiB");
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw refuse("cannot open it");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const auto wanted = static_cast<std::streamsize>(bytes.size());
  stream.read(reinterpret_cast<char*>(bytes.data()), wanted);
  // A file that shrank since its size was taken ends up here; one that grew is passed with its
  // first size bytes. An empty file wants 0 bytes and passes.
  if (stream.gcount() != wanted) {
    throw refuse("read failed");
  }
  return bytes;
}

// Each kind adds one slot, so slot i of the list belongs to argument i, and the index Execute
// prints matches what the user wrote. A file argument is read here and can throw BadInput.
void AddArgument(corvane::testhost::ParameterList& list,
                 const Argument& argument) {
  switch (argument.kind) {
    case Argument::Kind::Integer:
      list.Int(argument.integer);
      break;
    case Argument::Kind::Real:
      list.Double(argument.real);
      break;
    case Argument::Kind::Text:
      list.Text(corvane::text::Utf8ToUtf16(argument.text));
      break;
    case Argument::Kind::Bool:
      list.Bool(argument.boolean);
      break;
    case Argument::Kind::Output:
      list.Empty();
      break;
    case Argument::Kind::File:
      list.Blob(ReadFileBytes(argument.text));
      break;
  }
}

enum class Action { ReadProperty, WriteProperty, CallFunction, CallProcedure };

// One call on its way through the tool: ParseCalls fills text, call and parameters, Resolve sets
// action and number, and Execute runs it. Before Resolve, number is -1 and names no member.
struct PreparedCall {
  std::string text;  // as the user wrote it
  Call call;
  corvane::testhost::ParameterList parameters;
  Action action = Action::CallProcedure;
  long number = -1;
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t");
  // Both ends are inclusive, hence the + 1: for "  Name " first is 2, last is 5 and 4 characters
  // are kept.
  return text.substr(first, last - first + 1);
}

std::vector<PreparedCall> ParseCalls(const std::vector<std::string>& texts) {
  std::vector<PreparedCall> calls;
  for (const std::string& text : texts) {
    ParseResult parsed = ParseCall(text);
    if (!parsed.ok()) {
      // The column counts from the untrimmed text, so that text is echoed and not the trimmed one.
      throw BadInput("bad call '" + OneLine(text) + "': column " +
                     std::to_string(parsed.column) + ": " + parsed.error);
    }
    PreparedCall prepared;
    prepared.text = OneLine(Trimmed(text));
    prepared.call = std::move(parsed.call);
    for (const Argument& argument : prepared.call.arguments) {
      AddArgument(prepared.parameters, argument);
    }
    calls.push_back(std::move(prepared));
  }
  return calls;
}

// Looks the name up both as a property and as a method, so that a message can say when it is the
// other kind. A negative number means not found, and a bare name known as both is read as a
// property. Property cases return from inside the switch; the cases that break out of it have a
// method number.
void Resolve(PreparedCall& prepared, IComponentBase& object) {
  const std::string& name = prepared.call.name;
  const std::u16string wide = corvane::text::Utf8ToUtf16(name);
  const long property = object.FindProp(wide.c_str());
  const long method = object.FindMethod(wide.c_str());
  switch (prepared.call.form) {
    case Call::Form::Name:
      if (property >= 0) {
        prepared.action = Action::ReadProperty;
        prepared.number = property;
        return;
      }
      if (method < 0) {
        throw BadInput("unknown member '" + name +
                       "': neither FindProp nor FindMethod knows it");
      }
      break;
    case Call::Form::Assignment:
      if (property < 0) {
        throw BadInput("'" + name + "' is " +
                       (method >= 0 ? "a method" : "unknown") +
                       ", not a property: FindProp does not know it");
      }
      prepared.action = Action::WriteProperty;
      prepared.number = property;
      return;
    case Call::Form::Invocation:
      if (method < 0) {
        throw BadInput("unknown method '" + name + "'" +
                       (property >= 0 ? ": it is a property, read it "
                                        "without parentheses"
                                      : ": FindMethod does not know it"));
      }
      break;
  }
  prepared.number = method;
  prepared.action =
      object.HasRetVal(method) ? Action::CallFunction : Action::CallProcedure;
}

const char* Outcome(bool ok) { return ok ? "true" : "false"; }

// Makes one resolved call and prints a single line for it. The return value is the component's own
// answer, which Run turns into the exit status.
bool Execute(PreparedCall& prepared, IComponentBase& object, Printer& printer) {
  corvane::testhost::ParameterList& parameters = prepared.parameters;
  // The values as they go in. The component can write into parameters, so changes are found by
  // comparing with this copy.
  std::vector<tVariant> before;
  for (long i = 0; i < parameters.count(); ++i) {
    before.push_back(parameters[static_cast<std::size_t>(i)]);
  }

  std::string line = prepared.text + " -> ";
  bool ok = false;
  switch (prepared.action) {
    case Action::ReadProperty: {
      tVariant value = corvane::testhost::EmptyVariant();
      ok = object.GetPropVal(prepared.number, &value);
      line += std::string(Outcome(ok)) + ", value " +
              corvane::testhost::Describe(value);
      break;
    }
    case Action::WriteProperty:
      // The parser gives an assignment exactly one value, so data() points at it and index 0 below
      // exists.
      ok = object.SetPropVal(prepared.number, parameters.data());
      line += Outcome(ok);
      if (!corvane::testhost::SameValue(before[0], parameters[0])) {
        line += ", value now " + corvane::testhost::Describe(parameters[0]);
      }
      printer.Line(line);
      return ok;
    case Action::CallFunction: {
      tVariant result = corvane::testhost::EmptyVariant();
      ok = object.CallAsFunc(prepared.number, &result, parameters.data(),
                             parameters.count());
      line += std::string(Outcome(ok)) + ", result " +
              corvane::testhost::Describe(result);
      break;
    }
    case Action::CallProcedure:
      ok = object.CallAsProc(prepared.number, parameters.data(),
                             parameters.count());
      line += Outcome(ok);
      break;
  }
  // Indices start at 0: if GetWeight(0, ?) fills its second argument, the line gains ", [1] " and
  // the value. A property read has no parameters, so nothing is added.
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!corvane::testhost::SameValue(before[i], parameters[i])) {
      line += ", [" + std::to_string(i) + "] " +
              corvane::testhost::Describe(parameters[i]);
    }
  }
  printer.Line(line);
  return ok;
}

std::string Access(bool readable, bool writable) {
  if (readable && writable) {
    return "read/write";
  }
  if (readable) {
    return "read-only";
  }
  if (writable) {
    return "write-only";
  }
  return "no access";
}

// Prints the members by number from 0 up. Each name is asked for twice, with 0 and 1 for the two
// languages, and both answers go through TakeName, which releases them.
void List(IComponentBase& object, const corvane::testhost::Component& component,
          corvane::testhost::MemoryManager& memory, Printer& printer) {
  if (component.extensionName()) {
    printer.Line("extension " +
                 corvane::text::Utf16ToUtf8(*component.extensionName()));
  }
  const long properties = object.GetNProps();
  printer.Line("properties " + std::to_string(properties));
  for (long i = 0; i < properties; ++i) {
    const std::string english = TakeName(memory, object.GetPropName(i, 0));
    const std::string russian = TakeName(memory, object.GetPropName(i, 1));
    std::string line = "  " + std::to_string(i) + " " + english;
    line += " / " + russian + ": ";
    line += Access(object.IsPropReadable(i), object.IsPropWritable(i));
    printer.Line(line);
  }
  const long methods = object.GetNMethods();
  printer.Line("methods " + std::to_string(methods));
  for (long i = 0; i < methods; ++i) {
    const std::string english = TakeName(memory, object.GetMethodName(i, 0));
    const std::string russian = TakeName(memory, object.GetMethodName(i, 1));
    const long count = object.GetNParams(i);
    std::string line = "  " + std::to_string(i) + " " + english;
    line += " / " + russian + ": " + std::to_string(count);
    line += count == 1 ? " parameter, " : " parameters, ";
    line += object.HasRetVal(i) ? "returns a value" : "no value";
    printer.Line(line);
  }
}

void ConfigureConnection(const Options& options,
                         corvane::testhost::Connection& connection) {
  corvane::testhost::MessageBox& box = connection.messageBox();
  // Two settings tell three answers apart: yes sets both to true, no sets the result to true and
  // the answer to false, and fail sets both to false.
  box.SetConfirmResult(options.confirm != ConfirmAnswer::Fail);
  box.SetAnswer(options.confirm == ConfirmAnswer::Yes);
  if (options.appVersion) {
    connection.platformInfo().SetAppVersion(
        corvane::text::Utf8ToUtf16(*options.appVersion));
  }
}

// Takes the words through to an exit status, and throws BadInput where the tool cannot go on. The
// order is options, call syntax and files, the library, the object, member names, and then the
// calls, so bad input is found before a call has run.
int Run(const std::vector<std::string>& arguments) {
  const CommandLine commandLine = ParseCommandLine(arguments);
  if (!commandLine.ok()) {
    throw BadInput(commandLine.error);
  }
  const Options& options = commandLine.options;
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return kAllSucceeded;
  }
  if (options.version) {
    std::fputs(tools::VersionLine("addin-host").c_str(), stdout);
    return kAllSucceeded;
  }

  // Everything the user wrote is checked before the library is touched.
  std::vector<PreparedCall> calls = ParseCalls(options.calls);

  // Declared in this order so that the object goes first, then the
  // library, and the host services it used outlive both.
  Printer printer;
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
  ConfigureConnection(options, connection);
  // The callback refers to printer and may run on a component's thread, so printer has to be
  // declared before connection and outlive it.
  connection.SetObserver(
      [&printer](const std::string& line) { printer.Line(line); });

  std::string error;
  const std::unique_ptr<corvane::testhost::Library> library =
      corvane::testhost::Library::Load(options.library, &error);
  if (library == nullptr) {
    throw BadInput(error);
  }

  const bool listing = calls.empty();
  // Scale options count as calls, so a listing needs a command line without them. The class name
  // is printed before the object is created and shows even if that fails.
  if (listing) {
    printer.Line("class " + Utf8(library->GetClassNames()()));
  }

  corvane::testhost::LifecycleOptions lifecycle;
  // Cleared explicitly so that 'none' holds whatever default LifecycleOptions has.
  lifecycle.capabilities = std::nullopt;
  if (options.capabilities) {
    lifecycle.capabilities =
        static_cast<AppCapabilities>(*options.capabilities);
  }
  std::unique_ptr<corvane::testhost::Component> component;
  try {
    component = std::make_unique<corvane::testhost::Component>(
        *library, memory, connection, lifecycle);
  } catch (const std::runtime_error& failure) {
    throw BadInput("library '" + options.library + "': " + failure.what());
  }
  IComponentBase& object = *component->get();

  if (listing) {
    List(object, *component, memory, printer);
    return kAllSucceeded;
  }

  // All names are resolved before the first call runs, so a misspelt last call stops the run
  // before a call has been made.
  for (PreparedCall& call : calls) {
    Resolve(call, object);
  }
  bool allSucceeded = true;
  for (PreparedCall& call : calls) {
    // A refused call does not stop the ones after it, which lets a later GetLastError(?) be asked
    // about the refusal.
    if (!Execute(call, object, printer)) {
      allSucceeded = false;
    }
  }
  // This thread just sleeps; lines that arrive meanwhile are printed through the observer from the
  // component's threads.
  if (options.waitSeconds) {
    std::this_thread::sleep_for(
        std::chrono::duration<double>(*options.waitSeconds));
  }
  // Ended here on the normal path, after the wait; when something throws earlier, the unique_ptr
  // disposes of the object.
  component->Destroy();
  return allSucceeded ? kAllSucceeded : kSomeRefused;
}

void PrintError(const std::string& message) {
  const std::string line = "addin-host: " + OneLine(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace
}  // namespace corvane::tools::addin_host

// Whatever is thrown as an exception becomes one line on stderr and status 2. BadInput is itself a
// std::exception, so its handler comes first; in the other order its message would be labelled an
// unexpected failure.
int main(int argc, char** argv) {
  try {
    corvane::tools::addin_host::PrepareConsole();
    return corvane::tools::addin_host::Run(
        corvane::tools::addin_host::Utf8Arguments(argc, argv));
  } catch (const corvane::tools::addin_host::BadInput& bad) {
    corvane::tools::addin_host::PrintError(bad.what());
  } catch (const std::exception& failure) {
    corvane::tools::addin_host::PrintError(std::string("unexpected failure: ") +
                                           failure.what());
  } catch (...) {
    corvane::tools::addin_host::PrintError("unexpected failure");
  }
  return corvane::tools::addin_host::kBadInput;
}
