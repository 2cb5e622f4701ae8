// Where the first parallel port leads: the destination parser, each destination's port, and
// the virtual 9-pin printer's paper.
#include <arpa/inet.h>
#include <cairo.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MachineFixture.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "platform/escp/Escp.h"
#include "platform/printer/Ports.h"
#include "platform/printer/Printer.h"
#include "platform/sim/SimBackend.h"
#include "print/ScreenDump.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::printer;
using namespace platform::escp;
using platform::PrinterBits::Selected;
using Bytes = std::vector<std::uint8_t>;

// A whole dump is 3 bytes of line spacing, 80 strips of 360 bytes (two 4-byte commands, 350
// columns, CR and LF) and one form feed: 3 + 28800 + 1 = 28804.
constexpr std::size_t StreamSize = 28804;

// A directory of its own for each test. Tests declare it before their ports, so a port that still
// writes in its destructor finds the directory there, and the directory goes last.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "paramoro-printer-XXXXXX").string();
    // mkdtemp writes the chosen suffix over the X's in the buffer it is given, so the pattern has
    // to be a mutable string and not a literal.
    Path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(Path); }
  fs::path Path;
};

// A file that cannot be opened gives an empty result, the same as an empty file, so a test that
// cares about the difference checks fs::exists as well.
Bytes ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A dump made by the game's own code: of a page with a single white pixel at the bottom left, or
// of one white at every other pixel, whose pictures are large.
enum class Picture { OnePixel, Dense };
// Draws a page on a simulated machine whose printer is the given port, then prints it through the
// game's own dump. The tests use it as a temporary, so the machine is gone at the end of the
// statement while the port, which the caller owns, lives on.
class Dump {
 public:
  explicit Dump(platform::PrinterPort& port, Picture picture = Picture::OnePixel)
      : pc_(sim_, port) {
    test::EnterGraphicsMode();
    pc_.Gfx().PutPixel(0, 349, 15);
    if (picture == Picture::OnePixel) return;
    for (int y = 0; y < 350; ++y) {
      // The start alternates with the row, which makes a checkerboard: row 0 has 0, 2, 4 and row 1
      // has 1, 3, 5. Row 349 is odd and starts at 1, so the corner pixel set above comes on top of
      // the pattern.
      for (int x = y % 2; x < 640; x += 2) pc_.Gfx().PutPixel(x, y, 15);
    }
  }
  void Print() { print::PrintScreen(349); }

 private:
  // Declared before pc_, which is built on it: members are constructed in this order and destroyed
  // in the reverse.
  platform::sim::SimBackend sim_;
  platform::Machine pc_;
};

// Counts line ends, so text without a final newline counts one less. The ports' messages end in a
// newline, which makes a count of 1 mean one complete message.
int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The reference stream: the one-pixel page printed into memory. What a reader got from a port is
// compared with this, whole or by its first bytes.
Bytes DumpBytes() {
  platform::sim::MemoryPrinter memory;
  Dump(memory).Print();
  return memory.Bytes();
}

TEST(Destination, Parse) {
  TempDir dir;
  // Neither the directory nor the extension of this name marks a device. It has to exist before
  // parsing, since the file's type is what sets it apart from capture.prn, which becomes a raw
  // file.
  fs::path fifo = dir.Path / "printer.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The table keeps bare char pointers, so the string behind this one must outlive it.
  const std::string fifoPath = fifo.string();
  struct Case {
    const char* Value;
    DestinationKind Kind;
    std::string Target;
    // Compared for pictures alone; the other rows leave the default.
    ImageFormat Format = ImageFormat::Png;
  };
  // Unset and empty mean the same. Only the last extension decides, in any case of letters, and
  // the target keeps its spelling: x.Png is a PNG, out.pdf.txt is a raw file. A queue name with a
  // space, slash or hash is refused, while "lp:" alone is a queue without a name.
  const Case cases[] = {
      {nullptr, DestinationKind::FirstDevice, ""},
      {"", DestinationKind::FirstDevice, ""},
      {"lp:", DestinationKind::Queue, ""},
      {"lp:Office_Epson", DestinationKind::Queue, "Office_Epson"},
      {"lp:-o", DestinationKind::Queue, "-o"},  // no command line: just a name
      {"lp:a b;rm -rf x", DestinationKind::Invalid, ""},
      {"lp:../admin", DestinationKind::Invalid, ""},
      {"lp:q#1", DestinationKind::Invalid, ""},
      {"page.png", DestinationKind::Image, "page.png", ImageFormat::Png},
      {"/tmp/x.PDF", DestinationKind::Image, "/tmp/x.PDF", ImageFormat::Pdf},
      {"x.Png", DestinationKind::Image, "x.Png", ImageFormat::Png},
      {"/dev/usb/lp0", DestinationKind::Device, "/dev/usb/lp0"},
      {"/dev/lp7", DestinationKind::Device, "/dev/lp7"},
      {"/dev/null", DestinationKind::Device, "/dev/null"},
      {fifoPath.c_str(), DestinationKind::Device, fifoPath},
      {"capture.prn", DestinationKind::RawFile, "capture.prn"},
      {"out.pdf.txt", DestinationKind::RawFile, "out.pdf.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    Destination d = ParseDestination(c.Value);
    EXPECT_EQ(d.Kind, c.Kind);
    // An invalid value is judged by its error text; its target is not looked at.
    if (c.Kind == DestinationKind::Invalid) {
      EXPECT_NE(d.Error.find("not a print queue name"), std::string::npos) << d.Error;
      continue;
    }
    EXPECT_EQ(d.Target, c.Target);
    if (c.Kind == DestinationKind::Image) {
      EXPECT_EQ(d.Format, c.Format);
    }
  }
}

TEST(Destination, InvalidAndAbsentDevicesGetNoPrinterAndSayWhy) {
  struct Case {
    const char* Value;
    const char* Said;
  };
  for (const Case& c : {Case{"lp:a/b", "not a print queue name"},
                        Case{"/dev/usb/lp-not-there", "/dev/usb/lp-not-there: no such device"}}) {
    // Capturing starts before the port is made and ends after a query and a write, so the single
    // line is counted over all three, whichever of them prints it.
    testing::internal::CaptureStderr();
    auto port = PrinterFor(ParseDestination(c.Value));
    EXPECT_EQ(port->Status() & Selected, 0) << c.Value;
    port->Write('x');  // goes nowhere, harmlessly
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST(LinuxStatus, MapsToBiosBits) {
  using namespace platform::PrinterBits;
  struct Case {
    int Line;
    std::uint8_t Bios;
  };
  // Linux gives the acknowledge and error lines as they stand on the cable, where low means
  // active, so these two turn over on the way to the BIOS byte. A ready printer has both set and
  // reports neither; a register of 0 reports both. The other three bits keep their sense.
  const Case cases[] = {
      // Ready: not busy, not acknowledging, selected, no error.
      {LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP, NotBusy | Selected},
      // Busy, off line, out of paper, error line low.
      {LP_PACK | LP_POUTPA, OutOfPaper | IoError},
      // Acknowledge pulse while selected.
      {LP_PBUSY | LP_PSELECD | LP_PERRORP, NotBusy | Acknowledge | Selected},
      {0, Acknowledge | IoError},
      {0x07, Acknowledge | IoError},  // the register's low bits mean nothing
  };
  for (const Case& c : cases) EXPECT_EQ(BiosStatusFromLinux(c.Line), c.Bios) << std::hex << c.Line;
}

TEST(RawFilePort, WritesExactlyTheBytes) {
  TempDir dir;
  fs::path path = dir.Path / "capture.prn";
  // The old content is longer than the new stream, so a port that failed to truncate would leave a
  // tail behind and the last comparison would fail.
  std::ofstream(path) << "an older capture, longer than what follows";
  // Zero and 255 stand among the bytes to show that nothing is taken as a terminator or
  // translated. Two bytes follow the form feed to test what happens to an unfinished page.
  const Bytes stream = {27, '3', 24, 0, 255, '\f', 'x', 0};
  {
    RawFilePort port(path.string());
    EXPECT_EQ(port.Status() & Selected, Selected);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      EXPECT_EQ(port.Write(stream[i]) & Selected, Selected);
      if (stream[i] == '\f') {
        // A form feed must bring the page to the disk at once. Here it is byte 5, so the file
        // holds exactly the first 6 bytes while the port is still open.
        EXPECT_EQ(ReadAll(path), Bytes(stream.begin(), stream.begin() + i + 1));
      }
    }
  }
  // The last two bytes had no form feed after them; they have to be in the file once the port is
  // destroyed.
  EXPECT_EQ(ReadAll(path), stream);
}

TEST(RawFilePort, UnwritablePathIsNotSelected) {
  RawFilePort port("/nonexistent-dir/capture.prn");
  // The write comes before the query, so the test holds whether the path is tried on construction
  // or at the first byte.
  port.Write('a');
  EXPECT_EQ(port.Status() & Selected, 0);
}

// A FIFO in place of the printer, or of a picture or capture file. The reader's pipe is made as
// small as Linux makes one, a page, so that the port waits for the reader as for a printer's
// buffer: the writer finds room again only once the reader has taken the whole page.
class FifoPort : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0); }
  // Without O_NONBLOCK this open would wait for a writer. With it, a read from an empty FIFO also
  // returns at once: -1 while a writer has it open, 0 when none has.
  int OpenReader() { return open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  int OpenSmallReader() {
    int reader = OpenReader();
    // The kernel rounds the size up to its own page and returns what it set. Where pages are
    // larger than 4096 the answer differs, and the test stops at its check of the descriptor
    // instead of counting wrong bytes later.
    if (reader >= 0 && fcntl(reader, F_SETPIPE_SZ, PipePage) != PipePage) {
      close(reader);
      return -1;
    }
    return reader;
  }
  static constexpr int PipePage = 4096;
  // Gives up after 50 ms in which nothing was taken, and has no callback to end the wait sooner.
  inline static const DeviceOptions Fast{std::chrono::milliseconds(50), {}};

  // Must stand before fifo_, whose initialiser uses it.
  TempDir dir_;
  fs::path fifo_ = dir_.Path / "lp.fifo";
};

// Takes whatever is in the FIFO, until told to stop.
Bytes Drain(int reader, const std::atomic<bool>& stop) {
  Bytes got;
  std::uint8_t buffer[65536];
  for (;;) {
    // Both 0 (no writer) and -1 (nothing there yet) count as nothing for now, so the drain may
    // start before the port opens the FIFO and goes on when a writer closes it.
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) {
      got.insert(got.end(), buffer, buffer + n);
    } else if (stop) {
      // The flag is looked at only after a read that brought nothing, so a full pipe is emptied
      // before the loop ends.
      return got;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// Gets a port out of an open or a write that blocks on a FIFO, should one: after a while it
// opens the FIFO for reading and drains it, and the test fails on its having had to.
class Rescue {
 public:
  // The thread waits up to five seconds for Finish. If that comes in time it leaves without
  // touching the FIFO; if not, it becomes the missing reader, so a blocked test fails instead of
  // hanging.
  explicit Rescue(const fs::path& fifo)
      : thread_([this, fifo] {
          std::unique_lock lock(mutex_);
          if (done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) return;
          rescued_ = true;
          // Finish needs this mutex to set finished_. Held through the drain, it would keep Finish
          // from ever reaching stop_, and neither side could go on.
          lock.unlock();
          int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          Drain(reader, stop_);
          close(reader);
        }) {}
  // Covers a test that leaves early: destroying a std::thread that is still joinable ends the
  // program. After an explicit Finish the second call finds nothing to join.
  ~Rescue() { Finish(); }
  // True when the port had to be rescued.
  bool Finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    // Has to be set before the join, because a drain that has begun ends on this flag alone.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Read without the lock: after the join no other thread can write it.
    return rescued_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  bool rescued_ = false;
  // Declared last so that the mutex, the condition and the flags exist before the thread starts to
  // use them.
  std::thread thread_;
};

TEST_F(FifoPort, ReaderThatStopsReadingIsGivenUpSayingHowMuchReachedIt) {
  int reader = OpenSmallReader();
  ASSERT_GE(reader, 0);
  DevicePort port(fifo_.string(), Fast);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Status() & Selected, Selected);  // a FIFO has no status lines: it opened
  testing::internal::CaptureStderr();
  // The pipe takes 4096 of the 28804 bytes. The next one waits 50 ms in vain, and the rest are
  // dropped without waiting again; at 50 ms for each they would take some twenty minutes.
  Dump(port).Print();  // completes: one stall, then nothing more of the printout is sent
  // The form feed at the end of the dump does not clear the failure: this byte is still answered
  // with a time-out. The status query further down begins a new printout.
  EXPECT_EQ(port.Write('x') & platform::PrinterBits::TimeOut, platform::PrinterBits::TimeOut);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "paramoro: cannot print to " + fifo_.string() +
                      ": it took nothing for 50 ms; 4096 bytes of this printout reached it, the "
                      "rest is lost\n");

  // Room for the whole stream, so that a read of exactly one page shows that no more had been
  // sent.
  Bytes got(StreamSize);
  ssize_t n = read(reader, got.data(), got.size());
  ASSERT_EQ(n, PipePage);
  got.resize(PipePage);
  Bytes expected = DumpBytes();
  EXPECT_EQ(got, Bytes(expected.begin(), expected.begin() + PipePage));
  // An empty FIFO answers -1 only while a writer has it open, so this also shows that the port
  // kept its descriptor after giving up.
  EXPECT_EQ(read(reader, got.data(), got.size()), -1);  // and nothing after
  // The next printout is tried afresh.
  EXPECT_EQ(port.Status() & Selected, Selected);
  // There is room for this byte because the read above emptied the pipe.
  EXPECT_EQ(port.Write('y') & Selected, Selected);
  close(reader);
}

TEST_F(FifoPort, SlowPrinterGetsEveryByteInOrder) {
  // With the port's own bounds, a printer that takes the pipe's page in eight reads a little
  // apart, and once stops for longer than a byte was ever allowed to wait (2 s).
  int reader = OpenSmallReader();
  ASSERT_GE(reader, 0);
  // No options here: the port's default bounds are what is being tested.
  DevicePort port(fifo_.string());
  std::atomic<bool> done{false};
  Bytes got;
  std::thread printer([&] {
    std::uint8_t buffer[PipePage / 8];
    bool paused = false;
    // Goes on after done until the stream is complete, since the last bytes may still lie in the
    // pipe when Print returns.
    while (!done || got.size() < StreamSize) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
        // At 512 bytes a read the stream takes at least 57 reads, so these pauses alone come to
        // about 3.4 seconds. The port must therefore measure time without progress, not the length
        // of the printout.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        // The long stop comes once, after the first 4096 bytes, when the port still has most of
        // the stream to send and must wait for room.
        if (got.size() >= PipePage && !paused) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2500));
          paused = true;
        }
      } else if (done) {
        // The run is over and the pipe is empty: if bytes were lost the loop ends here, and the
        // comparison fails instead of the test hanging.
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  testing::internal::CaptureStderr();
  port.Status();
  Dump(port).Print();
  done = true;
  printer.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(got, DumpBytes());
  close(reader);
}

TEST_F(FifoPort, AStuckPrinterIsGivenUpAtOnceWhenTheRunEnds) {
  int reader = OpenSmallReader();
  ASSERT_GE(reader, 0);
  // The stall bound is far beyond the test's ten seconds and the callback says from the start that
  // the run is ending, so a quick return can only come from the callback.
  DeviceOptions patient{std::chrono::seconds(120), [] { return true; }};
  DevicePort port(fifo_.string(), patient);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  Dump(port).Print();  // the first byte that finds the pipe full gives up instead of waiting
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the run is ending: nothing to say
  close(reader);
}

TEST_F(FifoPort, ReaderThatReadsGetsTheWholeStream) {
  int reader = OpenReader();
  ASSERT_GE(reader, 0);
  DevicePort port(fifo_.string(), Fast);
  Bytes got;
  Bytes expected = DumpBytes();
  for (std::uint8_t b : expected) {
    EXPECT_EQ(port.Write(b) & Selected, Selected);
    std::uint8_t buffer[4096];
    // Empties the pipe after each byte, so the port never finds it full and every write must
    // succeed, even with the short bound.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
      got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, expected);
  close(reader);
}

TEST_F(FifoPort, NoReaderIsNotSelectedAndPrintsNothing) {
  DevicePort port(fifo_.string(), Fast);
  // Opening a FIFO for writing without blocking fails when nobody reads from it, so the port
  // starts closed and the constructor returns.
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Status() & Selected, 0);
  Dump(port).Print();
  // A reader that turns up later finds the port ready at the next query.
  int reader = OpenReader();
  ASSERT_GE(reader, 0);
  EXPECT_EQ(port.Status() & Selected, Selected);
  EXPECT_EQ(port.Write('z') & Selected, Selected);
  char c = 0;
  // The first byte to arrive is the one just written: the dump sent while nobody was reading was
  // dropped, not kept for later.
  EXPECT_EQ(read(reader, &c, 1), 1);
  EXPECT_EQ(c, 'z');
  close(reader);
}

TEST_F(FifoPort, ReaderGoingAwayMidStreamIsNotFatal) {
  int reader = OpenReader();
  ASSERT_GE(reader, 0);
  DevicePort port(fifo_.string(), Fast);
  // Starts the printout, so the count in the message below covers just the one byte that was
  // taken.
  port.Status();
  EXPECT_EQ(port.Write('a') & Selected, Selected);
  close(reader);
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.Write('b') & Selected, 0);  // EPIPE, not SIGPIPE
  // Refused like the one before, but without a second message: the captured text must be exactly
  // one line.
  EXPECT_EQ(port.Write('c') & Selected, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "paramoro: cannot print to " + fifo_.string() +
                ": nothing reads from it any more; 1 byte of this printout reached it, the rest "
                "is lost\n");
  EXPECT_EQ(port.Status() & Selected, 0);
}

TEST(DevicePort, ADeviceThatFailsWritesSaysSoOncePerPrintout) {
  // /dev/full opens like any device and fails every write with ENOSPC, so the failure shows at the
  // first byte and not at the open.
  DevicePort port("/dev/full");
  ASSERT_TRUE(port.IsOpen());
  for (int printout = 0; printout < 2; ++printout) {
    // In the second round this query has to clear the first round's failure, or the printer would
    // stay off line and the second message would be missing.
    EXPECT_EQ(port.Status() & Selected, Selected);
    testing::internal::CaptureStderr();
    Dump(port).Print();
    EXPECT_EQ(port.Write('x') & platform::PrinterBits::IoError, platform::PrinterBits::IoError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "paramoro: cannot print to /dev/full: No space left on device; 0 bytes of this "
              "printout reached it, the rest is lost\n");
  }
}

// A print server that is not there, or one that takes connections and never answers (the kernel
// completes connections to a listening socket that nobody accepts).
class QueueWithoutServer : public ::testing::Test {
 protected:
  void Serve(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port number stays 0, which lets the kernel choose a free one; getsockname then tells
    // which, so tests do not collide on a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    if (listening) {
      ASSERT_EQ(listen(fd_, 8), 0);
    } else {
      // With the socket closed nothing listens on the number just obtained, and a connection to it
      // is refused at once.
      close(fd_);
      fd_ = -1;
    }
    server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    cupsSetServer(server_.c_str());
  }
  void TearDown() override {
    // Null puts back the CUPS default server, so later tests do not talk to this one.
    cupsSetServer(nullptr);
    if (fd_ >= 0) close(fd_);
  }

  int fd_ = -1;
  std::string server_;
};

TEST_F(QueueWithoutServer, NoServerIsOneLineNamingQueueServerAndReason) {
  Serve(false);
  QueuePort port("Office_Epson");
  testing::internal::CaptureStderr();
  EXPECT_EQ(port.Status() & Selected, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(said), 1) << said;
  for (const std::string& part : {std::string("queue Office_Epson"), server_,
                                  std::string("Connection refused"), std::string("not selected")}) {
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
  }
}

TEST_F(QueueWithoutServer, SilentServerHoldsTheGameOnlyForTheBoundOrUntilTheRunEnds) {
  using namespace std::chrono;
  Serve(true);
  QueueOptions bounded;
  // A bound below one second is told in the message as 1 s, which the text check below relies on.
  bounded.CheckTimeout = milliseconds(300);
  QueuePort checked("Office_Epson", bounded);
  testing::internal::CaptureStderr();
  auto start = steady_clock::now();
  EXPECT_EQ(checked.Status() & Selected, 0);
  EXPECT_LT(steady_clock::now() - start, seconds(5));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no answer within 1 s"), std::string::npos) << said;

  // A job with a long bound is given up as soon as the run is told to end.
  std::atomic<bool> ending{false};
  QueueOptions patient;
  patient.JobTimeout = seconds(120);
  // Holds a reference to the flag, which is declared earlier and so outlives both the options and
  // the port.
  patient.Abandon = [&ending] { return ending.load(); };
  QueuePort sending("Office_Epson", patient);
  // Raises the flag from outside, 300 ms on, while the main thread is held in the write of the
  // form feed. The job's own bound of 120 s cannot explain a return within ten.
  std::thread signal([&ending] {
    std::this_thread::sleep_for(milliseconds(300));
    ending = true;
  });
  testing::internal::CaptureStderr();
  start = steady_clock::now();
  sending.Write('x');
  EXPECT_EQ(sending.Write('\f') & Selected, 0);  // the form feed sends the page
  EXPECT_LT(steady_clock::now() - start, seconds(10));
  signal.join();
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(said), 1) << said;
  EXPECT_NE(said.find("the game is ending"), std::string::npos) << said;
}

// ---- The virtual printer ----

Bytes Esc(std::initializer_list<int> bytes) {
  // Takes ints so that computed values such as the step of ESC J can stand in the braces; in a
  // list of bytes they would be a narrowing error.
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

Bytes Repeated(const Bytes& bytes, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EscpInterpreter, PaperMovementAndBitImage) {
  constexpr int Column = XUnitsPerInch / 60;
  const Bytes oneColumn = Esc({27, 'K', 1, 0, 0x80});
  // The distance is a signed 16-bit number, low byte first: F6 FF is 0xFFF6, which is -10.
  const Bytes back10 = Esc({27, '\\', 0xF6, 0xFF});  // -10/120 inch
  std::vector<Dot> acrossTheLine;
  for (int x = LeftMarginX; x < PaperWidth; x += Column) acrossTheLine.push_back({x, TopOfFormY});
  // ESC J down to one needle above the foot.
  Bytes toTheFoot;
  for (int y = TopOfFormY; y < PaperHeight - NeedlePitch;) {
    // ESC J has one byte for its distance, so the way down is cut into steps of at most 255, the
    // last one just long enough to land on the wanted row.
    const int step = std::min(255, PaperHeight - NeedlePitch - y);
    toTheFoot = toTheFoot + Esc({27, 'J', step});
    y += step;
  }
  struct Case {
    const char* Name;
    Bytes Stream;
    std::vector<Dot> Dots;
  };
  // Bit 7 is the top needle: 27 is 00011011 and fires needles 3, 4, 6 and 7; 12 is 00001100 and
  // fires 4 and 5. The edge cases step 10/120 inch back before their dot, which lands where
  // expected only if the head really stopped at the edge instead of counting on beyond it. 0x58,
  // 0x02 announces 600 columns.
  const Case cases[] = {
      {"single density columns, top and bottom needles",
       Esc({27, 'K', 2, 0, 0x80, 0x01}),
       {{LeftMarginX, TopOfFormY}, {LeftMarginX + Column, TopOfFormY + 7 * NeedlePitch}}},
      {"ESC backslash moves right in 1/120 inch",
       Esc({27, '\\', 10, 0, 27, 'K', 1, 0, 0x80}),
       {{LeftMarginX + 10 * XUnitsPerInch / 120, TopOfFormY}}},
      {"default line spacing is 1/6 inch",
       Esc({'\n', 27, 'K', 1, 0, 0x80}),
       {{LeftMarginX, TopOfFormY + YUnitsPerInch / 6}}},
      {"ESC 3 n spaces lines n/216 inch; CR returns the head",
       Esc({27, '3', 24, 27, 'K', 1, 0, 0x80, '\r', '\n', 27, 'K', 1, 0, 0x40}),
       {{LeftMarginX, TopOfFormY}, {LeftMarginX, TopOfFormY + 24 + NeedlePitch}}},
      {"without CR, LF keeps the column",
       Esc({27, 'K', 1, 0, 0x80, '\n', 27, 'K', 1, 0, 0x80}),
       {{LeftMarginX, TopOfFormY}, {LeftMarginX + Column, TopOfFormY + YUnitsPerInch / 6}}},
      {"image bytes that look like commands are columns",
       Esc({27, 'K', 2, 0, 27, 12}),
       {{LeftMarginX, TopOfFormY + 3 * NeedlePitch},
        {LeftMarginX, TopOfFormY + 4 * NeedlePitch},
        {LeftMarginX, TopOfFormY + 6 * NeedlePitch},
        {LeftMarginX, TopOfFormY + 7 * NeedlePitch},
        {LeftMarginX + Column, TopOfFormY + 4 * NeedlePitch},
        {LeftMarginX + Column, TopOfFormY + 5 * NeedlePitch}}},
      {"double density ESC L",
       Esc({27, 'L', 2, 0, 0x80, 0x80}),
       {{LeftMarginX, TopOfFormY}, {LeftMarginX + Column / 2, TopOfFormY}}},
      {"ESC backslash stops at the right edge, however often",
       Repeated(Esc({27, '\\', 0xFF, 0x7F}), 11000) + back10 + oneColumn,
       {{PaperWidth - 10 * XUnitsPerInch / 120, TopOfFormY}}},
      {"ESC $ stops at the right edge",
       Esc({27, '$', 0xFF, 0xFF}) + back10 + oneColumn,
       {{PaperWidth - 10 * XUnitsPerInch / 120, TopOfFormY}}},
      {"characters stop at the right edge",
       Bytes(100, 'x') + back10 + oneColumn,
       {{PaperWidth - 10 * XUnitsPerInch / 120, TopOfFormY}}},
      {"columns past the right edge leave no dots", Esc({27, 'K', 0x58, 0x02}) + Bytes(600, 0x80),
       acrossTheLine},
      {"needles below the foot leave no dots",
       toTheFoot + Esc({27, 'K', 1, 0, 0xFF}),
       {{LeftMarginX, PaperHeight - NeedlePitch}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EscpInterpreter paper;
    paper.Feed(c.Stream);
    paper.Finish();
    ASSERT_EQ(paper.Pages().size(), 1u);
    // The pages hold their dots in sorted order, so the hand-written ones are sorted before the
    // comparison.
    std::vector<Dot> expected = c.Dots;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paper.Pages()[0].Dots, expected);
  }
}

TEST(EscpInterpreter, FormFeedEndsTheSheet) {
  EscpInterpreter paper;
  paper.Feed(Esc({27, 'K', 1, 0, 0x80, '\f', '\n', 27, 'K', 1, 0, 0x01}));
  // The first sheet is complete at the form feed, before Finish is called.
  ASSERT_EQ(paper.Pages().size(), 1u);
  EXPECT_EQ(paper.Pages()[0].Dots, (std::vector<Dot>{{LeftMarginX, TopOfFormY}}));
  EXPECT_TRUE(paper.SheetInUse());
  paper.Finish();
  ASSERT_EQ(paper.Pages().size(), 2u);
  // The dot is back at the left margin although no CR was sent: the form feed returns the head,
  // which a line feed does not.
  EXPECT_EQ(paper.Pages()[1].Dots,
            (std::vector<Dot>{{LeftMarginX, TopOfFormY + YUnitsPerInch / 6 + 7 * NeedlePitch}}));
  paper.Finish();  // nothing more on the paper: no blank sheet
  EXPECT_EQ(paper.Pages().size(), 2u);
}

TEST(EscpInterpreter, RunningOffTheFootStartsTheNextSheet) {
  EscpInterpreter paper;
  // No dot is printed and Finish is not called: paper movement alone ends the sheet, and an empty
  // sheet counts as a page.
  for (int i = 0; i < 66; ++i) paper.Feed('\n');  // 66 lines of 1/6 inch: 11 inches
  EXPECT_EQ(paper.Pages().size(), 1u);
}

// Each sheet goes out while the byte that ejects it is fed, so that no more than one is held; the
// one in the printer goes out at Finish, and only once.
TEST(Paper, HandsOnEachSheetAsItIsEjected) {
  // No byte has this index, so it marks a sheet that came out at Finish.
  constexpr long AtFinish = -1;
  using Sheet = std::pair<long, std::vector<Dot>>;  // the byte it went out at, its dots
  const Bytes dot = Esc({27, 'K', 1, 0, 0x80});
  // The line feeds that fit between the top of form and the foot. The last of them, index
  // ToTheFoot - 1, ejects the sheet, and Finish then finds nothing on the new one.
  constexpr long ToTheFoot = (PaperHeight - TopOfFormY) / (YUnitsPerInch / 6);
  const struct {
    const char* what;
    Bytes stream;
    std::vector<Sheet> sheets;
  } cases[] = {
      {"nothing fed", {}, {}},
      {"a dot left in the printer", dot, {{AtFinish, {{LeftMarginX, TopOfFormY}}}}},
      {"a form feed, then a dot a line lower",
       dot + Esc({'\f', '\n'}) + dot,
       {{5, {{LeftMarginX, TopOfFormY}}},
        {AtFinish, {{LeftMarginX, TopOfFormY + YUnitsPerInch / 6}}}}},
      {"line feeds down to the foot", Bytes(ToTheFoot, '\n'), {{ToTheFoot - 1, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Sheet> out;
    long at = 0;
    // The callback notes the index of the byte being fed when the sheet comes out. A dot takes
    // bytes 0 to 4, so the form feed after it is byte 5, as the table expects.
    Paper paper([&](const PrintedPage& sheet) { out.push_back({at, sheet.Dots}); });
    for (std::size_t i = 0; i < c.stream.size(); ++i) {
      at = static_cast<long>(i);
      paper.Feed(c.stream[i]);
    }
    at = AtFinish;
    paper.Finish();
    paper.Finish();
    EXPECT_EQ(out, c.sheets);
  }
}

std::pair<int, int> PngSize(const fs::path& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  std::pair<int, int> size{-1, -1};
  // When a file cannot be read cairo returns a surface in an error state, not null, so the status
  // is checked; the size then stays -1 by -1. Such a surface is destroyed like any other.
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    size = {cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
  }
  cairo_surface_destroy(image);
  return size;
}

// Red channel of the PNG at a point on the paper, in inches.
int PngInkAt(const fs::path& path, double xInches, double yInches) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  int x = static_cast<int>(xInches * PngDotsPerInch),
      y = static_cast<int>(yInches * PngDotsPerInch);
  std::uint32_t pixel;
  // Rows are stride bytes apart and a pixel takes four bytes. Copying it into an integer gives
  // cairo's native-endian value, in which red is bits 16 to 23 on any machine.
  std::memcpy(&pixel, data + y * stride + x * 4, 4);
  cairo_surface_destroy(image);
  return static_cast<int>((pixel >> 16) & 0xFF);
}

TEST(ImagePort, PngIsLetterSizeWithTheDots) {
  TempDir dir;
  fs::path png = dir.Path / "dump.png";
  ImagePort port(png.string(), ImageFormat::Png);
  EXPECT_EQ(port.Status() & Selected, Selected);
  Dump(port).Print();
  ASSERT_TRUE(fs::exists(png));  // written at the form feed
  EXPECT_EQ(PngSize(png), std::make_pair(PngWidth, PngHeight));
  // Repeats the size as plain numbers, so that a change to the constants does not pass unseen: 8.5
  // by 11 inches at 300 dots.
  EXPECT_EQ(PngSize(png), std::make_pair(2550, 3300));
  // The bottom-left pixel is the first dot of the first strip; a needle's width away is paper.
  double x = (LeftMarginX + 187 * XUnitsPerInch / 120) / double(XUnitsPerInch);
  double y = TopOfFormY / double(YUnitsPerInch);
  EXPECT_LT(PngInkAt(png, x, y), 64);
  // 0.05 inch is 15 pixels at this resolution, well clear of a single dot, so bare paper must show
  // below it and, in the next line, beside it.
  EXPECT_EQ(PngInkAt(png, x, y + 0.05), 255);
  EXPECT_EQ(PngInkAt(png, x + 0.05, y), 255);
}

TEST(ImagePort, PdfIsWrittenAtDestructionWithoutAFormFeed) {
  TempDir dir;
  fs::path pdf = dir.Path / "dump.PDF";
  {
    auto port = PrinterFor(ParseDestination(pdf.c_str()));
    for (std::uint8_t b : Esc({27, 'K', 1, 0, 0xFF})) port->Write(b);
    // Nothing is written while the sheet is still in the printer; the port's destructor at the end
    // of this block has to finish it.
    EXPECT_FALSE(fs::exists(pdf));
  }
  Bytes content = ReadAll(pdf);
  ASSERT_GT(content.size(), 4u);
  EXPECT_EQ(std::string(content.begin(), content.begin() + 5), "%PDF-");
}

// Pages of a PDF as cairo writes them: one "/Type /Page" object each, besides the page tree.
int PdfPages(const fs::path& path) {
  const Bytes content = ReadAll(path);
  const std::string text(content.begin(), content.end());
  int pages = 0;
  for (std::size_t at = 0; (at = text.find("/Type /Page", at)) != std::string::npos; ++at) {
    // The text searched for also begins "/Type /Pages", the page tree, so twelve characters are
    // compared to leave that out.
    if (text.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

TEST(ImagePort, StopsAtTheSheetLimitSayingSoOnce) {
  for (ImageFormat format : {ImageFormat::Png, ImageFormat::Pdf}) {
    TempDir dir;
    const fs::path path = dir.Path / (format == ImageFormat::Png ? "p.png" : "p.pdf");
    testing::internal::CaptureStderr();
    {
      ImagePort port(path.string(), format);
      for (std::size_t i = 0; i < MaxSheets + 5; ++i) {
        // Sheets past the limit are dropped but still answered as selected: the game sees a
        // working printer, and only the one message tells of the limit.
        EXPECT_EQ(port.Write('\f') & Selected, Selected);
      }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find("stops after " + std::to_string(MaxSheets) + " sheets"), std::string::npos)
        << said;
    if (format == ImageFormat::Png) {
      // PNG puts each sheet in a file of its own, so the limit shows in which files exist; a PDF
      // is one file, and its pages are counted.
      EXPECT_TRUE(fs::exists(PngPagePath(path.string(), MaxSheets)));
      EXPECT_FALSE(fs::exists(PngPagePath(path.string(), MaxSheets + 1)));
    } else {
      EXPECT_EQ(PdfPages(path), static_cast<int>(MaxSheets));
    }
  }
}

TEST(PageRender, SecondPngSheetGetsItsOwnFile) {
  EXPECT_EQ(PngPagePath("out.png", 1), "out.png");
  // The number goes before the file's extension; the dot in the directory name must not be taken
  // for one.
  EXPECT_EQ(PngPagePath("dir.v2/out.png", 3), "dir.v2/out-3.png");
  TempDir dir;
  std::vector<PrintedPage> pages(2);
  // The result is an optional error, so false means that the pages were written. Blank pages get
  // their files too.
  ASSERT_FALSE(WritePages(pages, ImageFormat::Png, (dir.Path / "p.png").string()));
  EXPECT_TRUE(fs::exists(dir.Path / "p.png"));
  EXPECT_TRUE(fs::exists(dir.Path / "p-2.png"));
}

TEST(PageRender, AFileThatCannotBeWrittenSaysWhichAndWhy) {
  const std::vector<PrintedPage> pages(1);
  struct Case {
    const char* Path;
    const char* Reason;
  };
  for (ImageFormat format : {ImageFormat::Pdf, ImageFormat::Png}) {
    // The two paths fail at different points: the first cannot be opened, while /dev/full opens
    // and fails when data reaches it. Both must come back as an error with the system's reason.
    for (const Case& c : {Case{"/nonexistent-dir/p.pdf", "No such file or directory"},
                          Case{"/dev/full", "No space left on device"}}) {
      auto error = WritePages(pages, format, c.Path);
      ASSERT_TRUE(error.has_value()) << c.Path;
      EXPECT_EQ(*error, std::string("cannot write ") + c.Path + ": " + c.Reason);
    }
  }
}

// ---- Picture and capture files that are not plain files, or cannot be completed ----

std::unique_ptr<platform::PrinterPort> FilePort(const fs::path& path, WaitLimits limits) {
  // Chooses by extension: a picture name gets a picture port, any other a capture port. It differs
  // from going through PrinterFor in that the test sets the wait limits itself.
  if (auto format = ImageFormatFor(path.string())) {
    return std::make_unique<ImagePort>(path.string(), *format, std::move(limits));
  }
  return std::make_unique<RawFilePort>(path.string(), std::move(limits));
}

TEST_F(FifoPort, PictureAndCaptureFilesNeverWaitInOpenNorPastTheirBound) {
  enum class Reader { None, NeverReads };
  struct Case {
    const char* Name;
    Reader Far;
    WaitLimits Limits;
    const char* Said;  // after the path
  };
  const WaitLimits stall{std::chrono::milliseconds(50), {}};
  const WaitLimits ending{std::chrono::seconds(120), [] { return true; }};
  const Case cases[] = {
      {"p.png", Reader::None, stall, ": nothing reads from it"},
      {"p.pdf", Reader::None, stall, ": nothing reads from it"},
      {"capture.prn", Reader::None, stall, ": nothing reads from it"},
      {"p.png", Reader::NeverReads, stall, ": it took nothing for 50 ms"},
      {"p.pdf", Reader::NeverReads, stall, ": it took nothing for 50 ms"},
      {"capture.prn", Reader::NeverReads, stall, ": it took nothing for 50 ms"},
      {"p.pdf", Reader::NeverReads, ending, ": the game is ending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Far == Reader::None ? ", no reader" : ", stuck"));
    const fs::path path = dir_.Path / c.Name;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = c.Far == Reader::None ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) {
      ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, PipePage), PipePage);
    }
    const std::string lead = ImageFormatFor(c.Name)
                                 ? "paramoro: the printed page is lost: cannot write "
                                 : "paramoro: cannot print to ";
    testing::internal::CaptureStderr();
    {
      // Stands outside the port's block, so it watches the open, the dump and also the destructor,
      // where a picture may still be written.
      Rescue rescue(path);
      {
        auto port = FilePort(path, c.Limits);
        // The dense page makes the picture larger than the 4096 bytes of the pipe. A small one
        // would fit, and a reader that never reads would go unnoticed.
        Dump(*port, Picture::Dense).Print();
      }
      EXPECT_FALSE(rescue.Finish()) << "blocked on the FIFO";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), lead + path.string() + c.Said + "\n");
    // A failed printout must leave the FIFO in place, unlike a plain file, which the full-disk
    // test expects to be removed.
    EXPECT_TRUE(fs::is_fifo(path));
    if (reader >= 0) close(reader);
    // The names come up again in later cases, where mkfifo would fail on a leftover.
    fs::remove(path);
  }
}

TEST_F(FifoPort, APictureReadFromAFifoIsTheWholePicture) {
  const fs::path file = dir_.Path / "file.png";
  const fs::path fifo = dir_.Path / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // The same page printed to a plain file serves as the reference for what comes through the
    // FIFO.
    ImagePort port(file.string(), ImageFormat::Png);
    Dump(port, Picture::Dense).Print();
  }
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, PipePage), PipePage);  // each block goes in pieces
  std::atomic<bool> stop{false};
  Bytes got;
  std::thread printer([&] { got = Drain(reader, stop); });
  testing::internal::CaptureStderr();
  {
    ImagePort port(fifo.string(), ImageFormat::Png);
    Dump(port, Picture::Dense).Print();
  }
  // Set only after the port is destroyed, when it has nothing more to write; the drain then
  // empties the pipe and returns.
  stop = true;
  printer.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(got, ReadAll(file));
  close(reader);
}

// Writes past `bytes` fail, as on a full disk (with EFBIG rather than ENOSPC), while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, so it must
    // be set before the limit takes effect.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowers the soft limit alone. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write can meet the low limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  // A copy would restore the saved limit a second time, perhaps in the middle of another limit's
  // life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST(FullDisk, NoHalfWrittenPrintoutIsLeftAndTheReasonIsSaid) {
  // A short page that fits, then the dump that does not.
  const Bytes shortPage = Esc({27, 'K', 1, 0, 0x80, '\f'});
  struct Case {
    const char* Name;
    Bytes Before;      // written before the dump
    Bytes Kept;        // what the file holds afterwards; empty: no file
    const char* Said;  // after the path
  };
  const Case cases[] = {
      {"capture.prn", {}, {}, ": File too large; the file is removed"},
      {"capture.prn", shortPage, shortPage, ": File too large; only its finished pages are kept"},
      {"p.png", {}, {}, ": File too large"},
      {"p.pdf", {}, {}, ": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Before.empty() ? "" : " after a finished page"));
    TempDir dir;
    const fs::path path = dir.Path / c.Name;
    const std::string lead = ImageFormatFor(c.Name)
                                 ? "paramoro: the printed page is lost: cannot write "
                                 : "paramoro: cannot print to ";
    testing::internal::CaptureStderr();
    {
      // 16384 bytes hold the 6-byte short page but not the 28804 bytes of the dump. The limit
      // counts for the whole process, including the file that collects stderr, which stays far
      // below it.
      FileSizeLimit full(16 * 1024);
      auto port = FilePort(path, {});
      for (std::uint8_t b : c.Before) port->Write(b);
      Dump(*port, Picture::Dense).Print();
      // Destroys the port while the limit still holds, so that whatever it writes last fails as
      // well and its message is captured.
      port.reset();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), lead + path.string() + c.Said + "\n");
    if (c.Kept.empty()) {
      EXPECT_FALSE(fs::exists(path));
    } else {
      // After the failure the capture is cut back to its last form feed: the 6 bytes of the short
      // page remain and no part of the dump.
      EXPECT_EQ(ReadAll(path), c.Kept);
    }
  }
}

}  // namespace
