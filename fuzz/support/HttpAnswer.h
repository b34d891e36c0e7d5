// What an HTTP harness can tell of the raw bytes it serves by itself, without any HTTP library:
// the status of the final answer and, when that answer is plain and well formed, its body.
#pragma once

#include <string>

namespace fuzz {

struct HttpAnswer {
  int status = 0;      // of the first status line that is not 1xx; 0 when there is none
  bool plain = false;  // the body below is certain
  std::string body;
};

// Plain: every head line is printable ASCII (a status line "HTTP/1.x NNN ...", then
// "name: value" lines with a name of no white space, so no folded line), interim 1xx answers before it are well formed too, there is exactly one
// Content-Length (decimal, up to 9 digits), no Transfer-Encoding, Content-Encoding or Location,
// the status is not one without a body (204, 304), and at least that many bytes follow the head.
HttpAnswer ReadHttpAnswer(const std::string& sent);

}  // namespace fuzz
