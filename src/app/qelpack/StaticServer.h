// The read-only content host of `qelpack serve`: the regular files under one folder over HTTP on
// 127.0.0.1, for GET and HEAD, with single and multiple byte ranges. Nothing else is answered:
// no listing (a folder is 404), no path with an empty, "." or ".." segment, a backslash or a
// NUL, no file whose real path (links followed) lies outside the folder, no method that writes.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace qelpack {

class StaticServer {
 public:
  // Throws Failure when `root` is not a folder.
  explicit StaticServer(const std::string& root);
  ~StaticServer();
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and serves on a thread of its own; the port in use.
  // Throws Failure when the port cannot be bound.
  int Start(int port);
  // Stops serving and joins the thread (also done by the destructor).
  void Stop();

  // The file of a request path ("/d3/a.ab"), or none when it is not one to serve.
  std::optional<std::string> Resolve(std::string_view requestPath) const;

 private:
  std::string root_;  // canonical, no trailing "/"
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace qelpack
