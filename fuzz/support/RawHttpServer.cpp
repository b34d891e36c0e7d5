/*
 * Runs one background thread that accepts loopback connections and serves them one after another.
 * The constructor opens the socket and learns its port before starting the thread, and the
 * destructor stops and joins it. The harness thread and the server thread share the response text
 * under a mutex and the stop flag as an atomic. Redirects are rewritten when a response is stored,
 * so serving just sends the stored bytes.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string_view>

#include "FuzzSupport.h"

namespace fuzz {
namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Every "Location:" line (at the start of a line) gets the value "/again".
std::string PointRedirectsHome(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t end = raw.find('\n', pos);
    end = end == std::string_view::npos ? raw.size() : end + 1;
    const std::string_view line = raw.substr(pos, end - pos);
    if (StartsWithNoCase(line, "location:")) {
      out += "Location: /again";
      out += line.ends_with("\r\n") ? "\r\n" : line.ends_with("\n") ? "\n" : "";
    } else {
      out += line;
    }
    pos = end;
  }
  return out;
}

}  // namespace

RawHttpServer::RawHttpServer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) Fail(__FILE__, __LINE__, "socket");
  const int on = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The port stays zero, so the system picks a free one, which getsockname then reports.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0)
    Fail(__FILE__, __LINE__, "bind or listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  // The flag is set before the join so that the loop can end, and the socket is closed only after
  // it, so the thread never polls a closed or reused descriptor.
  stop_ = true;
  ::shutdown(listen_, SHUT_RDWR);
  thread_.join();
  ::close(listen_);
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void RawHttpServer::SetResponse(std::span<const std::uint8_t> bytes) {
  // The rewrite makes its own copy before the lock is taken, so the caller's bytes need not
  // outlive the call.
  std::string rewritten = PointRedirectsHome(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::lock_guard lock(mutex_);
  response_ = std::move(rewritten);
}

std::string RawHttpServer::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

void RawHttpServer::Serve() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // The 100 ms limit makes the loop look at the stop flag again even when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
}

// Reads the request head (bounded), writes the response, closes the sending side.
void RawHttpServer::Answer(int fd) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    // A client silent for two seconds is dropped without a response, so it cannot hold up the
    // single thread for good.
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  // A copy is taken for each connection, so a new response set during sending does not mix into
  // this one.
  const std::string out = response();
  std::size_t sent = 0;
  while (sent < out.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a client that has
    // gone away an error here instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Drain what the client still sends, so the close does not reset the connection early.
  for (;;) {
    // Stops at the client's close, an error or 200 ms of silence.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0 || ::recv(fd, buf, sizeof buf, 0) <= 0) break;
  }
}

}  // namespace fuzz
