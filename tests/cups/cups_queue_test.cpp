// Printing to a real CUPS server and to misbehaving servers of the test's own, which
// cups_queue.sh starts before it runs these. CUPS_SERVER names the real server, PARAMORO_TEST_QUEUE
// its raw queue (also the default one), PARAMORO_TEST_JOBS the folder into which the queue's
// device files each job it prints; PARAMORO_TEST_HOSTILE names hostile_ipp.py's server and
// PARAMORO_TEST_HOSTILE_LOG what it saw; PARAMORO_TEST_RELAY a slow server in front of the real
// one and PARAMORO_TEST_RELAY_LOG what it passed on.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "GameHarness.h"
#include "platform/printer/Ports.h"
#include "platform/printer/Printer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using platform::printer::QueueOptions;
using platform::printer::QueuePort;
using platform::PrinterBits::Selected;
using Clock = std::chrono::steady_clock;
using test::GameRun;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many lines of a server's log are exactly `line`.
int LinesOf(const fs::path& log, const std::string& line) {
  std::istringstream in(ReadAll(log));
  int count = 0;
  for (std::string each; std::getline(in, each);) count += each == line;
  return count;
}

// Waits until the log holds a line starting with `start`.
bool WaitForLine(const fs::path& log, const std::string& start) {
  for (int i = 0; i < 300; ++i) {
    std::istringstream in(ReadAll(log));
    for (std::string each; std::getline(in, each);) {
      if (each.starts_with(start)) return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Ends the test program when what it guards takes far past any bound: a hang is a failure too,
// and should not wait for CTest's own time-out.
class HangGuard {
 public:
  explicit HangGuard(std::string what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
  ~HangGuard() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, 60s, [this] { return done_; })) {
      std::fprintf(stderr, "FAIL: %s is still waiting after 60 s\n", what_.c_str());
      std::abort();
    }
  }
  std::string what_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A stderr line as a terminal may safely take it: one line, no control characters, not long.
void ExpectOneSafeLine(const std::string& said) {
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.back(), '\n') << said;
  EXPECT_LE(said.size(), 400u) << said;
  for (std::size_t i = 0; i + 1 < said.size(); ++i) {
    const auto byte = static_cast<unsigned char>(said[i]);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F)
        << "byte " << int(byte) << " at " << i << ": " << said;
  }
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
  // The state of one of the queue's jobs, as the server has it.
  std::optional<ipp_jstate_t> JobState(int id) {
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::optional<ipp_jstate_t> state;
    for (int i = 0; i < count; ++i) {
      if (jobs[i].id == id) state = jobs[i].state;
    }
    cupsFreeJobs(count, jobs);
    return state;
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
  // Stops or starts the queue's taking of jobs, with the reason a stopped queue gives.
  void Accept(bool accepting, const char* reason = nullptr) {
    ipp_t* request = ippNewRequest(accepting ? IPP_OP_CUPS_ACCEPT_JOBS : IPP_OP_CUPS_REJECT_JOBS);
    const std::string uri = "ipp://localhost/printers/" + queue_;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    if (reason != nullptr) {
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr,
                   reason);
    }
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    ASSERT_LE(static_cast<int>(cupsLastError()), 0xFF) << cupsLastErrorString();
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

TEST_F(RealCups, AQueueThatRejectsJobsIsReportedWithTheServersReason) {
  Accept(false, "Paper jam\x1b[2J\nat the back");
  QueuePort port(queue_);
  testing::internal::CaptureStderr();
  const std::uint8_t status = port.Status();
  const std::string said = testing::internal::GetCapturedStderr();
  Accept(true);
  EXPECT_EQ(status & Selected, 0);
  EXPECT_EQ(said, "paramoro: cannot print to queue " + queue_ + " on " + Env("CUPS_SERVER") +
                      ": the queue is not accepting jobs: Paper jam\\x1B[2J\\x0Aat the back; the "
                      "printer is not selected\n");
  EXPECT_EQ(port.Status() & Selected, Selected) << "accepting again";
}

// Through a server that holds each page for a while (as one stopped and resumed would): the job
// is given up while its page is held, and must not print when the page reaches the server after
// all, or a reprint would print twice.
TEST_F(RealCups, AJobGivenUpOnItsWayIsCancelledAndNeverPrints) {
  const std::string relay = Env("PARAMORO_TEST_RELAY");
  const fs::path log = Env("PARAMORO_TEST_RELAY_LOG");
  ASSERT_FALSE(relay.empty());
  QueueOptions options;
  options.JobTimeout = 1500ms;
  options.CancelTimeout = 10s;
  cupsSetServer(relay.c_str());
  std::string said;
  {
    QueuePort port(queue_, options);
    testing::internal::CaptureStderr();
    port.Write('A');
    EXPECT_EQ(port.Write('\f') & Selected, 0);
    said = testing::internal::GetCapturedStderr();
  }
  cupsSetServer(nullptr);
  const std::string start = "paramoro: print job to queue " + queue_ + " on " + relay +
                            " failed: no answer within 2 s; the page is lost (job ";
  ASSERT_TRUE(said.starts_with(start)) << said;
  const int id = std::atoi(said.c_str() + start.size());
  EXPECT_EQ(said, start + std::to_string(id) + " is cancelled)\n");
  ASSERT_TRUE(WaitForLine(log, "answered document")) << "the held page reached the server";
  EXPECT_EQ(JobState(id), IPP_JSTATE_CANCELED);
  EXPECT_FALSE(fs::exists(fs::path(jobs_) / ("job-" + std::to_string(id)))) << "printed";
}

// ---- Misbehaving servers: the queue's name says how (tests/cups/hostile_ipp.py's CASES).

class HostileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.empty() || log_.empty()) GTEST_FAIL() << "run by cups_queue.sh, which starts it";
    cupsSetServer(server_.c_str());
    options_.CheckTimeout = 2s;
    options_.JobTimeout = 2s;
    options_.CancelTimeout = 1s;
  }
  void TearDown() override {
    cupsSetServer(nullptr);
    cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
  }

  struct Said {
    bool Selected = false;
    std::string Line;
    Clock::duration Took{};
    long GrewKilobytes = 0;  // of the process's peak
  };
  Said Check(const std::string& queue) {
    const HangGuard guard("the check of " + queue);
    const long peak = PeakKilobytes();
    QueuePort port(queue, options_);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    Said said;
    said.Selected = (port.Status() & Selected) != 0;
    said.Took = Clock::now() - start;
    said.Line = testing::internal::GetCapturedStderr();
    said.GrewKilobytes = PeakKilobytes() - peak;
    return said;
  }
  std::string CheckLine(const std::string& queue, const std::string& problem) const {
    return "paramoro: cannot print to queue " + queue + " on " + server_ + ": " + problem +
           "; the printer is not selected\n";
  }

  const std::string server_ = Env("PARAMORO_TEST_HOSTILE");
  const fs::path log_ = Env("PARAMORO_TEST_HOSTILE_LOG");
  QueueOptions options_;
};

// What the server's terminal commands and line breaks become on the line.
const std::string Nasty =
    "\\x1B]0;owned\\x07\\x1B[2J\\x1B[H\\x0D\\x0Aline two\\x09and a bell\\x07 \\x7F\\x9B6n";

TEST_F(HostileServer, EachAnswerIsBoundedAndSaidInOneSafeLine) {
  struct Case {
    const char* queue;
    std::string problem;  // empty: the queue is selected, and nothing is said
  };
  const Case cases[] = {
      {"ready", ""},
      {"kept-open", ""},  // answered with a length, then the connection held open
      {"no-length", ""},  // answered without a length, the connection held open
      {"chunked", ""},
      {"slow", ""},  // answered after a second
      {"silent", "no answer within 2 s"},
      {"trickle", "no answer within 2 s"},
      {"endless-headers", "the server's answer is too long"},
      {"endless-answer", "the server's answer is too long"},
      {"endless-error", "the server answered 500 Internal Server Error"},
      {"chunked-negative", "the server's answer is cut short"},
      {"chunked-minus-four", "the server's answer is cut short"},
      {"chunked-overflow", "the server's answer is not IPP"},
      {"long-line", "the server's answer is not HTTP"},
      {"status-2000", "0x2000"},
      {"control-text", "Printer on fire " + Nasty},
      {"long-message", "Long " + Nasty + "Long \\x1B]0;owned\\x07\\x1B[2J\\x1B[H\\x0D..."},
      {"rejecting", "the queue is not accepting jobs: Out of paper; " + Nasty},
      {"login", "the server asks for a login, which the game cannot give"},
      {"upgrade", "the server insists on an encrypted connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    const Said said = Check(c.queue);
    EXPECT_EQ(said.Selected, c.problem.empty());
    if (c.problem.empty()) {
      EXPECT_EQ(said.Line, "");
      EXPECT_LT(said.Took, options_.CheckTimeout) << "an answer need not wait for the bound";
    } else {
      EXPECT_EQ(said.Line, CheckLine(c.queue, c.problem));
      ExpectOneSafeLine(said.Line);
      EXPECT_LT(said.Took, options_.CheckTimeout + 1s);
    }
    EXPECT_LT(said.GrewKilobytes, 64 * 1024);
  }
}

TEST_F(HostileServer, TheRunEndingCutsAnyWaitShort) {
  options_.CheckTimeout = 60s;
  for (const char* queue : {"silent", "trickle", "slow"}) {
    SCOPED_TRACE(queue);
    std::atomic<bool> ending{false};
    options_.Abandon = [&ending] { return ending.load(); };
    std::thread signal([&ending] {
      std::this_thread::sleep_for(300ms);
      ending = true;
    });
    const Said said = Check(queue);
    signal.join();
    EXPECT_EQ(said.Line, CheckLine(queue, "given up, the game is ending"));
    EXPECT_LT(said.Took, 2s);
  }
}

TEST_F(HostileServer, AJobGivenUpIsCancelledOrSaidToMayStillPrint) {
  struct Case {
    const char* queue;
    std::string failure;  // empty: printed
    std::string event;    // a line the server's log must hold afterwards
  };
  const Case cases[] = {
      {"ready", "", "document ready 2"},
      {"no-create-job", "", "print no-create-job 2"},  // Print-Job instead
      {"job-silent", "no answer within 2 s; the page is lost", "create job-silent 7"},
      {"document-silent", "no answer within 2 s; the page is lost (job 7 is cancelled)",
       "cancel document-silent 7"},
      {"document-and-cancel-silent",
       "no answer within 2 s; the page may still print (job 7 could not be cancelled: no answer "
       "within 1 s)",
       "cancel document-and-cancel-silent 7"},
      {"refused", "Nope " + Nasty + "; the page is lost", "create refused 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    const int seen = LinesOf(log_, c.event);
    std::string said;
    {
      const HangGuard guard(std::string("the job to ") + c.queue);
      QueuePort port(c.queue, options_);
      testing::internal::CaptureStderr();
      port.Write('A');
      EXPECT_EQ((port.Write('\f') & Selected) != 0, c.failure.empty());
      said = testing::internal::GetCapturedStderr();
    }
    if (c.failure.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said, "paramoro: print job to queue " + std::string(c.queue) + " on " + server_ +
                          " failed: " + c.failure + "\n");
    }
    EXPECT_EQ(LinesOf(log_, c.event), seen + 1) << c.event;
  }
}

TEST_F(HostileServer, EncryptionTheConfigurationAsksForIsNeverSkipped) {
  struct Case {
    http_encryption_t encryption;
    const char* problem;
  };
  const Case cases[] = {
      // Upgraded on the connection: this server cannot, so nothing goes out.
      {HTTP_ENCRYPTION_REQUIRED,
       "no encrypted connection could be made, and the client configuration requires one"},
      // Encrypted from the start: this server takes the handshake for a request it waits out.
      {HTTP_ENCRYPTION_ALWAYS, "no answer within 2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    cupsSetEncryption(c.encryption);
    const int before = LinesOf(log_, "check in-the-clear");
    const Said said = Check("in-the-clear");
    EXPECT_EQ(said.Line, CheckLine("in-the-clear", c.problem));
    EXPECT_EQ(LinesOf(log_, "check in-the-clear"), before) << "a request went out unencrypted";
  }
}

}  // namespace
