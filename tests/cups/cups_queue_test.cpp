// Printing to a real CUPS server, which cups_queue.sh starts before it runs these: CUPS_SERVER
// names the server, PARAMORO_TEST_QUEUE its raw queue (also the default one), and
// PARAMORO_TEST_JOBS the folder into which the queue's device files each job it prints.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "GameHarness.h"
#include "platform/printer/Ports.h"
#include "platform/printer/Printer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using platform::printer::QueuePort;
using platform::PrinterBits::Selected;
using test::GameRun;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class RealCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (queue_.empty() || jobs_.empty()) GTEST_FAIL() << "run by cups_queue.sh, which starts CUPS";
    before_ = ServerJobs();
  }

  // Every job the server knows of for the queue, completed ones too.
  int ServerJobs() {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
  }
  // What the printer got for the newest job, once the server has passed it on.
  Bytes NewestPrinted() {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    const fs::path file = fs::path(jobs_) / ("job-" + std::to_string(newest));
    for (int i = 0; i < 300 && !fs::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string queue_ = Env("PARAMORO_TEST_QUEUE");
  const std::string jobs_ = Env("PARAMORO_TEST_JOBS");
  int before_ = 0;
};

// The game's printout for the usual closing script, on the memory printer.
Bytes GameDump() {
  GameRun run;
  test::PlayToTheQuestion(run);
  run.sim.Type("y\r");
  run.Run();
  return run.printer.Bytes();
}

TEST_F(RealCups, AWholeGamePrintsTheDumpAsOneJob) {
  const Bytes expected = GameDump();
  ASSERT_EQ(expected.size(), 28804u);
  // Form-feed bytes inside the picture's own columns: each of these once started a new job.
  EXPECT_GT(std::count(expected.begin(), expected.end() - 1, '\f'), 0);
  {
    QueuePort port(queue_);
    GameRun run(port);
    test::PlayToTheQuestion(run);
    run.sim.Type("y\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(ServerJobs(), before_ + 1);
  EXPECT_EQ(NewestPrinted(), expected);
}

TEST_F(RealCups, TheDefaultQueueServesLpWithoutAName) {
  auto port = platform::printer::PrinterFor(platform::printer::ParseDestination("lp:"));
  EXPECT_EQ(port->Status() & Selected, Selected);
  for (std::uint8_t b : {'A', '\f', 'B'}) port->Write(b);
  EXPECT_EQ(ServerJobs(), before_ + 1);
  EXPECT_EQ(NewestPrinted(), (Bytes{'A', '\f'}));
  port.reset();  // what is left when the run ends goes as a last job
  EXPECT_EQ(ServerJobs(), before_ + 2);
  EXPECT_EQ(NewestPrinted(), Bytes{'B'});
}

TEST_F(RealCups, AQueueThatIsNotThereIsOneLineAndTheGameSaysThanks) {
  QueuePort port("paramoro_no_such_queue");
  GameRun run(port);
  test::PlayToTheQuestion(run);
  run.sim.Type("y\r");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.Run(), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("queue paramoro_no_such_queue on " + Env("CUPS_SERVER")), std::string::npos)
      << said;
  EXPECT_NE(said.find("does not exist"), std::string::npos) << said;
  const auto& last = run.sim.LastFrame()->Pixels;
  EXPECT_GT(std::count(last.begin(), last.end(), 11), 100) << "the thank-you screen";
  EXPECT_EQ(ServerJobs(), before_);
}

}  // namespace
