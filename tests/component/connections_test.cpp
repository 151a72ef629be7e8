// Through the loaded component: a scale named by its Address - a device
// path, or a scale on the network, on real loopback sockets with each way a
// connection fails - and the control lines. Natively and, under Wine, on
// the Windows build, with simulated scales that with-scales.sh links in as
// numbered ports (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"
#include "testhost/component.h"
#include "testhost/variant.h"
#include "tests/platform/name_lookups.h"
#include "tests/platform/tcp_scale.h"
#include "text/utf.h"
#include "weighing_fixture.h"

#if !defined(_WIN32)
#include <sys/ioctl.h>

#include "tests/driver/non_ports.h"
#include "tests/driver/scratch_folder.h"
#include "tests/platform/call_recorder_posix.h"
#endif

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;
using Clock = std::chrono::steady_clock;

constexpr char kStreaming[] = "stream:ww0012.345kg";
constexpr char kSilent[] = "silent";
// No device is linked as this port on either build.
constexpr std::int32_t kPortWithoutDevice = 200;

class Connections : public Weighing {
 protected:
  void SetAddress(const std::string& address) { SetText(u"Address", address); }

  // The device behind the scale on port `port` as an Address takes it: the
  // pseudo-terminal's path on Linux, "COM" and the number under Wine.
  static std::string DevicePathOf(std::int32_t port) {
#if defined(_WIN32)
    return "COM" + std::to_string(port);
#else
    const char* device =
        std::getenv(("CORVANE_SCALE_DEVICE_" + std::to_string(port)).c_str());
    return device != nullptr ? device : "";
#endif
  }
};

// ---- A scale by its device path.

TEST_F(Connections, ADevicePathWeighsAsItsPortNumberDoes) {
  const std::int32_t port = PortOf(kStreaming);
  ASSERT_NE(port, 0);
  const std::string device = DevicePathOf(port);
  ASSERT_FALSE(device.empty());
  SetPort(kPortWithoutDevice);  // the Address names the scale, not the Port
  std::vector<std::string> names = {device};
#if defined(_WIN32)
  names.push_back("com" + std::to_string(port));
  names.push_back(R"(\\.\COM)" + std::to_string(port));
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SetAddress(name);
    const Told told = WeighAndTell();
    EXPECT_EQ(told.weight, 12.345);
    EXPECT_EQ(told.code, 0) << told.text;
  }
  // A refused Address leaves the one before in place.
  ParameterList refused;
  refused.Text(u"Address").Text(u"ttyUSB0");
  EXPECT_FALSE(Call(u"SetParameter", refused));
  EXPECT_EQ(Weigh(), 12.345);
  // Empty: the port number again.
  SetAddress("");
  const Told byPort = WeighAndTell();
  EXPECT_EQ(byPort.code, 1);
  EXPECT_EQ(byPort.text.rfind("Port 200: no such device", 0), 0U)
      << byPort.text;
}

// A port held under its number is held under its path, and the texts of a
// device path name the Address, never a port number.
TEST_F(Connections, ADevicePathsFailuresNameTheAddress) {
  const std::int32_t port = PortOf(kStreaming);
  ASSERT_NE(port, 0);
  const std::string device = DevicePathOf(port);
  SetPort(port);
  struct Case {
    std::string address;
    std::int64_t code;
    std::string text;  // how GetLastError's text begins
  };
  std::vector<Case> cases;
#if defined(_WIN32)
  cases.push_back({"/dev/ttyS0", 1,
                   "Address /dev/ttyS0: no such device (a port here is named "
                   "COM and its number, such as COM3)"});
  cases.push_back(
      {"COM199", 1, R"(Address COM199: no such device (tried \\.\Com199))"});
#else
  ScratchFolder scratch("corvane-connections");
  const std::string fifo = scratch.Made(scratch.path() + "/scale");
  ASSERT_TRUE(MakeNonPort(fifo, NonPort::kFifo));
  cases.push_back({"/dev/corvane-no-such-device", 1,
                   "Address /dev/corvane-no-such-device: no such device"});
  cases.push_back(
      {fifo, 2, "Address " + fifo + ": not a serial device (a FIFO)"});
  cases.push_back({"COM3", 1,
                   "Address COM3: no such device (a device here is named by "
                   "its path, such as /dev/ttyUSB0)"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SetAddress(c.address);
    const Told told = WeighAndTell();
    EXPECT_EQ(told.weight, 0.0);
    EXPECT_EQ(told.code, c.code);
    EXPECT_EQ(told.text.rfind(c.text, 0), 0U) << told.text;
    EXPECT_EQ(told.text.find("Port "), std::string::npos) << told.text;
  }

  corvane::platform::SerialPort holder;
  ASSERT_TRUE(holder.Open(port));
  SetAddress(device);
  const Told held = WeighAndTell();
  EXPECT_EQ(held.code, 3);
#if defined(_WIN32)
  const std::string heldText = "Address " + device + ": \\\\.\\Com" +
                               std::to_string(port) +
                               " exists but could not be opened: another "
                               "program holds it";
#else
  const std::string heldText = "Address " + device +
                               ": the device exists but could not be opened: "
                               "another program holds it";
#endif
  EXPECT_EQ(held.text.rfind(heldText, 0), 0U) << held.text;
  holder.Close();
  EXPECT_EQ(Weigh(), 12.345);
}

// ---- Scales on the network.

// Every dialect works over TCP, a polled one writing its requests to the
// connection; the line settings and control lines are not applied to it.
TEST_F(Connections, EachDialectWeighsOverTcp) {
  const struct {
    const char* protocol;
    std::unique_ptr<TcpScale> scale;
    double weight;
    const char* request;  // what the scale must have received
  } cases[] = {
      {"Corvane", TcpScale::Streaming("ww0012.345kg\n"), 12.345, ""},
      {"ST,GS", TcpScale::Streaming("ST,GS,+  1.234kg\r\n"), 1.234, ""},
      {"SICS", TcpScale::Answering("SI\r\n", "S S      1.234 kg\r\n"), 1.234,
       "SI\r\n"},
      {"Toledo 8217",
       TcpScale::Answering("W",
                           "\x02"
                           "4.250\r"),
       4.25, "W"},
  };
  SetNumber(u"Speed", 1200);
  SetNumber(u"DataBits", 7);
  SetText(u"Parity", "Even");
  SetText(u"DTR", "On");
  SetText(u"FlowControl", "RTS/CTS");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    SetText(u"Protocol", c.protocol);
    SetAddress(c.scale->address());
    const Told told = WeighAndTell();
    EXPECT_EQ(told.weight, c.weight);
    EXPECT_EQ(told.code, 0) << told.text;
    EXPECT_EQ(c.scale->Received().substr(0, std::string(c.request).size()),
              c.request);
  }
}

// "Auto" over TCP finds the dialect alone, a continuous one by listening,
// a polled one by asking the polled dialects in turn.
TEST_F(Connections, AutoOverTcpFindsTheDialectOnly) {
  const struct {
    std::unique_ptr<TcpScale> scale;
    double weight;
    const char* found;
  } cases[] = {
      {TcpScale::Streaming("ST,GS,+  1.234kg\r\n"), 1.234,
       "Auto: \"ST,GS\" (identified in "},
      {TcpScale::Answering("SI\r\n", "S S      1.234 kg\r\n"), 1.234,
       "Auto: \"SICS\" (identified in "},
  };
  SetText(u"Protocol", "Auto");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    SetAddress(c.scale->address());
    const Told told = WeighAndTell();
    EXPECT_EQ(told.weight, c.weight);
    EXPECT_EQ(told.code, 0);
    EXPECT_EQ(told.text.rfind(c.found, 0), 0U) << told.text;
  }
}

TEST_F(Connections, ANameIsLookedUpAtTheWeighing) {
  if (!kNameLookupsFollowed) {
    GTEST_SKIP() << kNameLookupsNotFollowed;
  }
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  const std::string address = "localhost:" + std::to_string(scale->port());
#if !defined(_WIN32)
  StartRecording();
#endif
  SetAddress(address);
#if !defined(_WIN32)
  EXPECT_EQ(NameLookups(), 0U) << "SetParameter looked the name up";
  EXPECT_EQ(Connects(), 0U) << "SetParameter connected";
#endif
  const Told told = WeighAndTell();
#if !defined(_WIN32)
  StopRecording();
  EXPECT_EQ(NameLookups(), 1U);
#endif
  EXPECT_EQ(told.weight, 12.345);
  EXPECT_EQ(told.code, 0) << told.text;
  EXPECT_EQ(scale->Accepted(), 1);
}

// Each fault gives weight 0, its code and a text naming the address and the
// cause; with a Timeout of 1500 ms each ends by 2 s.
TEST_F(Connections, EachNetworkFaultSaysWhatHappened) {
  const UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.Full()) << "the listener's queue would not fill";
  const auto closing = TcpScale::ClosingAtOnce();
  const auto midFrame = TcpScale::ClosingAfter("ww0012");
  const std::string refused =
      "127.0.0.1:" + std::to_string(PortWithNothingListening());
  const struct {
    const char* what;
    std::string address;
    std::int64_t code;
    std::string text;
  } cases[] = {
      {"a name that does not resolve", "corvane-scale.invalid:4001", 1,
       "Address corvane-scale.invalid:4001: no such host: the name does not "
       "resolve; check the name, or give the scale's IP address"},
      {"a refused connection", refused, 3,
       "Address " + refused +
           ": the connection was refused: nothing accepts connections on "
           "that TCP port; check the port the scale or its device server "
           "listens on"},
      {"an address that never answers", unanswering.address(), 9,
       "Address " + unanswering.address() +
           ": no answer within 1500 ms: is the scale, or its device server, "
           "switched on and on this network, and is the address right?"},
      {"a connection closed at once", closing->address(), 3,
       "Address " + closing->address() +
           ": the connection was closed before any byte arrived: the device "
           "server may be serving another client, or the port is not the "
           "scale's"},
      {"a connection closed mid-frame", midFrame->address(), 8,
       "Address " + midFrame->address() +
           ": the connection was closed during the weighing, after 6 bytes "
           "(the scale or its device server ended it)"},
  };
  SetNumber(u"Timeout", 1500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetAddress(c.address);
    const Told told = WeighAndTell();
    EXPECT_EQ(told.weight, 0.0);
    EXPECT_EQ(told.code, c.code);
    EXPECT_EQ(told.text, c.text);
    EXPECT_LT(told.took, std::chrono::seconds(2))
        << "a Timeout of 1500 ms ends a fault within 2 s";
  }
}

// Without a Timeout a connect that is never answered still ends, at the
// connect limit, which its text gives.
TEST_F(Connections, WithoutATimeoutAConnectEndsAtItsLimit) {
  const UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.Full());
  SetAddress(unanswering.address());
  const Told told = WeighAndTell();
  EXPECT_EQ(told.code, 9);
  EXPECT_EQ(told.text, "Address " + unanswering.address() +
                           ": no answer within 3000 ms: is the scale, or its "
                           "device server, switched on and on this network, "
                           "and is the address right?");
}

// An object whose scale never answers holds nothing another needs: the
// other weighs on its own address while the first still waits.
TEST_F(Connections, TwoObjectsOnTwoAddressesNeverWaitForEachOther) {
  const UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.Full());
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  corvane::testhost::MemoryManager otherMemory;
  corvane::testhost::Connection otherConnection;
  corvane::testhost::Component other(library(), otherMemory, otherConnection);
  const auto set = [&other](ParameterList parameters) {
    tVariant ignored = corvane::testhost::EmptyVariant();
    return other.get()->CallAsFunc(other.get()->FindMethod(u"SetParameter"),
                                   &ignored, parameters.data(),
                                   parameters.count());
  };
  ASSERT_TRUE(
      set(ParameterList()
              .Text(u"Address")
              .Text(corvane::text::Utf8ToUtf16(unanswering.address()))));
  ASSERT_TRUE(set(ParameterList().Text(u"Timeout").Int(3000)));
  std::atomic<bool> otherEnded{false};
  double otherWeight = -1.0;
  std::thread otherWeighing([&] {
    ParameterList weigh;
    weigh.Empty().Empty();
    tVariant outcome = corvane::testhost::EmptyVariant();
    other.get()->CallAsFunc(other.get()->FindMethod(u"GetWeight"), &outcome,
                            weigh.data(), weigh.count());
    otherWeight = weigh[1].dblVal;
    otherEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetAddress(scale->address());
  EXPECT_EQ(Weigh(), 12.345);
  EXPECT_FALSE(otherEnded.load()) << "this weighing waited for the other";
  otherWeighing.join();
  EXPECT_EQ(otherWeight, 0.0);
}

// ---- The control lines.

#if defined(_WIN32)
// Under Wine a pseudo-terminal's DTR reads back as on whatever is asked:
// DTR Off is not taken, and a failing weighing says so; "Unchanged" asks
// nothing and says nothing.
TEST_F(Connections, ALineThePortDidNotTakeIsToldWhenTheWeighingFails) {
  UsePort(kSilent);
  SetNumber(u"Timeout", 150);
  const Told unchanged = WeighAndTell();
  EXPECT_EQ(unchanged.code, 9);
  EXPECT_EQ(unchanged.text.find("did not take"), std::string::npos);
  SetText(u"DTR", "Off");
  const Told told = WeighAndTell();
  EXPECT_EQ(told.code, 9);
  const std::string note =
      ". The port did not take DTR Off (a port without modem lines cannot)";
  ASSERT_GE(told.text.size(), note.size());
  EXPECT_EQ(told.text.substr(told.text.size() - note.size()), note);
}
#else
class ControlLines : public Connections {
 protected:
  void TearDown() override {
    StopRecording();
    StopEmulatingModemLines();
    Connections::TearDown();
  }
};

// A pseudo-terminal has no modem lines: the weighing asks for each line as
// the parameters say, goes on when the port refuses, and a failing one
// says which lines the port did not take. "Unchanged" asks nothing.
TEST_F(ControlLines, EachLineAskedIsAskedOfThePort) {
  UsePort(kSilent);
  SetNumber(u"Timeout", 150);
  StartRecording();
  const Told unchanged = WeighAndTell();
  EXPECT_TRUE(ModemRequests().empty());
  EXPECT_EQ(unchanged.code, 9);
  EXPECT_EQ(unchanged.text.find("did not take"), std::string::npos);

  SetText(u"DTR", "On");
  SetText(u"RTS", "Off");
  StartRecording();
  const Told told = WeighAndTell();
  StopRecording();
  const std::vector<ModemRequest> asked = {
      {TIOCMGET, 0}, {TIOCMBIS, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}};
  EXPECT_EQ(ModemRequests(), asked);
  EXPECT_EQ(told.code, 9);
  EXPECT_EQ(told.text, "Port " + std::to_string(PortOf(kSilent)) +
                           ": timed out after 150 ms; no bytes arrived. The "
                           "port did not take DTR On and RTS Off (a port "
                           "without modem lines cannot)");
}

// On a port with modem lines (answered by the test for the pseudo-terminal)
// the weighing reads the scale with the lines as asked, and puts them back
// as it found them; the handshaking goes into the terminal's settings and
// is put back the same way.
TEST_F(ControlLines, TheLinesAreSetForTheWeighingAndPutBack) {
  UsePort(kStreaming);
  const int found = TIOCM_RTS;
  EmulateModemLines(found);
  SetText(u"DTR", "On");
  SetText(u"RTS", "Off");
  SetText(u"FlowControl", "XON/XOFF");
  StartRecording();
  const Told told = WeighAndTell();
  StopRecording();
  EXPECT_EQ(told.weight, 12.345);
  EXPECT_EQ(told.code, 0) << told.text;
  const std::vector<ModemRequest> asked = {{TIOCMGET, 0},
                                           {TIOCMBIS, TIOCM_DTR},
                                           {TIOCMBIC, TIOCM_RTS},
                                           {TIOCMBIS, TIOCM_RTS},
                                           {TIOCMBIC, TIOCM_DTR}};
  EXPECT_EQ(ModemRequests(), asked);
  EXPECT_EQ(StopEmulatingModemLines(), found);
  const std::vector<FlowFlags> flows = FlowFlagsSet();
  ASSERT_GE(flows.size(), 2U);
  EXPECT_EQ(flows[flows.size() - 2], (FlowFlags{false, true, true}))
      << "XON/XOFF while the port was held";
  EXPECT_EQ(flows.back(), flows.front()) << "put back at the close";
}

// A TCP connection has no control lines: nothing is asked of any port.
TEST_F(ControlLines, NoneIsAskedOfATcpConnection) {
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  SetAddress(scale->address());
  SetText(u"DTR", "On");
  SetText(u"FlowControl", "RTS/CTS");
  StartRecording();
  EXPECT_EQ(Weigh(), 12.345);
  StopRecording();
  EXPECT_TRUE(ModemRequests().empty());
  EXPECT_TRUE(FlowFlagsSet().empty());
}
#endif

}  // namespace
}  // namespace corvane::tests
