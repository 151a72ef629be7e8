// Through the loaded component, on simulated scales: what each weighing
// records for GetLastError, the Timeout bound, numbers read by their type,
// and the driver methods that must not touch the port.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "refused_call.h"
#include "testhost/component.h"
#include "testhost/variant.h"
#include "text/utf.h"
#include "weighing_fixture.h"

#if !defined(_WIN32)
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/driver/non_ports.h"
#include "tests/driver/scratch_folder.h"
#include "tests/driver/unprivileged.h"
#endif

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// No device is linked as this port on either build.
constexpr std::int32_t kPortWithoutDevice = 200;

bool Contains(const std::u16string& text, const char* piece) {
  return text.find(corvane::text::Utf8ToUtf16(piece)) != std::u16string::npos;
}

std::string Shown(const std::u16string& text) {
  return corvane::text::Utf16ToUtf8(text);
}

class WeighingRecord : public Weighing {
 protected:
  bool SetParameter(const char16_t* name, const tVariant& value) {
    ParameterList parameters;
    parameters.Text(name).Add(value);
    return Call(u"SetParameter", parameters);
  }

  // A call that must be refused and leave its parameters and the result
  // as they were.
  void ExpectRefused(const char16_t* method, ParameterList parameters) {
    ExpectRefusedUntouched(object(), method, parameters);
  }

  double DeviceTest() {
    ParameterList parameters;
    parameters.Empty().Empty();
    EXPECT_TRUE(Call(u"DeviceTest", parameters));
    return parameters[0].dblVal;
  }
};

TEST_F(WeighingRecord, EachWeighingReplacesTheRecord) {
  // Nothing weighed yet: nothing to tell.
  EXPECT_EQ(LastError(), std::make_pair(std::int64_t{0}, std::u16string()));

  SetPort(kPortWithoutDevice);
  EXPECT_EQ(Weigh(), 0.0);
  const auto missing = LastError();
  EXPECT_EQ(missing.first, 1);
  EXPECT_TRUE(Contains(missing.second, "Port 200")) << Shown(missing.second);
  EXPECT_TRUE(Contains(missing.second, "no such device"))
      << Shown(missing.second);
  // Asking again changes nothing.
  EXPECT_EQ(LastError(), missing);

  UsePort("stream:ww0012.345kg");
  EXPECT_EQ(Weigh(), 12.345);
  EXPECT_EQ(LastError(), std::make_pair(std::int64_t{0}, std::u16string()));
}

TEST_F(WeighingRecord, DeviceTestAndCalibratesReadingRecordToo) {
  SetPort(kPortWithoutDevice);
  EXPECT_EQ(DeviceTest(), 0.0);
  EXPECT_EQ(LastError().first, 1);

  UsePort("stream:ww0012.345kg");
  Calibrate(0.0);  // reads the scale
  EXPECT_EQ(LastError().first, 0);

  SetPort(kPortWithoutDevice);
  Calibrate(0.0);
  EXPECT_EQ(LastError().first, 1);
}

// Without the bound a silent scale holds the caller for ten reads of 39 s.
// The bound, once set, holds for DeviceTest as for GetWeight (whose code
// and text the scenario table holds).
TEST_F(WeighingRecord, TheTimeoutBoundsDeviceTestToo) {
  UsePort("silent");
  ASSERT_TRUE(SetParameter(u"Timeout", corvane::testhost::IntVariant(150)));
  EXPECT_EQ(result.vt, VTYPE_BOOL);
  EXPECT_EQ(DeviceTest(), 0.0);
  EXPECT_EQ(LastError().first, 9);
}

TEST_F(WeighingRecord, TimeoutAcceptsWholeNumbersOfZeroOrMore) {
  UsePort("stream:ww0012.345kg");
  for (const tVariant& value :
       {corvane::testhost::IntVariant(0), corvane::testhost::Int64Variant(250),
        corvane::testhost::DoubleVariant(5000.0),
        corvane::testhost::IntVariant(0)}) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    EXPECT_TRUE(SetParameter(u"Timeout", value));
    EXPECT_EQ(Weigh(), 12.345);
  }
}

// A refused Timeout leaves the bound before it in force: the silent
// weighing after the refusals still ends at 120 ms.
TEST_F(WeighingRecord, ARefusedTimeoutChangesNothing) {
  UsePort("silent");
  ASSERT_TRUE(SetParameter(u"Timeout", corvane::testhost::IntVariant(120)));
  const tVariant refused[] = {
      corvane::testhost::IntVariant(-1),
      corvane::testhost::Int64Variant(-5),
      corvane::testhost::DoubleVariant(1.5),
      corvane::testhost::DoubleVariant(-0.5),
      corvane::testhost::DoubleVariant(kNaN),
      corvane::testhost::DoubleVariant(kInfinity),
      corvane::testhost::Int64Variant(1LL << 40),
      corvane::testhost::BoolVariant(true),
      corvane::testhost::EmptyVariant(),
  };
  for (const tVariant& value : refused) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    ExpectRefused(u"SetParameter", ParameterList().Text(u"Timeout").Add(value));
  }
  ExpectRefused(u"SetParameter", ParameterList().Text(u"Timeout").Text(u"100"));
  EXPECT_EQ(Weigh(), 0.0);
  EXPECT_TRUE(Contains(LastError().second, "timed out after 120 ms"));
}

// Each line parameter takes exactly its listed values, as whole numbers of
// any numeric type or, for "Parity", as texts; anything else is refused and
// changes nothing.
TEST_F(WeighingRecord, TheLineParametersTakeTheirValuesOnly) {
  using corvane::testhost::DoubleVariant;
  using corvane::testhost::Int64Variant;
  using corvane::testhost::IntVariant;
  const struct {
    const char16_t* name;
    std::vector<tVariant> accepted;
    std::vector<tVariant> refused;
  } cases[] = {
      {u"Speed",
       {IntVariant(1200), IntVariant(2400), IntVariant(4800), IntVariant(9600),
        IntVariant(19200), IntVariant(38400), IntVariant(57600),
        IntVariant(115200), DoubleVariant(4800.0), Int64Variant(19200)},
       {IntVariant(9601), IntVariant(0), IntVariant(-9600), IntVariant(300),
        DoubleVariant(9600.5), Int64Variant(9600LL + (1LL << 32)),
        corvane::testhost::BoolVariant(true)}},
      {u"DataBits",
       {IntVariant(7), IntVariant(8), DoubleVariant(7.0)},
       {IntVariant(5), IntVariant(6), IntVariant(9), DoubleVariant(7.5)}},
      {u"StopBits",
       {IntVariant(1), IntVariant(2), Int64Variant(2)},
       {IntVariant(0), IntVariant(3), DoubleVariant(1.5)}},
      {u"Parity", {}, {IntVariant(0), DoubleVariant(1.0)}},
      {u"Protocol", {}, {IntVariant(0), IntVariant(1)}},
      {u"Password", {}, {IntVariant(30), DoubleVariant(30.0)}},
      {u"Address", {}, {IntVariant(3), DoubleVariant(3.0)}},
      {u"DTR", {}, {IntVariant(1), corvane::testhost::BoolVariant(true)}},
      {u"RTS", {}, {IntVariant(0)}},
      {u"FlowControl", {}, {IntVariant(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.name));
    for (const tVariant& value : c.accepted) {
      SCOPED_TRACE(corvane::testhost::Describe(value));
      EXPECT_TRUE(SetParameter(c.name, value));
      EXPECT_EQ(result.vt, VTYPE_BOOL);
    }
    for (const tVariant& value : c.refused) {
      SCOPED_TRACE(corvane::testhost::Describe(value));
      ExpectRefused(u"SetParameter", ParameterList().Text(c.name).Add(value));
    }
  }
  for (const char16_t* parity : {u"None", u"Even", u"Odd"}) {
    EXPECT_TRUE(
        Call(u"SetParameter", ParameterList().Text(u"Parity").Text(parity)));
  }
  for (const char16_t* wrong : {u"none", u"EVEN", u"Mark", u"", u"Odd "}) {
    ExpectRefused(u"SetParameter", ParameterList().Text(u"Parity").Text(wrong));
  }
  for (const char16_t* number : {u"9600", u"8"}) {
    ExpectRefused(u"SetParameter", ParameterList().Text(u"Speed").Text(number));
    ExpectRefused(u"SetParameter",
                  ParameterList().Text(u"DataBits").Text(number));
  }
  for (const char16_t* password : {u"0030", u"1234", u"0000"}) {
    EXPECT_TRUE(Call(u"SetParameter",
                     ParameterList().Text(u"Password").Text(password)));
  }
  for (const char16_t* wrong : {u"030", u"00300", u"abcd", u"", u"12 4"}) {
    ExpectRefused(u"SetParameter",
                  ParameterList().Text(u"Password").Text(wrong));
  }
  // Texts, each of them exact.
  const struct {
    const char16_t* name;
    std::vector<const char16_t*> accepted;
    std::vector<const char16_t*> refused;
  } texts[] = {
      {u"DTR",
       {u"On", u"Off", u"Unchanged"},
       {u"on", u"ON", u"1", u"", u"Unchanged ", u"High"}},
      {u"RTS", {u"On", u"Off", u"Unchanged"}, {u"off", u"true"}},
      {u"FlowControl",
       {u"None", u"RTS/CTS", u"XON/XOFF", u"Unchanged"},
       {u"rts/cts", u"RTS-CTS", u"Hardware", u"XON", u"", u"none"}},
      {u"Address",
       {u"/dev/ttyUSB0", u"COM12", u"\\\\.\\COM12", u"192.168.1.50:4001",
        u"scale-3.local:5001", u"[fe80::1]:4001", u""},
       {u"ttyUSB0", u"192.168.1.50", u"host:0", u"host:65536",
        u"192.168.1.050:4001", u"/dev/tty\tUSB0", u"\\\\.\\pipe\\x",
        u" /dev/ttyUSB0"}},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(Shown(t.name));
    for (const char16_t* value : t.accepted) {
      SCOPED_TRACE(Shown(value));
      EXPECT_TRUE(
          Call(u"SetParameter", ParameterList().Text(t.name).Text(value)));
    }
    for (const char16_t* value : t.refused) {
      SCOPED_TRACE(Shown(value));
      ExpectRefused(u"SetParameter", ParameterList().Text(t.name).Text(value));
    }
  }
}

// A refused SetParameter leaves the last error code 13 and a line that
// names the parameter, what was given and what it takes; the next weighing
// replaces it.
TEST_F(WeighingRecord, ARefusedParameterSaysWhyInTheLastError) {
  using corvane::testhost::DoubleVariant;
  using corvane::testhost::IntVariant;
  // The value given: a text, else `number`.
  const struct {
    const char16_t* name;
    const char16_t* given;
    tVariant number;
    const char* text;
  } cases[] = {
      {u"Parity",
       u"even",
       {},
       R"(Parity: "even" is not one of "None", "Even", "Odd" (names are exact))"},
      {u"Speed", nullptr, IntVariant(9601),
       "Speed: 9601 is not one of 1200, 2400, 4800, 9600, 19200, 38400, "
       "57600, 115200"},
      {u"Speed",
       u"9600",
       {},
       "Speed: \"9600\" is not one of 1200, 2400, 4800, 9600, 19200, 38400, "
       "57600, 115200"},
      {u"Port", nullptr, DoubleVariant(1.5), "Port: 1.5 is not a whole number"},
      {u"Timeout", nullptr, IntVariant(-1),
       "Timeout: -1 is not a whole number of milliseconds from 0 (no limit) "
       "to 2147483647"},
      {u"Protocol",
       u"Массa-K",
       {},
       "Protocol: \"Массa-K\" is not one of \"Corvane\", \"ST,GS\", "
       "\"Toledo\", \"XK3190 reversed\", \"XK3190\", \"Print\", \"Toledo "
       "8217\", \"SICS\", \"Massa-K\", \"CAS\", \"Shtrih POS2\", \"Auto\" "
       "(names are "
       "exact)"},
      {u"Password",
       u"30",
       {},
       R"(Password: "30" is not four digits, such as "0030")"},
      {u"Address",
       u"ttyUSB0",
       {},
       "Address: \"ttyUSB0\" is not a device path (such as /dev/ttyUSB0 or "
       "COM3), host:port (such as 192.168.1.50:4001, or [fe80::1]:4001), or "
       "empty for the port number"},
      {u"Address",
       u"/dev/tty\nUSB0",
       {},
       "Address: \"/dev/tty\\nUSB0\" is not a device path (such as "
       "/dev/ttyUSB0 or COM3), host:port (such as 192.168.1.50:4001, or "
       "[fe80::1]:4001), or empty for the port number"},
      {u"Address", nullptr, IntVariant(3),
       "Address: 3 is not a device path (such as /dev/ttyUSB0 or COM3), "
       "host:port (such as 192.168.1.50:4001, or [fe80::1]:4001), or empty "
       "for the port number"},
      {u"DTR",
       u"on",
       {},
       R"(DTR: "on" is not one of "On", "Off", "Unchanged" (names are exact))"},
      {u"RTS", nullptr, IntVariant(1),
       R"(RTS: 1 is not one of "On", "Off", "Unchanged" (names are exact))"},
      {u"FlowControl",
       u"Hardware",
       {},
       "FlowControl: \"Hardware\" is not one of \"None\", \"RTS/CTS\", "
       "\"XON/XOFF\", \"Unchanged\" (names are exact)"},
      {u"port", nullptr, IntVariant(3),
       "\"port\" is not a parameter; the parameters are EquipmentType, Port, "
       "Timeout, Speed, DataBits, Parity, StopBits, Protocol, Password, "
       "Address, DTR, RTS, FlowControl (names are exact)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParameterList parameters;
    parameters.Text(c.name);
    if (c.given != nullptr) {
      parameters.Text(c.given);
    } else {
      parameters.Add(c.number);
    }
    ExpectRefused(u"SetParameter", parameters);
    const auto error = LastError();
    EXPECT_EQ(error.first, 13);
    EXPECT_EQ(Shown(error.second), c.text);
  }
  SetPort(kPortWithoutDevice);
  EXPECT_EQ(Weigh(), 0.0);
  EXPECT_EQ(LastError().first, 1);
}

// The dialect shows in every text after the port number; a refused name
// leaves the dialect as it was, and "Corvane" brings back the default's
// texts.
TEST_F(WeighingRecord, TheProtocolTakesTheDialectNamesOnly) {
  SetPort(kPortWithoutDevice);
  const char16_t* const names[] = {u"ST,GS",  u"Toledo", u"XK3190 reversed",
                                   u"XK3190", u"Print",  u"Toledo 8217",
                                   u"SICS",   u"Corvane"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(Shown(name));
    ASSERT_TRUE(
        Call(u"SetParameter", ParameterList().Text(u"Protocol").Text(name)));
    EXPECT_EQ(Weigh(), 0.0);
    const auto error = LastError();
    EXPECT_EQ(error.first, 1);
    const std::string expected =
        std::u16string(name) == u"Corvane"
            ? "Port 200: no such device"
            : "Port 200 (" + Shown(name) + "): no such device";
    EXPECT_EQ(Shown(error.second).rfind(expected, 0), 0U)
        << Shown(error.second);
  }
  ASSERT_TRUE(
      Call(u"SetParameter", ParameterList().Text(u"Protocol").Text(u"SICS")));
  for (const char16_t* wrong :
       {u"sics", u"ST, GS", u"", u"Corvane ", u"Toledo8217"}) {
    ExpectRefused(u"SetParameter",
                  ParameterList().Text(u"Protocol").Text(wrong));
  }
  EXPECT_EQ(Weigh(), 0.0);
  EXPECT_TRUE(Contains(LastError().second, "Port 200 (SICS): "));
}

TEST_F(WeighingRecord, TheSettingsDescriptionOffersTheTimeout) {
  ParameterList parameters;
  parameters.Empty();
  ASSERT_TRUE(Call(u"GetParameters", parameters));
  const std::u16string xml = corvane::testhost::TextOf(parameters[0]);
  EXPECT_NE(xml.find(u"<Parameter Name=\"Timeout\""), std::u16string::npos);
  EXPECT_NE(xml.find(u"TypeValue=\"Number\" DefaultValue=\"0\">"),
            std::u16string::npos);
}

// The Address comes right after the port in the connection group, the
// control lines after the line settings, before the group ends.
TEST_F(WeighingRecord, TheSettingsDescriptionOffersTheConnectionsParameters) {
  ParameterList parameters;
  parameters.Empty();
  ASSERT_TRUE(Call(u"GetParameters", parameters));
  const std::u16string xml = corvane::testhost::TextOf(parameters[0]);
  const auto at = [&xml](const char16_t* piece) { return xml.find(piece); };
  const std::size_t group = at(u"<Group Caption = \"Connection parameters\">");
  const std::size_t groupEnd = at(u"</Group>");
  const std::size_t portEnd = xml.find(u"</Parameter>", at(u"Name=\"Port\""));
  ASSERT_NE(group, std::u16string::npos);
  ASSERT_NE(portEnd, std::u16string::npos);
  EXPECT_EQ(xml.find(u"<Parameter", portEnd),
            at(u"<Parameter Name=\"Address\""))
      << "Address follows the port";
  EXPECT_NE(at(u"Name=\"Address\" Caption=\"Address (device path or "
               u"host:port; empty: the COM port)\" TypeValue=\"String\" "
               u"DefaultValue=\"\">"),
            std::u16string::npos);
  std::size_t previous = at(u"Name=\"StopBits\"");
  for (const char16_t* name :
       {u"Name=\"DTR\"", u"Name=\"RTS\"", u"Name=\"FlowControl\""}) {
    SCOPED_TRACE(Shown(name));
    const std::size_t here = at(name);
    EXPECT_GT(here, previous);
    EXPECT_LT(here, groupEnd);
    previous = here;
  }
}

TEST_F(WeighingRecord, APortArrivesAsAWholeNumberOfAnyNumericType) {
  const std::int32_t port = PortOf("stream:ww0012.345kg");
  ASSERT_NE(port, 0);
  for (const tVariant& value : {corvane::testhost::DoubleVariant(port),
                                corvane::testhost::Int64Variant(port),
                                corvane::testhost::IntVariant(port)}) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    SetPort(kPortWithoutDevice);
    ASSERT_TRUE(SetParameter(u"Port", value));
    EXPECT_EQ(Weigh(), 12.345);
  }
  // Each refusal leaves the scale's port in place.
  const tVariant refused[] = {
      corvane::testhost::DoubleVariant(port + 0.5),
      corvane::testhost::DoubleVariant(1e12),
      corvane::testhost::DoubleVariant(kNaN),
      corvane::testhost::Int64Variant(std::int64_t{port} + (1LL << 32)),
      corvane::testhost::BoolVariant(true),
      corvane::testhost::EmptyVariant(),
  };
  for (const tVariant& value : refused) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    ExpectRefused(u"SetParameter", ParameterList().Text(u"Port").Add(value));
  }
  ExpectRefused(u"SetParameter", ParameterList().Text(u"Port").Text(u"3"));
  EXPECT_EQ(Weigh(), 12.345);
}

TEST_F(WeighingRecord, ATareArrivesAsANumberOfAnyNumericType) {
  UsePort("stream:ww0012.345kg");
  for (const tVariant& value :
       {corvane::testhost::IntVariant(2), corvane::testhost::Int64Variant(2),
        corvane::testhost::DoubleVariant(2.0)}) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    Calibrate(-100.0);
    ParameterList parameters;
    parameters.Empty().Add(value);
    ASSERT_TRUE(Call(u"Calibrate", parameters));
    EXPECT_EQ(result.vt, VTYPE_BOOL);
    EXPECT_EQ(Weigh(), 12.345 - 2.0);
  }
  // Left out, the tare is 0 and asks the scale: the load is then the tare.
  ParameterList leftOut;
  leftOut.Empty().Empty();
  ASSERT_TRUE(Call(u"Calibrate", leftOut));
  EXPECT_EQ(Weigh(), 0.0);

  // Refusals keep the tare as it was.
  Calibrate(2.0);
  const tVariant refused[] = {corvane::testhost::DoubleVariant(kNaN),
                              corvane::testhost::DoubleVariant(kInfinity),
                              corvane::testhost::DoubleVariant(-kInfinity),
                              corvane::testhost::BoolVariant(true)};
  for (const tVariant& value : refused) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    ExpectRefused(u"Calibrate", ParameterList().Empty().Add(value));
  }
  ExpectRefused(u"Calibrate", ParameterList().Empty().Text(u"2"));
  EXPECT_EQ(Weigh(), 12.345 - 2.0);
}

TEST_F(WeighingRecord, EquipmentTypeChangesNothing) {
  UsePort("stream:ww0012.345kg");
  Calibrate(2.0);
  for (const tVariant& value :
       {corvane::testhost::IntVariant(0),
        corvane::testhost::IntVariant(kPortWithoutDevice),
        corvane::testhost::DoubleVariant(0.0),
        corvane::testhost::DoubleVariant(-1.0),
        corvane::testhost::EmptyVariant(),
        corvane::testhost::BoolVariant(false)}) {
    SCOPED_TRACE(corvane::testhost::Describe(value));
    EXPECT_TRUE(SetParameter(u"EquipmentType", value));
    EXPECT_EQ(Weigh(), 12.345 - 2.0);
  }
  ParameterList text;
  text.Text(u"EquipmentType").Text(u"ЭлектронныеВесы");
  EXPECT_TRUE(Call(u"SetParameter", text));
  EXPECT_EQ(Weigh(), 12.345 - 2.0);
}

// A weighing on a port that fails to open would replace the record; a
// Calibrate with a tare leaves it. On Linux the device is also watched for
// any open at all.
TEST_F(WeighingRecord, CalibrateWithATareNeverOpensThePort) {
  const std::int32_t port = PortOf("stream:ww0007.000kg");
  ASSERT_NE(port, 0);
  SetPort(kPortWithoutDevice);
  EXPECT_EQ(Weigh(), 0.0);
  const auto missing = LastError();
  ASSERT_EQ(missing.first, 1);
  SetPort(port);

#if !defined(_WIN32)
  const char* device =
      std::getenv(("CORVANE_SCALE_DEVICE_" + std::to_string(port)).c_str());
  ASSERT_NE(device, nullptr);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, device, IN_OPEN), 0);
  const auto opensSeen = [watch] {
    pollfd ready{watch, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  };
#endif

  Calibrate(1.5);
  Calibrate(-3.0);
  EXPECT_EQ(LastError(), missing);
#if !defined(_WIN32)
  EXPECT_FALSE(opensSeen()) << "Calibrate with a tare opened the port";
#endif
  EXPECT_EQ(Weigh(), 10.0);  // 7.000 less the last tare, -3

  // What the check would see if Calibrate did weigh.
  Calibrate(0.0);
  EXPECT_EQ(LastError().first, 0);
#if !defined(_WIN32)
  EXPECT_TRUE(opensSeen());
  ::close(watch);
#endif
  EXPECT_EQ(Weigh(), 0.0);
}

// Four objects weighing on one port at once, each on its own thread. Two
// openers sharing one byte stream would each see a mangled one, and mangled
// frames make wild weights; held exclusively, the port gives each weighing
// the scale's reading, or 0 with the port held by another.
TEST_F(WeighingRecord, ObjectsOnOnePortNeverMakeAWrongWeight) {
  const std::int32_t port = PortOf("stream:ww0012.345kg");
  ASSERT_NE(port, 0);
  constexpr int kOthers = 3;
  corvane::testhost::MemoryManager otherMemory[kOthers];
  corvane::testhost::Connection otherConnection[kOthers];
  std::vector<std::unique_ptr<corvane::testhost::Component>> others;
  std::vector<IComponentBase*> objects = {object()};
  for (int i = 0; i < kOthers; ++i) {
    others.push_back(std::make_unique<corvane::testhost::Component>(
        library(), otherMemory[i], otherConnection[i]));
    objects.push_back(others.back()->get());
  }
  std::atomic<int> wrong{0};
  std::atomic<int> read{0};
  std::atomic<int> unexplained{0};
  for (IComponentBase* each : objects) {
    ParameterList set;
    set.Text(u"Port").Int(port);
    tVariant ignored = corvane::testhost::EmptyVariant();
    ASSERT_TRUE(each->CallAsFunc(each->FindMethod(u"SetParameter"), &ignored,
                                 set.data(), set.count()));
  }
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (IComponentBase* each : objects) {
      threads.emplace_back([&, each] {
        ParameterList weigh;
        weigh.Empty().Empty();
        tVariant outcome = corvane::testhost::EmptyVariant();
        each->CallAsFunc(each->FindMethod(u"GetWeight"), &outcome, weigh.data(),
                         weigh.count());
        ParameterList error;
        error.Empty();
        each->CallAsFunc(each->FindMethod(u"GetLastError"), &outcome,
                         error.data(), error.count());
        if (weigh[1].dblVal == 12.345) {
          ++read;
        } else if (weigh[1].dblVal != 0.0) {
          ++wrong;
        } else if (outcome.llVal != 3) {
          ++unexplained;
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(unexplained.load(), 0);
  EXPECT_GE(read.load(), kRounds);
}

#if !defined(_WIN32)
// A folder of its own for the ports, which CORVANE_PORTS_DIR names while the
// test runs.
class PortsFolder : public WeighingRecord {
 protected:
  void SetUp() override {
    WeighingRecord::SetUp();
    const char* scales = std::getenv("CORVANE_PORTS_DIR");
    ASSERT_NE(scales, nullptr) << corvane::tests::kNoScales;
    restore_ = scales;
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    ::setenv("CORVANE_PORTS_DIR", restore_.c_str(), 1);
    WeighingRecord::TearDown();
  }
  const std::string& Made(std::string path) {
    return scratch_.Made(std::move(path));
  }
  static void UsePortsIn(const std::string& folder) {
    ASSERT_EQ(::setenv("CORVANE_PORTS_DIR", folder.c_str(), 1), 0);
  }
  // Links com1 in the folder to the streaming scale's device and weighs on
  // port 1 from then on: *device is the scale's device, *link the link.
  void LinkScaleAsPort1(std::string& device, std::string& link) {
    const std::int32_t scale = PortOf("stream:ww0012.345kg");
    ASSERT_NE(scale, 0);
    const char* found =
        std::getenv(("CORVANE_SCALE_DEVICE_" + std::to_string(scale)).c_str());
    ASSERT_NE(found, nullptr);
    device = found;
    link = Made(folder_ + "/com1");
    ASSERT_EQ(::symlink(found, link.c_str()), 0);
    UsePortsIn(folder_);
    SetPort(1);
  }
  // "CODE TEXT" of GetLastError after a weighing.
  std::string WeighAndTell() {
    Weigh();
    const auto error = LastError();
    return std::to_string(error.first) + " " + Shown(error.second);
  }

  corvane::tests::ScratchFolder scratch_{"corvane-ports-folder"};
  const std::string folder_ = scratch_.path();

 private:
  std::string restore_;
};

// The host's user may not search the ports folder: the link com1 to the
// scale cannot be read, and the weighing must not open /dev/ttyS0 in its
// place, which may be a receipt printer or the console. Root ignores folder
// modes, so the weighing runs in a child that gives up root.
TEST_F(PortsFolder, AnEntryThatCannotBeLookedUpIsNoOtherDevice) {
  std::string device;
  std::string link;
  ASSERT_NO_FATAL_FAILURE(LinkScaleAsPort1(device, link));
  EXPECT_EQ(Weigh(), 12.345) << "the link itself is sound";

  ASSERT_EQ(::chmod(folder_.c_str(), 0), 0);
  const std::optional<std::string> told =
      corvane::tests::RunUnprivileged([this] { return WeighAndTell(); });
  ASSERT_TRUE(told) << "the unprivileged child failed";
  EXPECT_EQ(*told, "3 Port 1: " + link +
                       " could not be looked up: Permission denied; no other "
                       "device was tried");
}

// A device whose group may open it, but not the host's user: the advice
// names the group and that user, by the name the system gives the user the
// weighing runs as. Only root can give the scale's device to the group, and
// root opens any device, so the weighing runs in a child that gives up root.
TEST_F(PortsFolder, APermissionRefusalNamesTheUserToAddToTheGroup) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give the device to another group";
  }
  const struct group* dialout = ::getgrnam("dialout");
  const struct passwd* nobody = ::getpwuid(corvane::tests::kNobody);
  if (dialout == nullptr || nobody == nullptr) {
    GTEST_SKIP() << "no group dialout or no user " << corvane::tests::kNobody;
  }
  const gid_t group = dialout->gr_gid;
  const std::string user = nobody->pw_name;
  std::string device;
  std::string link;
  ASSERT_NO_FATAL_FAILURE(LinkScaleAsPort1(device, link));
  // The child may search the folder, so the link leads to the device.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);

  struct stat was {};
  ASSERT_EQ(::stat(device.c_str(), &was), 0);
  ASSERT_EQ(::chown(device.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  const std::optional<std::string> told =
      corvane::tests::RunUnprivileged([this] { return WeighAndTell(); });
  EXPECT_EQ(::chown(device.c_str(), was.st_uid, was.st_gid), 0);
  EXPECT_EQ(::chmod(device.c_str(), was.st_mode & 07777), 0);
  ASSERT_TRUE(told) << "the unprivileged child failed";
  EXPECT_EQ(*told, "3 Port 1: " + link +
                       " exists but could not be opened: permission denied; "
                       "the device belongs to the group \"dialout\": add the "
                       "user to it (usermod -aG dialout " +
                       user + ") and log in again");
}

// Names longer than the system allows: one part of the path, and the whole.
TEST_F(PortsFolder, AnEntryNameTooLongIsNoOtherDevice) {
  std::string longPath = folder_;
  while (longPath.size() <= 4096) {
    longPath += "/.";
  }
  for (const std::string& ports :
       {folder_ + "/" + std::string(300, 'p'), longPath}) {
    SCOPED_TRACE(ports.size());
    UsePortsIn(ports);
    SetPort(1);
    EXPECT_EQ(Weigh(), 0.0);
    EXPECT_EQ(WeighAndTell(), "3 Port 1: " + ports +
                                  "/com1 could not be looked up: File name "
                                  "too long; no other device was tried");
  }
}

// Control characters in the folder's name are written visibly, and the text
// stays one line; letters outside ASCII stay as they are.
TEST_F(PortsFolder, ControlCharactersInTheFolderNameShowVisibly) {
  const std::string ports =
      Made(folder_ +
           "/ports\n\t\x1b[2J\x01\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0");
  ASSERT_EQ(::mkdir(ports.c_str(), 0700), 0);
  const std::string entry = Made(ports + "/com3");
  ASSERT_TRUE(
      corvane::tests::MakeNonPort(entry, corvane::tests::NonPort::kFrameFile));
  UsePortsIn(ports);
  SetPort(3);
  const std::string told = WeighAndTell();
  EXPECT_EQ(
      told,
      "2 Port 3: " + folder_ +
          "/ports\\n\\t\\x1b[2J\\x01\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0/"
          "com3 is not a serial device (a regular file)");
  for (const char c : told) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7f)
        << "control character " << static_cast<int>(byte);
  }
}
#endif

}  // namespace
}  // namespace corvane::tests
