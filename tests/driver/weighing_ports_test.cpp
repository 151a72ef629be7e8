// Weigh on real pseudo-terminals, for what only the driver shows (the
// evidence and the readings as they come) or what needs short read
// waits injected at the reader; the scale's own are used only where the
// weighing's timeout ends it. Each line scenario's weight, code and text
// through the component stand in
// tests/component/weighing_scenarios_test.cpp. Simulated scales that
// with-scales.sh links in as numbered ports (see CMakeLists.txt). Runs
// natively and, under Wine, on the Windows build.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/weighing.h"
#include "driver/weight_reader.h"
#include "platform/serial_port.h"
#include "tests/driver/scale_ports.h"

#if !defined(_WIN32)
#include "tests/driver/non_ports.h"
#endif

namespace corvane::driver {
namespace {

using tests::kNoScales;
using tests::ScalePort;

// A read gives up when no byte came for 50 ms.
constexpr std::uint32_t kQuickReadMs = 50;
// Long enough to see a line close 100 ms after its last byte.
constexpr std::uint32_t kUntilClosedMs = 500;
// No device is linked as this port on either build.
constexpr std::int32_t kPortWithoutDevice = 200;

WeighingOutcome WeighOn(std::int32_t port,
                        std::uint32_t readWaitMs = kQuickReadMs,
                        std::uint32_t timeoutMs = 0) {
  WeighingRequest request;
  request.port = port;
  request.readWaitMs = readWaitMs;
  request.timeoutMs = timeoutMs;
  return Weigh(request);
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(Weigh, AReadingRecordsNoFault) {
  const std::int32_t port = ScalePort("stream:ww0012.345kg");
  ASSERT_NE(port, 0) << kNoScales;
  std::vector<Reading> readings;
  std::string bytes;
  WeighingRequest request;
  request.port = port;
  request.tare = 2.0;
  request.observers.reading = [&](const Reading& r) { readings.push_back(r); };
  request.observers.bytes = [&](const unsigned char* piece, std::size_t n) {
    bytes.append(reinterpret_cast<const char*>(piece), n);
  };
  const WeighingOutcome outcome = Weigh(request);
  EXPECT_EQ(outcome.netWeight, 10.345);
  EXPECT_EQ(outcome.fault, WeighingFault::kNone);
  EXPECT_EQ(outcome.text, "");
  EXPECT_EQ(outcome.evidence.weightKg, 12.345);
  // It ends at the second frame's last byte: the one that confirms.
  ASSERT_EQ(readings.size(), 2U);
  for (const Reading& reading : readings) {
    EXPECT_EQ(reading.value, 12.345);
    EXPECT_EQ(reading.text, "0012.345");
  }
  EXPECT_EQ(bytes.size(), outcome.evidence.bytesReceived);
  // It ends with the read that brought the second frame's last byte: what
  // came after that byte in the same read is less than a frame.
  const std::size_t confirming = bytes.rfind("ww0012.345kg\n");
  ASSERT_NE(confirming, std::string::npos);
  EXPECT_LT(bytes.size() - confirming,
            2 * std::string("ww0012.345kg\n").size());
}

TEST(Weigh, NoSuchDeviceNamesThePathTried) {
  const WeighingOutcome outcome = WeighOn(kPortWithoutDevice);
  EXPECT_EQ(outcome.netWeight, 0.0);
  EXPECT_EQ(outcome.fault, WeighingFault::kNoDevice);
  EXPECT_TRUE(Contains(outcome.text, "Port 200"));
  EXPECT_TRUE(Contains(outcome.text, "no such device"));
  const std::string path = platform::SerialPortPath(kPortWithoutDevice);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(Contains(outcome.text, path)) << outcome.text;
  EXPECT_EQ(outcome.evidence.attempts, 0);
}

// The weighing tells where the scale is once the line has opened, or failed
// to, and before any byte comes: the device its open opened or tried, the
// one the evidence and the texts name.
TEST(Weigh, TellsTheDeviceOpenedOnceBeforeAnyByte) {
  const std::int32_t streaming = ScalePort("stream:ww0012.345kg");
  ASSERT_NE(streaming, 0) << kNoScales;
  for (const std::int32_t port : {streaming, kPortWithoutDevice}) {
    SCOPED_TRACE("port " + std::to_string(port));
    std::vector<std::string> told;  // "opened PATH", then "bytes"
    WeighingRequest request;
    request.port = port;
    request.readWaitMs = kQuickReadMs;
    request.opened = [&](const WeighingEvidence& where) {
      told.push_back("opened " + where.devicePath);
    };
    request.observers.bytes = [&](const unsigned char* /*bytes*/,
                                  std::size_t /*count*/) {
      if (told.empty() || told.back() != "bytes") {
        told.emplace_back("bytes");
      }
    };
    const WeighingOutcome outcome = Weigh(request);
    ASSERT_FALSE(outcome.evidence.devicePath.empty());
    const std::vector<std::string> expected =
        port == streaming
            ? std::vector<std::string>{"opened " + outcome.evidence.devicePath,
                                       "bytes"}
            : std::vector<std::string>{"opened " + outcome.evidence.devicePath};
    EXPECT_EQ(told, expected);
  }
}

// Openers of a missing device at the same moment each find no device; none
// takes another's brief attempt for a port held elsewhere.
TEST(Weigh, ConcurrentWeighingsOfAMissingDeviceAllFindNoDevice) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::mutex lock;
  std::vector<std::string> texts;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        const WeighingOutcome outcome = WeighOn(kPortWithoutDevice);
        if (outcome.fault != WeighingFault::kNoDevice) {
          const std::lock_guard<std::mutex> guard(lock);
          texts.push_back(outcome.text);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  EXPECT_TRUE(texts.empty()) << texts.size() << " weighings said otherwise, "
                             << "first: " << texts.front();
}

// While another opener holds the port, a weighing is refused and says so;
// it reads again once the port is free.
TEST(Weigh, APortHeldElsewhereIsRefusedAndSaysSo) {
  const std::int32_t port = ScalePort("stream:ww0012.345kg");
  ASSERT_NE(port, 0) << kNoScales;
  platform::SerialPort holder;
  ASSERT_TRUE(holder.Open(port));
  const WeighingOutcome refused = WeighOn(port);
  EXPECT_EQ(refused.netWeight, 0.0);
  EXPECT_EQ(refused.fault, WeighingFault::kCannotOpen);
  EXPECT_TRUE(Contains(refused.text, "could not be opened")) << refused.text;
  EXPECT_TRUE(Contains(refused.text, "another program")) << refused.text;
  holder.Close();
  EXPECT_EQ(WeighOn(port).netWeight, 12.345);
}

TEST(Weigh, ASilentScale) {
  const std::int32_t port = ScalePort("silent");
  ASSERT_NE(port, 0) << kNoScales;
  const WeighingOutcome outcome = WeighOn(port);
  EXPECT_EQ(outcome.netWeight, 0.0);
  EXPECT_EQ(outcome.fault, WeighingFault::kSilent) << outcome.text;
  EXPECT_TRUE(Contains(outcome.text, "no bytes"));
  EXPECT_EQ(outcome.evidence.bytesReceived, 0U);
}

TEST(Weigh, BytesWithoutAFrameAreQuoted) {
  const std::int32_t port = ScalePort("garbage");
  ASSERT_NE(port, 0) << kNoScales;
  const WeighingOutcome outcome = WeighOn(port);
  EXPECT_EQ(outcome.netWeight, 0.0);
  EXPECT_EQ(outcome.fault, WeighingFault::kNoFrame) << outcome.text;
  EXPECT_GT(outcome.evidence.bytesReceived, 0U);
  EXPECT_EQ(outcome.evidence.firstBytes.size(), kQuotedBytes);
  EXPECT_TRUE(Contains(
      outcome.text, "\"" + PrintableBytes(outcome.evidence.firstBytes) + "\""))
      << outcome.text;
}

// Without a timeout, with the read waits injected. Wine does not fail a
// read on a pseudo-terminal that has gone away: there the line reads as a
// silent one, so the weighing reports what arrived before. That is Wine's
// limit, which the README's fault table notes; this holds what the Windows
// build then reports. (With a timeout, through the component, the scenario
// table holds it.)
TEST(Weigh, ADeviceThatVanishes) {
  const std::int32_t port = ScalePort("close:6");  // "ww0012", then gone
  ASSERT_NE(port, 0) << kNoScales;
#if defined(_WIN32)
  const WeighingFault fault = WeighingFault::kNoFrame;
  const char* const text = "6 bytes arrived";
#else
  const WeighingFault fault = WeighingFault::kVanished;
  const char* const text = "vanished";
#endif
  const WeighingOutcome outcome = WeighOn(port, kUntilClosedMs);
  EXPECT_EQ(outcome.netWeight, 0.0);
  EXPECT_EQ(outcome.fault, fault) << outcome.text;
  EXPECT_TRUE(Contains(outcome.text, text)) << outcome.text;
}

// With the scale's own time-outs a silent scale would take 390 s; the timeout
// ends the read in progress and starts no other.
TEST(Weigh, TheTimeoutEndsASilentWeighing) {
  const std::int32_t port = ScalePort("silent");
  ASSERT_NE(port, 0) << kNoScales;
  const auto start = std::chrono::steady_clock::now();
  const WeighingOutcome outcome = WeighOn(port, kReadWaitMs, 100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(outcome.netWeight, 0.0);
  EXPECT_EQ(outcome.fault, WeighingFault::kTimedOut) << outcome.text;
  EXPECT_TRUE(Contains(outcome.text, "timed out after 100 ms"));
}

#if !defined(_WIN32)
// What is not a terminal is no port, and gives 0 at once.
TEST(Weigh, WhatIsNoTerminalGivesNothingAtOnce) {
  const char* dir = std::getenv("CORVANE_PORTS_DIR");
  ASSERT_NE(dir, nullptr) << kNoScales;
  constexpr std::int32_t kPort = 30;
  const std::string entry = std::string(dir) + "/com30";
  for (const tests::NonPort what : tests::kNonPorts) {
    SCOPED_TRACE(tests::NonPortKind(what));
    ASSERT_TRUE(tests::MakeNonPort(entry, what));
    const WeighingOutcome outcome = WeighOn(kPort, kReadWaitMs);
    EXPECT_EQ(outcome.netWeight, 0.0);
    EXPECT_EQ(outcome.fault, WeighingFault::kNotSerialDevice);
    EXPECT_TRUE(Contains(outcome.text, tests::NonPortKind(what)))
        << outcome.text;
    EXPECT_EQ(outcome.evidence.attempts, 0);
    EXPECT_EQ(ReadWeight(0.0, kPort), 0.0);
  }
  tests::RemoveNonPort(entry);
}
#endif

}  // namespace
}  // namespace corvane::driver
