#include "engine/SourceText.h"

namespace engine {

std::string SourceFileText(std::string_view file) {
  // From the repository's last top folder in the path: a checkout inside another folder of
  // such a name keeps its own.
  std::size_t at = std::string_view::npos;
  for (std::string_view top : {"src/", "tests/", "bench/", "fuzz/"})
    for (auto pos = file.find(top); pos != std::string_view::npos; pos = file.find(top, pos + 1))
      if ((pos == 0 || file[pos - 1] == '/') && (at == std::string_view::npos || pos > at)) at = pos;
  if (at != std::string_view::npos) return std::string(file.substr(at));
  const auto slash = file.rfind('/');
  return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

namespace {

// What may follow a member function's parameter list.
bool OnlyQualifiers(std::string_view tail) {
  while (!tail.empty()) {
    if (tail.front() == ' ' || tail.front() == '&') {
      tail.remove_prefix(1);
      continue;
    }
    bool known = false;
    for (std::string_view q : {"const", "volatile", "noexcept"})
      if (tail.substr(0, q.size()) == q) {
        tail.remove_prefix(q.size());
        known = true;
      }
    if (!known) return false;
  }
  return true;
}

}  // namespace

std::string FunctionText(std::string_view f) {
  // "R ns::Cls::Name(args) const [with T = ...]" -> "ns::Cls::Name"
  if (auto with = f.find(" [with "); with != std::string_view::npos) f = f.substr(0, with);
  // The parameter list: the parenthesis that closes last, and the one that opens it.
  const auto close = f.rfind(')');
  if (close != std::string_view::npos && OnlyQualifiers(f.substr(close + 1))) {
    int depth = 0;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = close + 1; i-- > 0;) {
      if (f[i] == ')') ++depth;
      if (f[i] == '(' && --depth == 0) {
        open = i;
        break;
      }
    }
    if (open != std::string_view::npos && open > 0) f = f.substr(0, open);
  }
  // The return type: what stands before the last space outside angle brackets.
  int angle = 0;
  for (std::size_t i = f.size(); i-- > 0;) {
    if (f[i] == '>') ++angle;
    if (f[i] == '<') --angle;
    if (f[i] == ' ' && angle == 0) {
      f = f.substr(i + 1);
      break;
    }
  }
  // Template arguments of the name's last part.
  std::string out(f);
  if (!out.empty() && out.back() == '>' && out.rfind("operator", 0) == std::string::npos) {
    int depth = 0;
    for (std::size_t i = out.size(); i-- > 0;) {
      if (out[i] == '>') ++depth;
      if (out[i] == '<' && --depth == 0) {
        if (i > 0 && out[i - 1] != ':') out.erase(i);
        break;
      }
    }
  }
  return out;
}

}  // namespace engine
