// A print queue through CUPS's lp command, started with posix_spawnp (no shell), fed through a
// pipe with a deadline so a stuck command cannot hold the game.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/printer/FdIo.h"
#include "platform/printer/Ports.h"

extern char** environ;

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& command) {
  auto executable = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
  };
  if (command.find('/') != std::string::npos) return executable(command);
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (executable((dir.empty() ? "." : dir) + "/" + command)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1000)) : 0;
}

// Writes all of data to the non-blocking fd before the deadline; false if it could not.
bool FeedAll(int fd, const std::vector<std::uint8_t>& data, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t written = WriteWithoutSigpipe(fd, data.data() + done, data.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    int wait = MillisLeft(deadline);
    if (wait == 0) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, wait);
  }
  return true;
}

// Waits for the child until the deadline, then ends it; returns its wait status, or -1.
int Reap(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (MillisLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    poll(nullptr, 0, 5);
  }
}

}  // namespace

QueuePort::QueuePort(std::string queue, QueueOptions options)
    : queue_(std::move(queue)), options_(std::move(options)) {
  status_ = OnPath(options_.Command) ? ReadyStatus : AbsentStatus;
}

QueuePort::~QueuePort() {
  if (!job_.empty()) Submit();
}

std::uint8_t QueuePort::Status() {
  status_ = OnPath(options_.Command) ? ReadyStatus : AbsentStatus;
  return status_;
}

std::uint8_t QueuePort::Write(std::uint8_t byte) {
  job_.push_back(byte);
  // The page is out: that is one job.
  if (byte == '\f') Submit();
  return status_;
}

std::vector<std::string> QueuePort::Arguments() const {
  std::vector<std::string> args{options_.Command};
  if (!queue_.empty()) args.insert(args.end(), {"-d", queue_});
  args.insert(args.end(), {"-o", "raw"});
  return args;
}

bool QueuePort::Submit() {
  std::vector<std::uint8_t> job = std::move(job_);
  job_.clear();
  const std::string& command = options_.Command;

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::cerr << "paramoro: cannot print to " << command << ": " << std::strerror(errno) << "\n";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  // lp's "request id is ..." would land on the game's terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> args = Arguments();
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawnError = posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (spawnError != 0) {
    close(pipeFds[1]);
    std::cerr << "paramoro: cannot start " << command << ": " << std::strerror(spawnError) << "\n";
    return false;
  }

  const auto deadline = Clock::now() + options_.Timeout;
  fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
  bool fed = FeedAll(pipeFds[1], job, deadline);
  close(pipeFds[1]);
  int status = Reap(pid, deadline);
  if (status < 0) {
    std::cerr << "paramoro: " << command << " did not finish; print job abandoned\n";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "paramoro: " << command << " failed ("
              << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                    : "signal " + std::to_string(WTERMSIG(status)))
              << "); print job lost\n";
    return false;
  }
  if (!fed) {
    std::cerr << "paramoro: " << command << " did not take the whole print job\n";
    return false;
  }
  return true;
}

}  // namespace platform::printer
