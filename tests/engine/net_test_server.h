// A loopback HTTP server for network tests (cpp-httplib on 127.0.0.1, a free port).
//
//   nettest::TestServer server;                 // listening when constructed
//   std::string url = server.Url("/bytes/1000");
//   nettest::StepUntil([&] { return request->isDone(); });   // steps engine frames, capped
//
// Routes (GET unless said):
//   /ok                     200 "hello world" (text/plain)
//   /bytes/<n>              200, n bytes of nettest::Pattern(n), with a Content-Length
//   /chunked/<n>            200, the same bytes chunked (no Content-Length)
//   /status/<code>          that status with body "status <code>"
//   /redirect               302 to /ok
//   /drop                   200 announcing 100000 bytes, sends 1000, then closes the connection
//   /stall                  200 announcing 100000 bytes, sends 1000, then sends nothing more
//                           until the server stops
//   /stall-headers          sends nothing (not even headers) until the server stops
//   /slow/<n>               n bytes of the pattern in 4096-byte pieces, 5 ms apart
//   /slow-chunked/<n>       the same, chunked (no Content-Length)
//   /gzip/<n>               the pattern, gzip-compressed, "Content-Encoding: gzip"
//   /deflate/<n>            the pattern, zlib-compressed, "Content-Encoding: deflate"
//   /gzip-zeros/<n>         n zero bytes, gzip-compressed at level 9 (about 1000:1), chunked in
//                           16 KiB pieces, "Content-Encoding: gzip"
//   /zlib-zeros/<n>         n zero bytes, zlib-compressed at level 9, as a plain body
//   /endless                the pattern, chunked, for ever (until the client goes)
//   /range/<n>              n bytes of the pattern; honours "Range: bytes=N-" with 206 (and
//                           Content-Range), 416 when N >= n
//   /echo  (GET POST PUT)   200; body = the request body; headers X-Method, X-Content-Type,
//                           X-Accept-Encoding, X-Connection, X-Range echo the request's
//   /slow-sink (PUT)        reads the body in pieces, 2 ms apart; 200 "got <bytes>"
//   /gated-sink (PUT)       reads 64 KiB of the body, then waits for OpenGate() before the rest;
//                           200 "got <bytes>"
//   /file-ok                alias of /ok with a Set-Cookie (to show cookies are not kept)
// Every request to these routes is counted (hits(path)) and its headers kept (lastHeader(path,
// name)). More routes and mount points are given to the constructor.
#pragma once

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/Engine.h"

namespace nettest {

// Steps engine frames until `done()` holds or `capMs` of wall-clock time passed; true if done.
inline bool StepUntil(const std::function<bool()>& done, int capMs = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine::Engine::Step(0.016f);
  }
  return true;
}

// A fresh folder under the system temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qel-net-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& rel) const { return (path_ / rel).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A port on 127.0.0.1 where nothing listens (bound, then released).
inline int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Deterministic body bytes: byte i is (i * 31 + 7) mod 251.
inline std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) % 251);
  return s;
}

// zlib stream (windowBits 15) or gzip stream (windowBits 31) of `data`.
inline std::string Compress(const std::string& data, bool gzip, int level = Z_BEST_SPEED) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

class TestServer {
 public:
  // `extraRoutes` adds routes and mount points before the server listens: once its thread runs,
  // the route tables are read there without a lock, so none may change afterwards.
  explicit TestServer(const std::function<void(httplib::Server&)>& extraRoutes = {}) {
    AddRoutes();
    if (extraRoutes) extraRoutes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~TestServer() { Stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }
  std::string lastHeader(const std::string& path, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = headers_.find(path);
    if (it == headers_.end()) return "";
    auto h = it->second.find(name);
    return h == it->second.end() ? "" : h->second;
  }

  // Releases stalled handlers and stops listening (the destructor calls it).
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }


  // Lets /gated-sink go on.
  void OpenGate() {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
    }
    wake_.notify_all();
  }

 private:
  void Note(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    ++hits_[req.path];
    auto& h = headers_[req.path];
    h.clear();
    for (auto& [k, v] : req.headers) h[k] = v;
  }

  // Waits until the server stops or `ms` passes; true when stopping.
  bool WaitStop(int ms) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
  }

  static std::size_t Size(const httplib::Request& req) { return std::stoul(req.matches[1].str()); }

  void AddRoutes() {
    auto& s = server_;
    s.set_keep_alive_max_count(100);
    s.set_tcp_nodelay(true);  // no Nagle delay between a response's headers and its body
    s.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content("hello world", "text/plain");
    });
    s.Get("/file-ok", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_header("Set-Cookie", "session=1");
      res.set_content("hello world", "text/plain");
    });
    s.Get(R"(/bytes/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content(Pattern(Size(req)), "application/octet-stream");
    });
    s.Get(R"(/chunked/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      auto body = std::make_shared<std::string>(Pattern(Size(req)));
      res.set_chunked_content_provider("application/octet-stream", [body](size_t off, httplib::DataSink& sink) {
        if (off < body->size()) {
          size_t n = std::min<size_t>(8192, body->size() - off);
          sink.write(body->data() + off, n);
        } else {
          sink.done();
        }
        return true;
      });
    });
    s.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.status = std::stoi(req.matches[1].str());
      res.set_content("status " + req.matches[1].str(), "text/plain");
    });
    s.Get("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_redirect("/ok");
    });
    s.Get("/drop", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content_provider(100000, "application/octet-stream", [](size_t off, size_t, httplib::DataSink& sink) {
        if (off > 0) return false;  // closes the connection short of the announced length
        std::string piece = Pattern(1000);
        sink.write(piece.data(), piece.size());
        return true;
      });
    });
    s.Get("/stall", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content_provider(100000, "application/octet-stream", [this](size_t off, size_t, httplib::DataSink& sink) {
        if (off > 0) {
          WaitStop(60000);
          return false;
        }
        std::string piece = Pattern(1000);
        sink.write(piece.data(), piece.size());
        return true;
      });
    });
    s.Get("/stall-headers", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      WaitStop(60000);
      res.status = 503;
    });
    s.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      auto body = std::make_shared<std::string>(Pattern(Size(req)));
      res.set_content_provider(body->size(), "application/octet-stream",
                               [this, body](size_t off, size_t, httplib::DataSink& sink) {
                                 if (off > 0 && WaitStop(5)) return false;
                                 size_t n = std::min<size_t>(4096, body->size() - off);
                                 sink.write(body->data() + off, n);
                                 return true;
                               });
    });
    s.Get(R"(/slow-chunked/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      auto body = std::make_shared<std::string>(Pattern(Size(req)));
      res.set_chunked_content_provider("application/octet-stream", [this, body](size_t off, httplib::DataSink& sink) {
        if (off >= body->size()) {
          sink.done();
          return true;
        }
        if (off > 0 && WaitStop(5)) return false;
        sink.write(body->data() + off, std::min<size_t>(4096, body->size() - off));
        return true;
      });
    });
    s.Put("/slow-sink", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      Note(req);
      std::size_t got = 0;
      read([&](const char*, size_t n) {
        got += n;
        return !WaitStop(2);
      });
      res.set_content("got " + std::to_string(got), "text/plain");
    });
    s.Put("/gated-sink", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      Note(req);
      std::size_t got = 0;
      read([&](const char*, size_t n) {
        got += n;
        if (got >= 65536) {
          std::unique_lock lock(mutex_);
          wake_.wait_for(lock, std::chrono::seconds(30), [this] { return gateOpen_ || stopping_; });
        }
        return true;
      });
      res.set_content("got " + std::to_string(got), "text/plain");
    });
    for (bool gzip : {true, false}) {
      s.Get(gzip ? R"(/gzip/(\d+))" : R"(/deflate/(\d+))", [this, gzip](const httplib::Request& req, httplib::Response& res) {
        Note(req);
        res.set_header("Content-Encoding", gzip ? "gzip" : "deflate");
        res.set_content(Compress(Pattern(Size(req)), gzip), "application/octet-stream");
      });
    }
    s.Get(R"(/gzip-zeros/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_header("Content-Encoding", "gzip");
      auto body = std::make_shared<std::string>(Compress(std::string(Size(req), '\0'), true, Z_BEST_COMPRESSION));
      res.set_chunked_content_provider("application/octet-stream", [body](size_t off, httplib::DataSink& sink) {
        if (off < body->size())
          sink.write(body->data() + off, std::min<size_t>(16384, body->size() - off));
        else
          sink.done();
        return true;
      });
    });
    s.Get(R"(/zlib-zeros/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_content(Compress(std::string(Size(req), '\0'), false, Z_BEST_COMPRESSION), "application/octet-stream");
    });
    s.Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        static const std::string piece = Pattern(65536);
        return !WaitStop(0) && sink.write(piece.data(), piece.size());
      });
    });
    s.Get(R"(/range/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      // The library answers a satisfiable "bytes=N-" with 206 and Content-Range itself.
      std::size_t n = Size(req);
      std::string range = req.get_header_value("Range");
      if (range.rfind("bytes=", 0) == 0 && std::stoul(range.substr(6)) >= n) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(n));
        return;
      }
      auto body = std::make_shared<std::string>(Pattern(n));
      res.set_content_provider(n, "application/octet-stream", [body](size_t off, size_t len, httplib::DataSink& sink) {
        sink.write(body->data() + off, std::min<size_t>(len, body->size() - off));
        return true;
      });
    });
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      Note(req);
      res.set_header("X-Method", req.method);
      for (const char* h : {"Content-Type", "Accept-Encoding", "Connection", "Range"})
        res.set_header(std::string("X-") + h, req.get_header_value(h));
      res.set_content(req.body, "application/octet-stream");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool gateOpen_ = false;
  std::map<std::string, int> hits_;
  std::map<std::string, std::map<std::string, std::string>> headers_;
};

// A TCP server on 127.0.0.1 that answers every connection with fixed raw bytes (after reading
// the request head) and closes it: responses no HTTP library would send.
class RawServer {
 public:
  explicit RawServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("raw server: no port");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits() const { return hits_.load(); }

 private:
  void Serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      ++hits_;
      ::send(c, response_.data(), response_.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> hits_{0};
  std::thread thread_;
};

}  // namespace nettest
