// Through the loaded component, the simulated scale served over TCP
// (scale-sim --tcp, started by with-scales.sh; see CMakeLists.txt) as a
// person with no scale meets it: SetParameter("Address", "127.0.0.1:PORT"),
// a weighing in a continuous dialect and in polled ones, text and binary,
// a second host turned away while one weighs, and a weighing after the
// library was unloaded and loaded again. Natively and, under
// Wine, against the native simulator and the Windows one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "testhost/variant.h"
#include "text/utf.h"
#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

class SimulatedTcpScale : public Weighing {
 protected:
  // The address of the simulated scale of `scenario`, set as the Address.
  void UseScale(const std::string& scenario) {
    const std::string address = ScaleAddress(scenario);
    ASSERT_FALSE(address.empty());
    SetText(u"Address", address);
  }

  std::string LastErrorText() {
    return corvane::text::Utf16ToUtf8(LastError().second);
  }
};

TEST_F(SimulatedTcpScale, EachKindOfDialectWeighs) {
  const struct {
    const char* protocol;
    const char* scenario;
    double weight;
  } cases[] = {
      {"Corvane", "stream", 12.345},
      {"ST,GS", "sim:--protocol:ST,GS:--weight:1.234", 1.234},
      {"SICS", "sim:--protocol:SICS:--weight:250.0:--unit:g", 0.25},
      {"Massa-K", "sim:--protocol:Massa-K:--speed:57600:--weight:2.5", 2.5},
      {"CAS", "sim:--protocol:CAS:--weight:1.25", 1.25},
      {"Shtrih POS2", "sim:--protocol:Shtrih-POS2:--weight:0.75", 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    SetText(u"Protocol", c.protocol);
    UseScale(c.scenario);
    // The scale keeps its stream, or its state, from one weighing to the
    // next, as a real one behind a device server does.
    for (int weighing = 0; weighing < 2; ++weighing) {
      EXPECT_EQ(Weigh(), c.weight);
      EXPECT_EQ(LastError().first, 0) << LastErrorText();
    }
  }
}

// A host that weighs while another holds the scale's connection is turned
// away, as by a device server that serves one client at a time, and is
// told so; once the other's weighing has ended, it is served.
TEST_F(SimulatedTcpScale, ASecondHostIsTurnedAwayWhileOneWeighs) {
  const std::string address = ScaleAddress("silent");
  ASSERT_FALSE(address.empty());
  corvane::testhost::MemoryManager otherMemory;
  corvane::testhost::Connection otherConnection;
  corvane::testhost::Component other(library(), otherMemory, otherConnection);
  const auto call = [&other](const char16_t* method, ParameterList& list) {
    tVariant outcome = corvane::testhost::EmptyVariant();
    return other.get()->CallAsFunc(other.get()->FindMethod(method), &outcome,
                                   list.data(), list.count());
  };
  ParameterList setAddress;
  setAddress.Text(u"Address").Text(corvane::text::Utf8ToUtf16(address));
  ASSERT_TRUE(call(u"SetParameter", setAddress));
  // The other holds the connection for 2 s, waiting for a silent scale.
  ParameterList setTimeout;
  setTimeout.Text(u"Timeout").Int(2000);
  ASSERT_TRUE(call(u"SetParameter", setTimeout));
  std::atomic<bool> otherEnded{false};
  std::thread otherWeighing([&] {
    ParameterList weigh;
    weigh.Empty().Empty();
    call(u"GetWeight", weigh);
    otherEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SetText(u"Address", address);
  EXPECT_EQ(Weigh(), 0.0);
  const bool whileTheOtherWeighed = !otherEnded.load();
  EXPECT_EQ(LastError().first, 3);
  EXPECT_EQ(LastErrorText(),
            "Address " + address +
                ": the connection was closed before any byte arrived: the "
                "device server may be serving another client, or the port "
                "is not the scale's");
  otherWeighing.join();
  EXPECT_TRUE(whileTheOtherWeighed) << "the other weighing ended too soon";
  ParameterList timeout;
  timeout.Text(u"Timeout").Int(300);
  ASSERT_TRUE(Call(u"SetParameter", timeout));
  EXPECT_EQ(Weigh(), 0.0);
  EXPECT_EQ(LastErrorText(), "Address " + address +
                                 ": timed out after 300 ms; no bytes arrived");
}

// A host may unload the library and load it again: each load weighs over
// TCP. (This program uses no sockets itself, so the system's sockets
// library goes and comes back with the component, as in such a host.)
TEST(SimulatedTcpScaleReloaded, EachLoadOfTheLibraryWeighs) {
  const std::string address = ScaleAddress("stream");
  ASSERT_FALSE(address.empty());
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    std::string error;
    const auto library = corvane::testhost::Library::Load(
        corvane::testhost::ComponentLibraryPath(), &error);
    ASSERT_NE(library, nullptr) << error;
    corvane::testhost::MemoryManager memory;
    corvane::testhost::Connection connection;
    corvane::testhost::Component component(*library, memory, connection);
    const auto call = [&component](const char16_t* method,
                                   ParameterList& list) {
      tVariant outcome = corvane::testhost::EmptyVariant();
      return component->CallAsFunc(component->FindMethod(method), &outcome,
                                   list.data(), list.count());
    };
    ParameterList setAddress;
    setAddress.Text(u"Address").Text(corvane::text::Utf8ToUtf16(address));
    ASSERT_TRUE(call(u"SetParameter", setAddress));
    ParameterList weigh;
    weigh.Empty().Empty();
    EXPECT_TRUE(call(u"GetWeight", weigh));
    EXPECT_EQ(weigh[1].dblVal, 12.345);
  }
}

}  // namespace
}  // namespace corvane::tests
