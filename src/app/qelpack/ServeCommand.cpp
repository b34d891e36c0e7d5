// qelpack serve: a loopback content host for development and tests (StaticServer.h). It serves
// until it is interrupted (SIGINT or SIGTERM). A real deployment puts the same folder on any
// HTTP server or CDN (docs/formats.md, "Packages").
#include <signal.h>

#include <limits>

#include "app/qelpack/Commands.h"
#include "app/qelpack/StaticServer.h"

namespace qelpack {

int CmdServe(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--port", true}}, 1);
  int port = 8080;
  if (const auto text = p.Option("--port")) {
    if (text->empty() || text->size() > 5 || text->find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(*text) > 65535)
      throw UsageError("--port: \"" + *text + "\" is not a port (0 to 65535; 0 picks a free one)");
    port = std::stoi(*text);
  }
  // The signals wait for sigwait below instead of ending the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  StaticServer server(p.positionals[0]);
  const int bound = server.Start(port);
  out << "serving " << p.positionals[0] << " on http://127.0.0.1:" << bound << "/" << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.Stop();
  out << "stopped" << std::endl;
  return kExitOk;
}

}  // namespace qelpack
