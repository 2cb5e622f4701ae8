// The run's end from outside and the long waits outside the backend's own: the signals that end
// it, a printer port that keeps the main flow (the picture on the screen first, the run ending as
// soon as the port returns) and a document that takes long to read.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "GameHarness.h"
#include "game/DocChecksum.h"
#include "platform/Exit.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "platform/sdl/Signals.h"
#include "platform/sim/GraphicsMode.h"
#include "platform/sim/SimBackend.h"

namespace {

using namespace std::chrono_literals;

TEST(SignalWatch, InterruptTerminateAndHangUpEachAskTheRunToEnd) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::mutex mutex;
    std::condition_variable told;
    bool asked = false;
    {
      platform::sdl::SignalWatch watch([&] {
        std::lock_guard lock(mutex);
        asked = true;
        told.notify_all();
      });
      ASSERT_EQ(raise(signal), 0);
      std::unique_lock lock(mutex);
      EXPECT_TRUE(told.wait_for(lock, 5s, [&] { return asked; }));
    }
    // Once the watch has gone, the signal is the system's again.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

// The simulated PC, with a display that holds each picture back until it is told to show it, as
// the desktop's window does within a display refresh, and a run that can be told to end.
class HoldingBackend final : public platform::Backend {
 public:
  bool OpenDisplay() override { return sim_.OpenDisplay(); }
  void CloseDisplay() override { sim_.CloseDisplay(); }
  void Present(const std::uint8_t* pixels, const platform::Palette& palette) override {
    held_.assign(pixels, pixels + platform::ScreenWidth * platform::ScreenHeight);
    heldPalette_ = palette;
  }
  void PresentHeld() override {
    if (held_.empty()) return;
    sim_.Present(held_.data(), heldPalette_);
    held_.clear();
  }
  platform::Nanos Now() override { return sim_.Now(); }
  platform::Nanos StartTimeOfDay() override { return sim_.StartTimeOfDay(); }
  void Wait(std::optional<platform::Nanos> deadline) override { sim_.Wait(deadline); }
  std::optional<platform::InputEvent> TakeInput() override {
    if (ending_) return platform::InputEvent{platform::InputKind::Quit, 0, 0};
    return sim_.TakeInput();
  }
  bool EndRequested() const override { return ending_; }
  void SleepInTick(platform::Nanos until) override { sim_.SleepInTick(until); }
  void SetSpeaker(platform::Nanos at, std::uint16_t divisor,
                  std::optional<std::int64_t> tick) override {
    sim_.SetSpeaker(at, divisor, tick);
  }
  void StartTicks(platform::TickCall tick) override { sim_.StartTicks(std::move(tick)); }
  void StopTicks() override { sim_.StopTicks(); }

  bool Holding() const { return !held_.empty(); }
  const platform::sim::Presented* Shown() const { return sim_.LastFrame(); }
  void TellToEnd() { ending_ = true; }

 private:
  platform::sim::SimBackend sim_;
  std::vector<std::uint8_t> held_;
  platform::Palette heldPalette_{};
  std::atomic<bool> ending_{false};
};

// A printer that notes, at each call, whether the screen was up to date, and may be told to
// stand for a port whose wait the run's end cut short.
class WatchingPrinter final : public platform::PrinterPort {
 public:
  explicit WatchingPrinter(HoldingBackend& io) : io_(io) {}
  std::uint8_t Status() override { return Look(); }
  std::uint8_t Write(std::uint8_t) override { return Look(); }

  int Calls = 0;
  int CallsWithAPictureHeld = 0;
  int ShownPage = -1;       // the colour of the first pixel on the screen at the last call
  bool EndsTheRun = false;  // the run is told to end while this port waits

 private:
  std::uint8_t Look() {
    ++Calls;
    if (io_.Holding()) ++CallsWithAPictureHeld;
    if (const auto* shown = io_.Shown()) ShownPage = shown->Pixels[0];
    if (EndsTheRun) io_.TellToEnd();
    return platform::ReadyStatus;
  }
  HoldingBackend& io_;
};

struct PrintingMachine {
  PrintingMachine() : printer(io), pc(io, printer) {
    platform::sim::EnterGraphicsMode();
    // A dot on page 1: the page the printout shows differs from the page shown before it.
    pc.Gfx().SetActivePage(1);
    pc.Gfx().PutPixel(0, 0, 14);
    pc.Gfx().SetActivePage(0);
    pc.ShowChanges();
    io.PresentHeld();  // page 0 is on the screen
  }
  HoldingBackend io;
  WatchingPrinter printer;
  platform::Machine pc;
};

TEST(PrinterWait, ThePictureDrawnIsOnTheScreenBeforeThePortIsAsked) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "status");
    PrintingMachine m;
    platform::SetVisualPage(1);
    if (write) {
      m.pc.PrinterWrite(27);
    } else {
      m.pc.PrinterStatus();
    }
    EXPECT_EQ(m.printer.Calls, 1);
    EXPECT_EQ(m.printer.CallsWithAPictureHeld, 0);
    EXPECT_EQ(m.printer.ShownPage, 14) << "the screen still showed page 0";
  }
}

TEST(PrinterWait, ARunToldToEndWhileThePortWaitedEndsWhenItReturns) {
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "status");
    PrintingMachine m;
    m.printer.EndsTheRun = true;
    std::optional<int> code;
    try {
      if (write) {
        m.pc.PrinterWrite(27);
      } else {
        m.pc.PrinterStatus();
      }
    } catch (const platform::ProgramExit& exit) {
      code = exit.Code;
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(m.printer.Calls, 1);
  }
}

// A document must be read to its end for its sum; a run told to end stops the reading at once.
TEST(DocumentRead, GivesWayToARunToldToEnd) {
  test::TempDir dir;
  const test::ScopedCwd here(dir.Path());
  const test::ScopedDataFolders none({});
  std::ofstream("Paramoro.doc").close();
  // Left alone, a megabyte of nothing is summed through; told to end, 4 GB (sparse, seconds to
  // read) are not.
  for (bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "told to end" : "left alone");
    std::filesystem::resize_file("Paramoro.doc", ending ? std::uintmax_t{4} << 30 : 1 << 20);
    HoldingBackend io;
    platform::sim::MemoryPrinter printer;
    platform::Machine pc(io, printer);
    if (ending) io.TellToEnd();
    std::optional<int> code;
    std::uint16_t sum = 1;
    try {
      game::DocChecksum(sum);
    } catch (const platform::ProgramExit& exit) {
      code = exit.Code;
    }
    EXPECT_EQ(code, ending ? std::optional<int>(255) : std::nullopt);
    if (!ending) {
      EXPECT_EQ(sum, 0);
    }
  }
}

}  // namespace
