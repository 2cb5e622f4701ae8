// A CUPS print queue, spoken to in IPP over a connection of our own. libcups reads the client's
// configuration (which server) and encodes and decodes the messages, but its own requests retry
// and wait for minutes on a server that takes the connection and never answers; here every wait
// is a poll with a deadline that also gives up as soon as the run is told to end.
#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>

#include "platform/printer/FdIo.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;
using Ipp = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// How often a wait on the server stops to ask whether the run is ending.
constexpr int PollSliceMs = 100;
// The largest answer we read; the server's answers to our requests are a few hundred bytes.
constexpr std::size_t MaxAnswer = 1 << 20;
constexpr const char* JobTitle = "Paramoro";

std::string Server() { return cupsServer(); }
bool LocalSocket() { return Server().starts_with('/'); }

std::string ServerLabel() {
  return LocalSocket() ? Server() : Server() + ":" + std::to_string(ippPort());
}

// What the server must find in the Host field: its own name (any local name for a socket).
std::string HostField() {
  if (LocalSocket()) return "localhost";
  std::string host = Server();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // an IPv6 address
  return host + ":" + std::to_string(ippPort());
}

// The queue's resource on the server; a name holds no '/', '?' or '#' (the parser sees to it),
// and anything unusual in it is escaped.
std::string QueueResource(const std::string& queue) {
  std::string path = "/printers/";
  for (unsigned char c : queue) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      path += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      path += escaped;
    }
  }
  return path;
}

long long WholeSeconds(std::chrono::milliseconds ms) { return (ms.count() + 999) / 1000; }

std::optional<std::string> Attribute(ipp_t* ipp, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  if (attribute == nullptr) return std::nullopt;
  const char* text = ippGetString(attribute, 0, nullptr);
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// One request and its answer on a fresh connection, within a deadline.
class Exchange {
 public:
  // `budget` is what the caller allowed in all, for the message when the deadline passes.
  Exchange(Clock::time_point deadline, std::chrono::milliseconds budget,
           const AbandonCheck& abandon)
      : deadline_(deadline), budget_(budget), abandon_(abandon) {}
  ~Exchange() {
    if (fd_ >= 0) close(fd_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Posts `request`, followed by `document`, to `resource`; the server's IPP answer when it is a
  // success, otherwise nothing and Error() says why.
  Ipp Post(const std::string& resource, ipp_t* request, std::span<const std::uint8_t> document) {
    Ipp none(nullptr, &ippDelete);
    std::string body;
    if (ippWriteIO(&body, &AppendIpp, 1, nullptr, request) != IPP_STATE_DATA) {
      error_ = "cannot encode the request";
      return none;
    }
    body.append(reinterpret_cast<const char*>(document.data()), document.size());
    std::string message =
        "POST " + resource + " HTTP/1.1\r\nHost: " + HostField() +
        "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::string answer;
    if (!Connect() || !SendAll(message) || !ReceiveAll(answer)) return none;
    std::string content;
    if (!HttpContent(answer, content)) return none;

    Ipp response(ippNew(), &ippDelete);
    Reader reader{content, 0};
    if (ippReadIO(&reader, &ReadIpp, 1, nullptr, response.get()) != IPP_STATE_DATA) {
      error_ = "the server's answer is not IPP";
      return none;
    }
    ipp_status_t status = ippGetStatusCode(response.get());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      error_ = Attribute(response.get(), "status-message").value_or(ippErrorString(status));
      return none;
    }
    return response;
  }

  const std::string& Error() const { return error_; }

 private:
  struct Reader {
    const std::string& Data;
    std::size_t At;
  };
  static ssize_t AppendIpp(void* out, ipp_uchar_t* data, std::size_t size) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  static ssize_t ReadIpp(void* in, ipp_uchar_t* data, std::size_t size) {
    auto& reader = *static_cast<Reader*>(in);
    std::size_t n = std::min(size, reader.Data.size() - reader.At);
    std::memcpy(data, reader.Data.data() + reader.At, n);
    reader.At += n;
    return static_cast<ssize_t>(n);
  }

  // Waits for the socket in short slices; false, with the reason noted, once it must give up.
  bool Wait(short events) {
    for (;;) {
      if (abandon_ && abandon_()) {
        error_ = "given up, the game is ending";
        return false;
      }
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        error_ = "no answer within " + std::to_string(WholeSeconds(budget_)) + " s";
        return false;
      }
      pollfd p{fd_, events, 0};
      int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, PollSliceMs)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) {
        error_ = std::strerror(errno);
        return false;
      }
    }
  }

  bool Connect() {
    const std::string port = std::to_string(ippPort());
    http_addrlist_t* addresses = httpAddrGetList(Server().c_str(), AF_UNSPEC, port.c_str());
    if (addresses == nullptr) {
      error_ = "cannot find the server";
      return false;
    }
    int lastError = ECONNREFUSED;
    for (http_addrlist_t* a = addresses; a != nullptr && fd_ < 0; a = a->next) {
      fd_ = socket(a->addr.addr.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd_ < 0) {
        lastError = errno;
        continue;
      }
      if (connect(fd_, &a->addr.addr, static_cast<socklen_t>(httpAddrLength(&a->addr))) == 0) {
        break;
      }
      if (errno == EINPROGRESS) {
        if (!Wait(POLLOUT)) {
          httpAddrFreeList(addresses);
          return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) break;
        lastError = error;
      } else {
        lastError = errno;
      }
      close(fd_);
      fd_ = -1;
    }
    httpAddrFreeList(addresses);
    if (fd_ < 0) {
      error_ = std::string("cannot connect (") + std::strerror(lastError) + ")";
      return false;
    }
    return true;
  }

  bool SendAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = WriteWithoutSigpipe(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        error_ = std::string("the connection broke (") + std::strerror(errno) + ")";
        return false;
      } else if (!Wait(POLLOUT)) {
        return false;
      }
    }
    return true;
  }

  // Reads until the server closes the connection, as "Connection: close" asks it to.
  bool ReceiveAll(std::string& out) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > MaxAnswer) {
          error_ = "the server's answer is too long";
          return false;
        }
      } else if (n == 0) {
        return true;
      } else if (errno != EAGAIN && errno != EINTR) {
        error_ = std::string("the connection broke (") + std::strerror(errno) + ")";
        return false;
      } else if (!Wait(POLLIN)) {
        return false;
      }
    }
  }

  // The body of an HTTP answer when its status is 200.
  bool HttpContent(const std::string& answer, std::string& content) {
    std::size_t headerEnd = answer.find("\r\n\r\n");
    std::size_t lineEnd = answer.find("\r\n");
    int code = 0;
    if (headerEnd == std::string::npos ||
        std::sscanf(answer.c_str(), "HTTP/%*d.%*d %d", &code) != 1) {
      error_ = answer.empty() ? "the server closed the connection without an answer"
                              : "the server's answer is not HTTP";
      return false;
    }
    if (code != 200) {
      std::string status = answer.substr(0, lineEnd);
      error_ = code == 401   ? "the server asks for a login, which the game cannot give"
               : code == 426 ? "the server insists on an encrypted connection"
                             : "the server answered " + status.substr(status.find(' ') + 1);
      return false;
    }
    std::string headers = answer.substr(0, headerEnd);
    for (char& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    content = answer.substr(headerEnd + 4);
    if (headers.find("transfer-encoding: chunked") == std::string::npos) return true;
    // Chunked: sizes in hex, each on its own line before its data.
    std::string joined;
    std::size_t at = 0;
    for (;;) {
      std::size_t end = content.find("\r\n", at);
      if (end == std::string::npos) break;
      std::size_t size = std::strtoul(content.c_str() + at, nullptr, 16);
      if (size == 0 || end + 2 + size > content.size()) break;
      joined.append(content, end + 2, size);
      at = end + 2 + size + 2;
    }
    content = std::move(joined);
    return true;
  }

  Clock::time_point deadline_;
  std::chrono::milliseconds budget_;
  const AbandonCheck& abandon_;
  int fd_ = -1;
  std::string error_;
};

Ipp NewRequest(ipp_op_t operation) { return Ipp(ippNewRequest(operation), &ippDelete); }

void AddPrinterUri(ipp_t* request, const std::string& queue) {
  const std::string uri = "ipp://localhost" + QueueResource(queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
}

}  // namespace

QueuePort::QueuePort(std::string queue, QueueOptions options)
    : queue_(std::move(queue)), options_(std::move(options)), status_(ReadyStatus) {}

QueuePort::~QueuePort() {
  // A page the game did not eject still goes out, unless the run is being cut short.
  if (!job_.empty() && !(options_.Abandon && options_.Abandon())) Submit();
}

std::string QueuePort::QueueLabel() const {
  if (!resolved_.empty()) return "queue " + resolved_;
  return queue_.empty() ? "the default queue" : "queue " + queue_;
}

std::optional<std::string> QueuePort::Resolve(Deadline deadline, std::chrono::milliseconds budget,
                                              std::string& error) {
  if (!resolved_.empty()) return resolved_;
  if (!queue_.empty()) return queue_;
  Exchange exchange(deadline, budget, options_.Abandon);
  Ipp request = NewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  Ipp answer = exchange.Post("/", request.get(), {});
  std::optional<std::string> name = answer ? Attribute(answer.get(), "printer-name") : std::nullopt;
  if (!name) {
    error = "no default queue (" + (answer ? std::string("none is set") : exchange.Error()) + ")";
    return std::nullopt;
  }
  resolved_ = *name;
  return name;
}

std::uint8_t QueuePort::Status() {
  // One bound for the whole question, finding the default queue included.
  const Deadline deadline = Clock::now() + options_.CheckTimeout;
  std::string problem;
  if (std::optional<std::string> queue = Resolve(deadline, options_.CheckTimeout, problem)) {
    Exchange exchange(deadline, options_.CheckTimeout, options_.Abandon);
    Ipp request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    AddPrinterUri(request.get(), *queue);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-is-accepting-jobs");
    Ipp answer = exchange.Post(QueueResource(*queue), request.get(), {});
    if (!answer) {
      problem = exchange.Error();
    } else if (ipp_attribute_t* accepting =
                   ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
               accepting != nullptr && !ippGetBoolean(accepting, 0)) {
      problem = "the queue is not accepting jobs";
    }
  }
  if (problem.empty()) {
    status_ = ReadyStatus;
  } else {
    status_ = NoPrinterStatus;
    std::cerr << "paramoro: cannot print to " << QueueLabel() << " on " << ServerLabel() << ": "
              << problem << "; the printer is not selected\n";
  }
  return status_;
}

std::uint8_t QueuePort::Write(std::uint8_t byte) {
  job_.push_back(byte);
  const std::size_t before = paper_.FormFeeds();
  paper_.Feed(byte);
  if (paper_.FormFeeds() != before) {
    paper_.TakePages();  // only the commands matter here, not the dots
    if (!Submit()) status_ = NoPrinterStatus;
  }
  return status_;
}

bool QueuePort::Submit() {
  std::vector<std::uint8_t> job = std::move(job_);
  job_.clear();
  if (job.empty()) return true;
  // One bound for the whole job, finding the default queue included.
  const Deadline deadline = Clock::now() + options_.JobTimeout;
  auto fail = [&](const std::string& reason) {
    std::cerr << "paramoro: print job to " << QueueLabel() << " on " << ServerLabel()
              << " failed: " << reason << "; the page is lost\n";
    return false;
  };
  std::string problem;
  std::optional<std::string> queue = Resolve(deadline, options_.JobTimeout, problem);
  if (!queue) return fail(problem);

  Exchange exchange(deadline, options_.JobTimeout, options_.Abandon);
  Ipp request = NewRequest(IPP_OP_PRINT_JOB);
  AddPrinterUri(request.get(), *queue);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, JobTitle);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               CUPS_FORMAT_RAW);
  if (!exchange.Post(QueueResource(*queue), request.get(), job)) return fail(exchange.Error());
  return true;
}

}  // namespace platform::printer
