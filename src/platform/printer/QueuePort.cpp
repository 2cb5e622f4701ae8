// A CUPS print queue, spoken to through libcups' own connections and requests: the library finds
// the server, connects (encrypted when the configuration asks), speaks HTTP and answers logins it
// can answer. Each request runs on a worker thread while the game's thread waits for it within
// the bound, so a server that never answers, trickles or floods cannot hold the game: at the bound
// or the run's end the worker is told to stop and its connection is cut. The answer's bytes are
// read here, at most MaxQueueAnswer of them, and the server's text is made safe before it is shown.
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/Utf8.h"
#include "platform/printer/Ports.h"

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
// libcups is opened when a queue is first used, so that a game printing anywhere else maps
// neither it nor its chain (GnuTLS, Kerberos, p11-kit, Avahi). These pointers hide the header's
// functions of the same names, so the calls below read as the library's own.
// clang-format off
#define PARAMORO_CUPS_FUNCTIONS(X) \
  X(cupsDoAuthentication) \
  X(cupsEncryption) \
  X(cupsLastError) \
  X(cupsSendRequest) \
  X(cupsServer) \
  X(cupsSetPasswordCB2) \
  X(cupsUser) \
  X(cupsWriteRequestData) \
  X(httpAddrFamily) \
  X(httpAddrFreeList) \
  X(httpAddrGetList) \
  X(httpAddrLength) \
  X(httpClose) \
  X(httpConnect2) \
  X(httpEncryption) \
  X(httpError) \
  X(httpGetAddress) \
  X(httpGetFd) \
  X(httpGetState) \
  X(httpRead2) \
  X(httpReconnect2) \
  X(httpSetTimeout) \
  X(httpStatus) \
  X(httpUpdate) \
  X(ippAddBoolean) \
  X(ippAddInteger) \
  X(ippAddString) \
  X(ippAddStrings) \
  X(ippDelete) \
  X(ippErrorString) \
  X(ippFindAttribute) \
  X(ippGetBoolean) \
  X(ippGetInteger) \
  X(ippGetString) \
  X(ippLength) \
  X(ippNew) \
  X(ippNewRequest) \
  X(ippPort) \
  X(ippReadIO)
// clang-format on
#define PARAMORO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
PARAMORO_CUPS_FUNCTIONS(PARAMORO_CUPS_POINTER)
#undef PARAMORO_CUPS_POINTER

constexpr const char* CupsLibrary = "libcups.so.2";

// Opens the library once; empty when every function was found, else why the queue cannot be used.
const std::string& CupsProblem() {
  static const std::string problem = []() -> std::string {
    void* library = dlopen(CupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::string("cannot load ") + dlerror();
#define PARAMORO_CUPS_LOOKUP(name)                                \
  name = reinterpret_cast<decltype(name)>(dlsym(library, #name)); \
  if (name == nullptr) return std::string(CupsLibrary) + " has no " #name;
    PARAMORO_CUPS_FUNCTIONS(PARAMORO_CUPS_LOOKUP)
#undef PARAMORO_CUPS_LOOKUP
    return {};
  }();
  return problem;
}

using Ipp = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;
using Http = std::unique_ptr<http_t, void (*)(http_t*)>;
using Addresses = std::unique_ptr<http_addrlist_t, void (*)(http_addrlist_t*)>;

// How long one of the library's waits lasts before it asks whether to go on.
constexpr double QuietSlice = 0.1;
// How long a worker told to stop is waited for before it is left to finish alone. Its
// connection is cut by then, so only a connection the library remakes on its own can keep it
// longer; a worker still looking the server's name up is left at once.
constexpr std::chrono::milliseconds StopGrace{200};
// Rounds of one request: a login the library can give, or an upgrade to encryption, asks again.
constexpr int MaxAttempts = 3;
// The most a server may send in answer to one request, headers and all: a server that keeps
// sending is cut off here, however fast it is, rather than at the bound.
constexpr std::uint64_t MaxReceived = 2 * MaxQueueAnswer;
constexpr const char* JobTitle = "Paramoro";
constexpr const char* LoginRefused = "the server asks for a login, which the game cannot give";
constexpr const char* EncryptionRefused = "the server insists on an encrypted connection";

// Where requests go, read on the game's thread: libcups keeps the client's settings per thread.
struct Server {
  std::string Host;  // a name, an address, or a local socket's path
  int Port = 0;
  http_encryption_t Encryption = HTTP_ENCRYPTION_IF_REQUESTED;
  std::string User;

  static Server Configured() { return {cupsServer(), ippPort(), cupsEncryption(), cupsUser()}; }
  // " on" the server, for a message; nothing while the library is not there to say which.
  static std::string OnLabel() {
    return CupsProblem().empty() ? " on " + Configured().Label() : std::string();
  }
  std::string Label() const {
    return Host.starts_with('/') ? Host : Host + ":" + std::to_string(Port);
  }
};

// The queue's resource on the server; a name holds no '/', '?' or '#' (the parser sees to it),
// and anything unusual in it (a default queue's name comes from the server) is escaped.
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

// glibc's struct tcp_info stops at tcpi_total_retrans; the kernel's goes on with these, in this
// order (linux/tcp.h, which cannot be included with glibc's header).
struct KernelTcpInfo {
  tcp_info Base;
  std::uint64_t PacingRate, MaxPacingRate, BytesAcked, BytesReceived;
};
static_assert(sizeof(tcp_info) == 104, "the kernel's 64-bit counters follow glibc's struct");

// The bytes a TCP connection has received, where the kernel says (not for a local socket).
std::optional<std::uint64_t> BytesReceived(int fd) {
  KernelTcpInfo info{};
  socklen_t size = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < sizeof info) {
    return std::nullopt;
  }
  return info.BytesReceived;
}

// What a terminal would act on rather than show, or could be made to show out of order.
bool Hidden(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

// The name of any status code. ipp_status_t's enumerators run from -1 to 0x1002, so the type holds
// every code below 0x2000; a larger one is shown as a number, never made an ipp_status_t.
std::string StatusName(int status) {
  if (status >= 0 && status < 0x2000 && CupsProblem().empty())
    return ippErrorString(static_cast<ipp_status_t>(status));
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(status));
  return text;
}

std::string Text(ipp_t* ipp, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* text = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  return text != nullptr ? text : "";
}

// ---- One exchange: the worker's side.

// One request and its answer, on a connection of its own. The worker thread does the talking;
// the game's thread waits for it (Ask) and may tell it to stop.
struct Exchange {
  Exchange(Server where, std::string resource, Ipp request, std::vector<std::uint8_t> document,
           Deadline until)
      : Where(std::move(where)),
        Resource(std::move(resource)),
        Request(std::move(request)),
        Document(std::move(document)),
        Until(until) {}
  ~Exchange() {
    if (Socket >= 0) close(Socket);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  const Server Where;
  const std::string Resource;
  const Ipp Request;
  const std::vector<std::uint8_t> Document;  // sent after the request: the page
  const Deadline Until;

  // Set by the game's thread when it gives up; the worker's waits obey it.
  std::atomic<bool> Stop{false};
  int Cancel = 0;  // the library's "cancel" flag for making the connection, set with Stop
  // The page has gone out, or may have, and no answer has said what became of it.
  std::atomic<bool> MayHaveArrived{false};
  std::atomic<bool> FoundServer{false};  // the name lookup is done

  std::mutex M;
  std::condition_variable Done;
  // Under M:
  bool Finished = false;
  int Socket = -1;  // our duplicate of the worker's connection, which the game's thread may cut
  std::optional<QueueAnswer> Answer;
  std::string Error;

  // The worker's own: its connection as last seen (a descriptor's number may be reused).
  int SeenFd = -1;
  ino_t SeenInode = 0;
};

// Keeps a duplicate of the worker's current connection where the game's thread can cut it: the
// library may have made a new one since the last look.
void Follow(Exchange& x, http_t* http) {
  const int fd = httpGetFd(http);
  struct stat info {};
  const ino_t inode = fd >= 0 && fstat(fd, &info) == 0 ? info.st_ino : 0;
  if (fd == x.SeenFd && inode == x.SeenInode) return;
  x.SeenFd = fd;
  x.SeenInode = inode;
  const int copy = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  std::lock_guard lock(x.M);
  if (x.Socket >= 0) close(x.Socket);
  x.Socket = copy;
  if (copy >= 0 && x.Stop) shutdown(copy, SHUT_RDWR);
}

// The library's time-out callback: called after each quiet slice; 0 gives the wait up.
int KeepWaiting(http_t* http, void* context) {
  auto& x = *static_cast<Exchange*>(context);
  Follow(x, http);
  return x.Stop ? 0 : 1;
}

// The game's window cannot ask for a password, and the terminal must not be asked.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

int MillisecondsLeft(Deadline until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, 1'000'000));
}

struct Result {
  std::optional<QueueAnswer> Answer;
  std::string Error;
};

// What an HTTP status (or the library's own, for errors) says about the exchange. Held as an int:
// a server may send any number, which http_status_t need not hold.
std::string HttpFailure(int status, http_t* http) {
  switch (status) {
    case HTTP_STATUS_ERROR: {
      const int error = httpError(http);
      if (error == EPIPE) return "the server closed the connection without an answer";
      if (error == 0 || error == EINVAL) return "the server's answer is not HTTP";
      return std::string("the connection broke (") + std::strerror(error) + ")";
    }
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED:
      return LoginRefused;
    case HTTP_STATUS_UPGRADE_REQUIRED:
      return EncryptionRefused;
    case HTTP_STATUS_SERVICE_UNAVAILABLE:
      // Also what the library says when the upgrade to encryption that the server asked for
      // failed; its own last error tells the two apart (a worker's thread is new each time).
      if (static_cast<int>(cupsLastError()) == IPP_STATUS_ERROR_CUPS_PKI) return EncryptionRefused;
      break;
    default:
      break;
  }
  if (status < 200 || status > 599) return "the server's answer is not HTTP";
  std::string text = "the server answered " + std::to_string(status);
  // 200 to 599 are all among http_status_t's values.
  const std::string name = httpStatus(static_cast<http_status_t>(status));
  if (name != "Unknown") text += " " + name;
  return text;
}

bool Reconnect(Exchange& x, http_t* http) {
  if (httpReconnect2(http, MillisecondsLeft(x.Until), &x.Cancel) != 0) return false;
  Follow(x, http);
  return true;
}

Result ReadAnswer(Exchange& x, http_t* http) {
  Result result;
  std::string problem;
  result.Answer = ReadQueueAnswer(
      [&x, http](std::uint8_t* into, std::size_t most) -> std::ptrdiff_t {
        if (x.Stop) return -1;
        return httpRead2(http, reinterpret_cast<char*>(into), most);
      },
      problem);
  if (!result.Answer) {
    result.Error = !problem.empty() ? problem : HttpFailure(HTTP_STATUS_ERROR, http);
  }
  return result;
}

// The request, the page after it, and the answer's HTTP part, by the library's requests; the
// IPP answer is then read here.
Result Post(Exchange& x, http_t* http) {
  const std::size_t length = ippLength(x.Request.get()) + x.Document.size();
  for (int attempt = 1;; ++attempt) {
    if (!x.Document.empty()) x.MayHaveArrived = true;
    int status = cupsSendRequest(http, x.Request.get(), x.Resource.c_str(), length);
    Follow(x, http);
    if (status == HTTP_STATUS_CONTINUE && !x.Document.empty()) {
      status = cupsWriteRequestData(http, reinterpret_cast<const char*>(x.Document.data()),
                                    x.Document.size());
    }
    if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) {
      do {
        status = httpUpdate(http);
      } while (status == HTTP_STATUS_CONTINUE && !x.Stop &&
               httpGetState(http) != HTTP_STATE_WAITING);
    }
    Follow(x, http);
    if (status == HTTP_STATUS_OK) return ReadAnswer(x, http);
    if (status != HTTP_STATUS_ERROR) x.MayHaveArrived = false;  // the server said no to it
    if (x.Stop || attempt == MaxAttempts) return {std::nullopt, HttpFailure(status, http)};
    if (status == HTTP_STATUS_UNAUTHORIZED &&
        cupsDoAuthentication(http, "POST", x.Resource.c_str()) == 0 && Reconnect(x, http)) {
      continue;
    }
    if (status == HTTP_STATUS_UPGRADE_REQUIRED && Reconnect(x, http) &&
        httpEncryption(http, HTTP_ENCRYPTION_REQUIRED) == 0) {
      continue;
    }
    return {std::nullopt, HttpFailure(status, http)};
  }
}

// Why the server's first address refuses a connection: the library's connect keeps no reason
// ("Host is down" for all), so it is tried once more, briefly, for the system's own.
int RefusalReason(http_addrlist_t* addresses, const Exchange& x) {
  http_addr_t& address = addresses->addr;
  const int fd = socket(httpAddrFamily(&address), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (connect(fd, &address.addr, static_cast<socklen_t>(httpAddrLength(&address))) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd ready{fd, POLLOUT, 0};
      socklen_t size = sizeof error;
      if (poll(&ready, 1, std::min(MillisecondsLeft(x.Until), 1000)) <= 0 ||
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = ETIMEDOUT;
      }
    }
  }
  close(fd);
  return error;
}

Result Talk(Exchange& x) {
  cupsSetPasswordCB2(&NoPassword, nullptr);
  const std::string port = std::to_string(x.Where.Port);
  Addresses addresses(httpAddrGetList(x.Where.Host.c_str(), AF_UNSPEC, port.c_str()),
                      httpAddrFreeList);
  x.FoundServer = true;
  if (x.Stop) return {};  // the game's thread has given up, and said why
  if (!addresses) return {std::nullopt, "cannot find the server"};
  // Made without connecting (a time-out of 0), so that the callback is in place before the first
  // byte: an encrypted connection's handshake is bounded too.
  Http http(httpConnect2(x.Where.Host.c_str(), x.Where.Port, addresses.get(), AF_UNSPEC,
                         x.Where.Encryption, 1, 0, nullptr),
            httpClose);
  if (!http) return {std::nullopt, "cannot connect"};
  httpSetTimeout(http.get(), QuietSlice, &KeepWaiting, &x);
  if (!Reconnect(x, http.get())) {
    // Connected, then the encryption that the configuration asks for failed.
    if (httpGetAddress(http.get()) != nullptr) {
      return {std::nullopt,
              "no encrypted connection could be made, and the client configuration "
              "requires one"};
    }
    int error = httpError(http.get());
    if (error == EHOSTDOWN && !x.Stop) error = RefusalReason(addresses.get(), x);
    return {std::nullopt,
            std::string("cannot connect (") + std::strerror(error ? error : EHOSTDOWN) + ")"};
  }
  return Post(x, http.get());
}

void Work(std::shared_ptr<Exchange> x) {
  Result result = Talk(*x);
  std::lock_guard lock(x->M);
  x->Answer = std::move(result.Answer);
  x->Error = std::move(result.Error);
  x->Finished = true;
  if (x->Socket >= 0) close(x->Socket);
  x->Socket = -1;
  x->Done.notify_all();
}

// ---- One exchange: the game's side.

// Tells the worker to stop and cuts its connection; under the exchange's lock.
void StopWorker(Exchange& x) {
  x.Stop = true;
  std::atomic_ref<int>(x.Cancel).store(1);
  if (x.Socket >= 0) shutdown(x.Socket, SHUT_RDWR);
}

// A worker still running when its wait is left (by an exception from Abandon, say) is stopped
// and left to finish alone, rather than ending the program as a joinable thread would.
struct LeaveWorker {
  std::thread& Worker;
  Exchange& X;
  ~LeaveWorker() {
    if (!Worker.joinable()) return;
    {
      std::lock_guard lock(X.M);
      StopWorker(X);
    }
    Worker.detach();
  }
};

struct Outcome {
  std::optional<QueueAnswer> Answer;
  std::string Error;            // when there is no answer
  bool MayHaveArrived = false;  // the page may have reached the server, and no answer said more
};

struct Ask {
  Deadline Until;
  std::chrono::milliseconds Budget;  // what the caller allowed in all, for the message
  const AbandonCheck& Abandon;
  bool YieldToRunEnd = true;  // false: Abandon is still asked (it keeps the window alive), but
                              // the run ending does not cut this exchange short

  // Runs the exchange and waits for it, asking Abandon every LookInterval.
  Outcome operator()(Server where, std::string resource, Ipp request,
                     std::vector<std::uint8_t> document = {}) const {
    auto x = std::make_shared<Exchange>(std::move(where), std::move(resource), std::move(request),
                                        std::move(document), Until);
    std::thread worker;
    try {
      worker = std::thread(&Work, x);
    } catch (const std::system_error& e) {
      return {std::nullopt, std::string("cannot start the request (") + e.what() + ")"};
    }
    const LeaveWorker leave{worker, *x};
    enum class GiveUp { No, Deadline, RunEnding, TooLong } why = GiveUp::No;
    Deadline graceEnd{};
    std::unique_lock lock(x->M);
    while (!x->Finished && (why == GiveUp::No || Clock::now() < graceEnd)) {
      lock.unlock();
      const bool ending = Abandon && Abandon();
      lock.lock();
      if (x->Finished) break;
      const bool tooLong = x->Socket >= 0 && BytesReceived(x->Socket).value_or(0) > MaxReceived;
      if (why == GiveUp::No && ((ending && YieldToRunEnd) || tooLong || Clock::now() >= Until)) {
        why = ending && YieldToRunEnd ? GiveUp::RunEnding
              : tooLong               ? GiveUp::TooLong
                                      : GiveUp::Deadline;
        StopWorker(*x);
        // A lookup cannot be cut short: there is nothing to wait for.
        graceEnd = Clock::now() + (x->FoundServer ? StopGrace : std::chrono::milliseconds{0});
      }
      const Deadline limit = why == GiveUp::No ? Until : graceEnd;
      x->Done.wait_until(lock, std::min(Clock::now() + LookInterval, limit));
    }
    Outcome outcome;
    const bool finished = x->Finished;
    if (finished) {
      outcome.Answer = std::move(x->Answer);
      outcome.Error = std::move(x->Error);
    }
    lock.unlock();
    if (finished) {
      worker.join();
    } else {
      worker.detach();  // it holds all it needs, and ends when its lookup or connection does
    }
    outcome.MayHaveArrived = x->MayHaveArrived;
    const std::string within = " within " + std::to_string(WholeSeconds(Budget)) + " s";
    if (!outcome.Answer && why == GiveUp::Deadline) {
      outcome.Error = x->FoundServer ? "no answer" + within : "cannot find the server" + within;
    } else if (!outcome.Answer && why == GiveUp::RunEnding) {
      outcome.Error = "given up, the game is ending";
    } else if (!outcome.Answer && why == GiveUp::TooLong) {
      outcome.Error = "the server's answer is too long";
    }
    return outcome;
  }
};

Ipp NewRequest(ipp_op_t operation, const std::string& queue, const Server& server) {
  Ipp request(ippNewRequest(operation), ippDelete);
  if (!queue.empty()) {
    const std::string uri = "ipp://localhost" + QueueResource(queue);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri.c_str());
  }
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               server.User.c_str());
  return request;
}

}  // namespace

std::string ShownServerText(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const std::optional<char32_t> c = NextUtf8(text, i);
    std::string piece;
    char escaped[16];
    if (!c) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
      piece = escaped;
    } else if (Hidden(*c)) {
      std::snprintf(escaped, sizeof escaped, *c < 0x100 ? "\\x%02X" : "\\u{%04X}",
                    static_cast<unsigned>(*c));
      piece = escaped;
    } else {
      AppendUtf8(piece, *c);
    }
    if (out.size() + piece.size() > MaxShownServerText) {
      out += "...";
      break;
    }
    out += piece;
  }
  return out;
}

std::string QueueAnswer::Refusal() const {
  return Message.empty() ? StatusName(Status) : ShownServerText(Message);
}

std::optional<QueueAnswer> ReadQueueAnswer(const ByteSource& read, std::string& problem) {
  struct Reading {
    const ByteSource& Read;
    std::size_t Total = 0;
    std::uint8_t Head[8] = {};  // version, status, request number
    bool Ended = false;
    bool TooLong = false;
    bool Failed = false;
  } reading{read};
  if (!CupsProblem().empty()) {
    problem = CupsProblem();
    return std::nullopt;
  }
  // ippReadIO asks for each piece of the message whole, so each read is filled before it returns.
  auto fill = [](void* context, ipp_uchar_t* into, std::size_t wanted) -> ssize_t {
    auto& r = *static_cast<Reading*>(context);
    std::size_t got = 0;
    while (got < wanted) {
      if (r.Total == MaxQueueAnswer) {
        r.TooLong = true;
        return -1;
      }
      const std::size_t most = std::min(wanted - got, MaxQueueAnswer - r.Total);
      const std::ptrdiff_t n = r.Read(into + got, most);
      if (n < 0 || static_cast<std::size_t>(n) > most) {
        r.Failed = true;
        return -1;
      }
      if (n == 0) {
        r.Ended = true;
        break;
      }
      for (std::size_t k = 0; k < static_cast<std::size_t>(n) && r.Total + k < sizeof r.Head; ++k) {
        r.Head[r.Total + k] = into[got + k];
      }
      got += static_cast<std::size_t>(n);
      r.Total += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
  };
  Ipp message(ippNew(), ippDelete);
  if (ippReadIO(&reading, fill, 1, nullptr, message.get()) != IPP_STATE_DATA) {
    problem = reading.Failed    ? ""
              : reading.TooLong ? "the server's answer is too long"
              : reading.Ended   ? "the server's answer is cut short"
                                : "the server's answer is not IPP";
    return std::nullopt;
  }
  QueueAnswer answer;
  // From the bytes: the library would hand it over as an ipp_status_t, which cannot hold them all.
  answer.Status = reading.Head[2] << 8 | reading.Head[3];
  answer.Message = Text(message.get(), "status-message");
  if (ipp_attribute_t* accepting =
          ippFindAttribute(message.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    answer.Accepting = ippGetBoolean(accepting, 0) != 0;
  }
  answer.StateMessage = Text(message.get(), "printer-state-message");
  if (ipp_attribute_t* id = ippFindAttribute(message.get(), "job-id", IPP_TAG_INTEGER);
      id != nullptr && ippGetInteger(id, 0) > 0) {
    answer.JobId = ippGetInteger(id, 0);
  }
  answer.PrinterName = Text(message.get(), "printer-name");
  return answer;
}

QueuePort::QueuePort(std::string queue, QueueOptions options)
    : queue_(std::move(queue)), options_(std::move(options)), status_(ReadyStatus) {
  CupsProblem();  // the library is opened now, not in the middle of the game's first page
}

QueuePort::~QueuePort() {
  // A page the game did not eject still goes out, unless the run is being cut short.
  if (!job_.empty() && !(options_.Abandon && options_.Abandon())) Submit();
}

std::string QueuePort::QueueLabel() const {
  if (!resolved_.empty()) return "queue " + ShownServerText(resolved_);
  return queue_.empty() ? "the default queue" : "queue " + queue_;
}

std::optional<std::string> QueuePort::Resolve(Deadline deadline, std::chrono::milliseconds budget,
                                              std::string& error) {
  if (!resolved_.empty()) return resolved_;
  if (!queue_.empty()) return queue_;
  const Server server = Server::Configured();
  Ipp request = NewRequest(IPP_OP_CUPS_GET_DEFAULT, "", server);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  Outcome outcome = Ask{deadline, budget, options_.Abandon}(server, "/", std::move(request));
  const std::optional<QueueAnswer>& answer = outcome.Answer;
  if (answer && answer->Succeeded() && !answer->PrinterName.empty()) {
    resolved_ = answer->PrinterName;
    return resolved_;
  }
  error = "no default queue (" +
          (!answer                ? outcome.Error
           : !answer->Succeeded() ? answer->Refusal()
                                  : std::string("none is set")) +
          ")";
  return std::nullopt;
}

std::uint8_t QueuePort::Status() {
  // One bound for the whole question, finding the default queue included.
  const Deadline deadline = Clock::now() + options_.CheckTimeout;
  std::string problem = CupsProblem();
  if (std::optional<std::string> queue;
      problem.empty() && (queue = Resolve(deadline, options_.CheckTimeout, problem))) {
    const Server server = Server::Configured();
    Ipp request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, *queue, server);
    static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                  nullptr, wanted);
    const Outcome outcome = Ask{deadline, options_.CheckTimeout, options_.Abandon}(
        server, QueueResource(*queue), std::move(request));
    if (!outcome.Answer) {
      problem = outcome.Error;
    } else if (!outcome.Answer->Succeeded()) {
      problem = outcome.Answer->Refusal();
    } else if (outcome.Answer->Accepting == false) {
      problem = "the queue is not accepting jobs";
      if (!outcome.Answer->StateMessage.empty()) {
        problem += ": " + ShownServerText(outcome.Answer->StateMessage);
      }
    }
  }
  if (problem.empty()) {
    status_ = ReadyStatus;
  } else {
    status_ = NoPrinterStatus;
    Report("cannot print to " + QueueLabel() + Server::OnLabel() + ": " + problem +
           "; the printer is not selected");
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

bool QueuePort::Fail(const std::string& reason, const std::string& fate) const {
  Report("print job to " + QueueLabel() + Server::OnLabel() + " failed: " + reason + "; " + fate);
  return false;
}

bool QueuePort::Submit() {
  std::vector<std::uint8_t> job = std::move(job_);
  job_.clear();
  if (job.empty()) return true;
  if (!CupsProblem().empty()) return Fail(CupsProblem(), "the page is lost");
  // One bound for the whole job, finding the default queue included.
  const Deadline deadline = Clock::now() + options_.JobTimeout;
  const Ask ask{deadline, options_.JobTimeout, options_.Abandon};
  std::string problem;
  std::optional<std::string> queue = Resolve(deadline, options_.JobTimeout, problem);
  if (!queue) return Fail(problem, "the page is lost");
  const Server server = Server::Configured();
  const std::string resource = QueueResource(*queue);

  // The job is made first and its page sent after, so that a page given up on its way can be
  // taken back by the job's number. A job that never gets its page prints nothing.
  Ipp create = NewRequest(IPP_OP_CREATE_JOB, *queue, server);
  ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, JobTitle);
  const Outcome created = ask(server, resource, std::move(create));
  if (!created.Answer) return Fail(created.Error, "the page is lost");
  if (created.Answer->Status == IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED) {
    return PrintJob(*queue, std::move(job), deadline);
  }
  if (!created.Answer->Succeeded()) return Fail(created.Answer->Refusal(), "the page is lost");
  if (!created.Answer->JobId) return Fail("the server gave the job no number", "the page is lost");
  const int id = *created.Answer->JobId;

  Ipp send = NewRequest(IPP_OP_SEND_DOCUMENT, *queue, server);
  ippAddInteger(send.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               CUPS_FORMAT_RAW);
  ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
  const Outcome sent = ask(server, resource, std::move(send), std::move(job));
  if (sent.Answer && sent.Answer->Succeeded()) return true;
  const std::string reason = sent.Answer ? sent.Answer->Refusal() : sent.Error;

  // Taken back even when the run is ending, within its own short bound: a page that reached the
  // server would print later, and a reprint twice.
  Ipp cancel = NewRequest(IPP_OP_CANCEL_JOB, *queue, server);
  ippAddInteger(cancel.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
  const Outcome cancelled = Ask{Clock::now() + options_.CancelTimeout, options_.CancelTimeout,
                                options_.Abandon, false}(server, resource, std::move(cancel));
  const std::string number = "job " + std::to_string(id);
  if (cancelled.Answer && cancelled.Answer->Succeeded()) {
    return Fail(reason, "the page is lost (" + number + " is cancelled)");
  }
  if (!sent.Answer && sent.MayHaveArrived) {
    const std::string why = cancelled.Answer ? cancelled.Answer->Refusal() : cancelled.Error;
    return Fail(reason,
                "the page may still print (" + number + " could not be cancelled: " + why + ")");
  }
  return Fail(reason, "the page is lost");
}

// The page as one request, for a server without Create-Job: given up once it may have arrived,
// it cannot be taken back.
bool QueuePort::PrintJob(const std::string& queue, std::vector<std::uint8_t> job,
                         Deadline deadline) {
  const Server server = Server::Configured();
  Ipp print = NewRequest(IPP_OP_PRINT_JOB, queue, server);
  ippAddString(print.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, JobTitle);
  ippAddString(print.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               CUPS_FORMAT_RAW);
  const Outcome printed = Ask{deadline, options_.JobTimeout, options_.Abandon}(
      server, QueueResource(queue), std::move(print), std::move(job));
  if (printed.Answer && printed.Answer->Succeeded()) return true;
  if (printed.Answer) return Fail(printed.Answer->Refusal(), "the page is lost");
  return Fail(printed.Error,
              printed.MayHaveArrived ? "the page may still print" : "the page is lost");
}

}  // namespace platform::printer
