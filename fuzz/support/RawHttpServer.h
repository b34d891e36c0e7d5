// A loopback TCP server that answers every connection with the same raw bytes, for the HTTP
// harnesses: it reads the request head, writes the response it holds, and closes. Any
// "Location" header of the response is pointed back at this server, so a redirect never
// leaves the machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace fuzz {

class RawHttpServer {
 public:
  RawHttpServer();
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:<port>/<path>"
  std::string Url(const std::string& path = "fuzz") const;
  // The bytes every following connection gets, with Location headers rewritten.
  void SetResponse(std::span<const std::uint8_t> bytes);
  // The response as served (after the rewrite).
  std::string response() const;

 private:
  void Serve();
  void Answer(int fd);

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string response_;
  std::thread thread_;
};

}  // namespace fuzz
