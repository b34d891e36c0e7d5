// The engine's network transport: one libcurl multi handle on a network thread of its own, the
// process-wide HTTP settings, and the main-thread continuation queue.
//
// WebRequest and AsyncHttpClient transfers run on the network thread from the moment they are
// sent: it receives, decodes and hands the body to download handlers (a file handler writes its
// file there). The main thread sees what the network thread has published only inside Poll(),
// which the frame loop calls in its NetworkPoll phase: completions, progress, response headers
// and the continuations of the async client all become visible there, in that phase, never in
// the frame a request was sent in. BlockingHttpRequest runs its own transfers on the calling
// (pool) thread and shares only the settings below.
//
// Certificate and host-name validation are always on; there is deliberately no switch to turn
// them off (tests use plain http on loopback).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Connection settings of the whole process.
struct HttpSettings {
  int connectionsPerServer = 512;
  int connectionRecords = 128;  // cached connections kept for reuse
  long keepAliveIdleMs = 7200000;
  long keepAliveIntervalMs = 1000;
};

// Limits on what servers send (process-wide; read by the network and pool threads). A body kept
// in memory (DownloadHandlerBuffer and the typed memory handlers) fails its request once it
// passes maxBufferedBytes. A body with a content coding (gzip, deflate, br), and every stream
// inflated by ZipUtil, fails once its decoded bytes pass maxDecodedBytes, or, past the first
// MiB, pass maxDecodeRatio times the encoded bytes taken so far.
struct BodyLimits {
  std::uint64_t maxBufferedBytes = std::uint64_t{256} << 20;
  std::uint64_t maxDecodedBytes = std::uint64_t{1} << 30;
  std::uint64_t maxDecodeRatio = 200;
};

// Transport outcome without (or beside) an HTTP status; names come from TransportStatusName.
enum class HttpTransportStatus : int {
  Success = 0,
  NameResolutionFailure = 1,
  ConnectFailure = 2,
  ReceiveFailure = 3,
  SendFailure = 4,
  RequestCanceled = 6,
  ProtocolError = 7,  // the server answered with an error status
  ConnectionClosed = 8,
  TrustFailure = 9,
  SecureChannelFailure = 10,
  ServerProtocolViolation = 11,
  Timeout = 14,
  UnknownError = 16,
};

// "NameResolutionFailure", "Timeout", ...
const char* TransportStatusName(HttpTransportStatus status);
// Name of an HTTP status ("OK", "NotFound", "InternalServerError"); the number as text when
// unknown.
std::string HttpStatusName(int status);
// Standard reason phrase ("Not Found"); "" when unknown.
const char* HttpReasonPhrase(int status);

class NetTransport {
 public:
  // Re-applies the connection settings with `connectionsPerServer` = limit (limit <= 0 keeps the
  // current value). Affects transfers started afterwards.
  static void ConfigureConnections(int connectionsPerServer);
  static HttpSettings settings();
  // The body limits; a field of 0 keeps its current value. Affects bodies received afterwards.
  static void SetBodyLimits(const BodyLimits& limits);
  static BodyLimits bodyLimits();

  // Whether the linked libcurl decodes "br" content.
  static bool SupportsBrotli();
  // The encodings the transport decodes, as an Accept-Encoding value ("gzip, deflate[, br]").
  static std::string SupportedEncodings();
  // Keeps from an Accept-Encoding value only the encodings the transport can decode.
  static std::string FilterAcceptEncoding(std::string_view requested);

  // Posts `fn` to the main-thread continuation queue (any thread). Poll runs what was queued
  // before it started; what a continuation queues runs at the next Poll.
  static void Post(std::function<void()> fn);

  // The network phase of a frame: takes what the network thread has published (completions,
  // progress, headers), raises the completions and drains the continuation queue. Called by the
  // frame loop (NetworkPoll phase); main thread.
  static void Poll();

  // Transfers started and not yet ended (web requests and async client requests).
  static int activeTransfers();
  // Requests the transport still visits at each network phase: those in flight, and ended ones
  // whose body a reader has not taken yet (or cancelled).
  static int liveRequests();

  // Aborts and drops every request (no callbacks run), stops the network thread (the next
  // request starts it again), clears the continuation queue, aborts blocking requests, shuts the
  // thread pool down and restores the default settings and body limits.
  static void ResetForTests();
};

}  // namespace engine
