// The built scale-sim on real pseudo-terminals: what a reader at given
// line settings receives from each dialect, polled exchanges (binary ones
// and wrong checksums included), the phases, a mismatched line, and a
// stream that keeps running across opens.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/hex_bytes.h"

namespace {

using corvane::tools::Hex;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One scale-sim, linked in as `Link()`, stopped when the object goes.
class Sim {
 public:
  explicit Sim(std::vector<std::string> arguments) {
    char folder[] = "/tmp/scale-sim-pty.XXXXXX";
    folder_ = ::mkdtemp(folder);
    link_ = folder_ + "/com1";
    arguments.emplace_back("--link");
    arguments.emplace_back(link_);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      std::vector<char*> argv{const_cast<char*>(CORVANE_SCALE_SIM)};
      for (std::string& argument : arguments) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      ::execv(CORVANE_SCALE_SIM, argv.data());
      ::_exit(127);
    }
    struct stat seen {};
    for (int i = 0; i < 400 && ::lstat(link_.c_str(), &seen) != 0; ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;
  ~Sim() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::rmdir(folder_.c_str());
  }
  const std::string& Link() const { return link_; }

 private:
  std::string folder_;
  std::string link_;
  pid_t pid_ = -1;
};

// The slave side opened as a serial port is: raw, at the given line.
class Reader {
 public:
  Reader(const std::string& path, speed_t speed) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    if (fd_ < 0 || ::tcgetattr(fd_, &settings) != 0) {
      ADD_FAILURE() << "cannot open " << path;
      return;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd_, TCSANOW, &settings);
    SetSpeed(speed);
  }

  void SetSpeed(speed_t speed) const {
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    // A pseudo-terminal refuses (EINVAL) a request that changes nothing.
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  void Write(const std::string& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes have come or `ms` have passed.
  std::string Read(std::size_t count, int ms) const {
    std::string bytes;
    const Clock::time_point end = Clock::now() + milliseconds(ms);
    while (bytes.size() < count && Clock::now() < end) {
      pollfd watch{fd_, POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (::poll(&watch, 1, static_cast<int>(left.count()) + 1) <= 0) {
        continue;
      }
      char buffer[512];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
      }
    }
    return bytes.substr(0, count);
  }

 private:
  int fd_ = -1;
};

std::string Repeat(const std::string& frame, std::size_t times) {
  std::string bytes;
  for (std::size_t i = 0; i < times; ++i) {
    bytes += frame;
  }
  return bytes;
}

TEST(ScaleSimOnAPty, EachDialectStreamsItsFrames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string frame;
  };
  const Case cases[] = {
      {{}, "ww0012.345kg\n"},
      {{"--weight", "-15.000", "--width", "9"}, "ww-0015.000kg\n"},
      {{"--protocol", "ST,GS", "--weight", "1.234"}, "ST,GS,+  1.234kg\r\n"},
      {{"--protocol", "Toledo", "--checksum"}, "\x02%0 012345000000\r-"},
      {{"--protocol", "XK3190 reversed", "--weight", "-1.00"}, "=00.1000-"},
      {{"--protocol", "XK3190", "--weight", "3.000"}, "=0003.000"},
      {{"--protocol", "Print", "--weight", "12.34", "--unit", "g"},
       "+     12.34 g\r\n"},
  };
  for (const Case& c : cases) {
    Sim sim(c.arguments);
    Reader reader(sim.Link(), B9600);
    const std::string expected = Repeat(c.frame, 3);
    EXPECT_EQ(reader.Read(expected.size(), 2000), expected) << c.frame;
  }
}

TEST(ScaleSimOnAPty, PolledDialectsAnswerTheirRequests) {
  Sim sics({"--protocol", "SICS", "--weight", "250.0", "--unit", "g",
            "--unsettled-frames", "1"});
  Reader balance(sics.Link(), B9600);
  EXPECT_EQ(balance.Read(1, 200), "");  // nothing until asked
  balance.Write("SI\r\n");
  EXPECT_EQ(balance.Read(18, 2000), "S D      125.0 g\r\n");
  balance.Write("SI\r\n");
  EXPECT_EQ(balance.Read(18, 2000), "S S      250.0 g\r\n");
  balance.Write("SX\r\n");
  EXPECT_EQ(balance.Read(4, 2000), "ES\r\n");

  Sim toledo({"--protocol", "Toledo 8217", "--weight", "1.50"});
  Reader scale(toledo.Link(), B9600);
  scale.Write("W");
  EXPECT_EQ(scale.Read(9, 2000),
            "\x02"
            "0001.50\r");
}

TEST(ScaleSimOnAPty, ChecksummedProtocolsAnswerOnlyTheirRequests) {
  struct Exchange {
    std::string request;
    std::string reply;  // "" for none
  };
  struct Case {
    std::vector<std::string> arguments;
    speed_t speed;
    std::vector<Exchange> exchanges;
  };
  const std::string massaKWeigh = Hex("F8 55 CE 01 00 23 23 00");
  const std::string massaKKilogram =
      Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4");
  const std::string casFrame = "\x01\x02S 12.345kg`\x03\x04";
  const std::string pos2Weigh = Hex("02 05 3A 30 30 33 30 3C");
  const std::string pos2Reply = Hex("02 0A 3A 00 15 00 39 30 00 00 00 00 2C");
  const Case cases[] = {
      {{"--protocol", "Massa-K", "--weight", "1.000", "--speed", "57600"},
       B57600,
       {{massaKWeigh, massaKKilogram},
        {Hex("F8 55 CE 01 00 23 23 01"), Hex("F8 55 CE 01 00 F0 F0 00")},
        {massaKWeigh, massaKKilogram}}},
      // A frame with XON (11) in it reaches a port that takes no bytes for
      // flow control whole.
      {{"--protocol", "Massa-K", "--unsettled"},
       B9600,
       {{massaKWeigh, Hex("F8 55 CE 09 00 24 1C 18 00 00 01 00 00 00 11 8B")}}},
      {{"--protocol", "Massa-K", "--weight", "1.000", "--bad-checksum", "1"},
       B9600,
       {{massaKWeigh, Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 77 1B")},
        {massaKWeigh, massaKKilogram},
        {massaKWeigh, massaKKilogram}}},
      {{"--protocol", "CAS"},
       B9600,
       {{"\x11", ""}, {"\x05", "\x06"}, {"\x11", casFrame}, {"\x11", ""}}},
      {{"--protocol", "CAS", "--bad-checksum", "1"},
       B9600,
       {{"\x05\x11", "\x06\x01\x02S 12.345kg\x9f\x03\x04"},
        {"\x05\x11", "\x06" + casFrame},
        {"\x05\x11", "\x06" + casFrame}}},
      {{"--protocol", "Shtrih POS2"},
       B9600,
       {{"\x05", "\x15"},
        {Hex("02 05 3A 30 30 33 30 C3"), "\x15"},
        {pos2Weigh, "\x06" + pos2Reply},
        {"\x06", ""},
        {"\x05", "\x15"}}},
      {{"--protocol", "Shtrih POS2", "--bad-checksum", "1"},
       B9600,
       {{pos2Weigh, Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 D3")},
        {"\x15", pos2Reply},
        {"\x06", ""},
        {pos2Weigh, "\x06" + pos2Reply}}},
  };
  for (const Case& c : cases) {
    Sim sim(c.arguments);
    Reader scale(sim.Link(), c.speed);
    for (const Exchange& exchange : c.exchanges) {
      scale.Write(exchange.request);
      if (exchange.reply.empty()) {
        EXPECT_EQ(scale.Read(1, 200), "") << c.arguments.back();
      } else {
        EXPECT_EQ(scale.Read(exchange.reply.size(), 2000), exchange.reply)
            << c.arguments.back();
      }
    }
    // Nothing more than the replies came.
    EXPECT_EQ(scale.Read(1, 100), "") << c.arguments.back();
  }
}

TEST(ScaleSimOnAPty, SettlesAfterItsUnsettledTime) {
  Sim sim(
      {"--protocol", "ST,GS", "--weight", "1.234", "--unsettled-ms", "150"});
  Reader reader(sim.Link(), B9600);
  constexpr std::size_t kFrame = 18;
  const std::string frames = reader.Read(kFrame * 20, 3000);  // 375 ms
  const std::string unsettled = "US,GS,+  0.617kg\r\n";
  const std::string settled = "ST,GS,+  1.234kg\r\n";
  ASSERT_EQ(frames.size(), kFrame * 20);
  EXPECT_EQ(frames.substr(0, kFrame), unsettled);
  EXPECT_EQ(frames.substr(kFrame * 19), settled);
  // Once settled, it stays settled.
  const std::size_t first = frames.find(settled);
  EXPECT_EQ(frames.find(unsettled, first), std::string::npos);
  EXPECT_EQ(first % kFrame, 0u);
}

TEST(ScaleSimOnAPty, OnlyTheRightSpeedReadsTheFrames) {
  const std::string frames = Repeat("ww0012.345kg\n", 4);
  Sim sim({"--speed", "4800"});
  {
    Reader right(sim.Link(), B4800);
    EXPECT_EQ(right.Read(frames.size(), 3000), frames);
  }
  for (const speed_t wrong : std::vector<speed_t>{B9600, B2400, B19200}) {
    Reader reader(sim.Link(), wrong);
    const std::string bytes = reader.Read(200, 400);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("ww0"), std::string::npos) << bytes;
  }
  // A reader that sets the right speed while open reads frames from then
  // on.
  Reader reader(sim.Link(), B9600);
  EXPECT_EQ(reader.Read(100, 200).find("ww0"), std::string::npos);
  reader.SetSpeed(B4800);
  const std::string later = reader.Read(100, 1000);
  EXPECT_NE(later.find("ww0012.345kg\nww0012.345kg\n"), std::string::npos)
      << later;
}

TEST(ScaleSimOnAPty, SevenEvenScaleReadAsEightNone) {
  // A pseudo-terminal keeps no data bits or parity, so the reader's
  // character format is stated; its speed is read off the device.
  Sim sim({"--format", "7E1", "--reader-format", "8N1", "--stop-after", "13"});
  Reader reader(sim.Link(), B9600);
  EXPECT_EQ(reader.Read(13, 2000),
            "ww00\xb1\xb2.3\xb4"
            "5\xeb\xe7\n");
}

TEST(ScaleSimOnAPty, PolledRequestAtTheWrongSpeedIsNotUnderstood) {
  Sim sim({"--protocol", "SICS", "--speed", "4800"});
  {
    Reader wrong(sim.Link(), B9600);
    wrong.Write("SI\r\n");
    EXPECT_EQ(wrong.Read(100, 500).find("S S"), std::string::npos);
  }
  // Whatever the garbled request left waits for a line end (and gets its
  // command error), unless the sim saw the close and started afresh.
  Reader right(sim.Link(), B4800);
  right.Write("\r\n");
  const std::string left = right.Read(4, 500);
  EXPECT_TRUE(left.empty() || left == "ES\r\n") << left;
  right.Write("SI\r\n");
  EXPECT_EQ(right.Read(19, 2000), "S S     12.345 kg\r\n");
}

TEST(ScaleSimOnAPty, KeepsStreamingAcrossOpens) {
  // A frame that takes a second: opened a third of a second in, a reader
  // gets the rest of the frame before the next one begins.
  const std::string frame = "ww0012.345kg" + std::string(947, 'x');
  {
    Sim sim({"--frame", frame, "--keep-streaming"});
    std::this_thread::sleep_for(milliseconds(300));
    Reader reader(sim.Link(), B9600);
    const std::string bytes = reader.Read(900, 1500);
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 20), std::string(20, 'x'));
    EXPECT_NE(bytes.find("x\nww0012.345kgxxx"), std::string::npos);
  }
  {
    // Without the option each open starts the stream again.
    Sim sim({"--frame", frame});
    std::this_thread::sleep_for(milliseconds(300));
    Reader reader(sim.Link(), B9600);
    EXPECT_EQ(reader.Read(13, 1500), "ww0012.345kg" + std::string(1, 'x'));
  }
  {
    // What was sent while nobody listened is lost.
    Sim sim({"--keep-streaming", "--stop-after", "26"});
    std::this_thread::sleep_for(milliseconds(200));
    Reader reader(sim.Link(), B9600);
    EXPECT_EQ(reader.Read(1, 300), "");
  }
}

// While the swap's file exists the line has the other scale on it, from
// the moment the file appears, also for a reader that has the port open
// all along; once the file is gone, the first scale again.
TEST(ScaleSimOnAPty, ASwappedScaleIsOnTheLineWhileItsFileExists) {
  char folder[] = "/tmp/scale-sim-swap.XXXXXX";
  const std::string swap = std::string(::mkdtemp(folder)) + "/swapped";
  Sim sim({"--frame", "ww0001.000kg", "--swapped-when", swap, "--then",
           "--frame", "ww0002.000kg", "--speed", "4800"});
  {
    Reader reader(sim.Link(), B9600);
    EXPECT_EQ(reader.Read(13, 1500), "ww0001.000kg\n");
    const int made = ::open(swap.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    reader.SetSpeed(B4800);
    EXPECT_NE(reader.Read(60, 3000).find("ww0002.000kg\n"), std::string::npos);
  }
  {
    Reader reader(sim.Link(), B4800);
    EXPECT_NE(reader.Read(60, 3000).find("ww0002.000kg\n"), std::string::npos);
  }
  ::unlink(swap.c_str());
  {
    Reader reader(sim.Link(), B9600);
    EXPECT_NE(reader.Read(60, 1500).find("ww0001.000kg\n"), std::string::npos);
  }
  ::rmdir(folder);
}

}  // namespace
