// Reads a class declaration from a project header for the hotfix audit: its public and
// protected member functions (name, overload count, static or not, constructors) and the slot
// members it declares. A light lexer for the project's own style of headers, not a C++ parser:
// comments, strings and bodies are skipped; a declaration is whatever ends in ';' or in a body.
#pragma once

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hotfixscan {

struct ScannedClass {
  // name -> overload count (constructors excluded). A member template beside a plain overload of
  // the same name is the port's variadic form of that overload and forwards to it, so it is not
  // counted; a name declared only as templates counts once.
  std::map<std::string, int> functions;
  int constructors = 0;                  // declared, without copies, moves and deleted ones
  int defaultedConstructors = 0;         // "= default": no body, so no slot check
  bool onlyStatic = true;                // no instance function and no instance field
  std::set<std::string> slots;           // "Hotfix0_Name", "c_Hotfix0_ctor"
};

inline std::string StripCommentsAndStrings(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      out += '\n';
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (s[i] == '"' || s[i] == '\'') {
      const char q = s[i];
      for (++i; i < s.size() && s[i] != q; ++i)
        if (s[i] == '\\') ++i;
      out += q;
      out += q;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

inline std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\n\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\n\r") - b + 1);
}

inline bool StartsWithWord(const std::string& s, const std::string& w) {
  return s.compare(0, w.size(), w) == 0 && (s.size() == w.size() || !IsIdent(s[w.size()]));
}

// The name before the first '(' outside template arguments, when the declaration is a function
// (not a variable: no '=' before it). "~X" for a destructor.
inline std::optional<std::string> FunctionName(std::string s) {
  s = Trim(s);
  if (StartsWithWord(s, "template")) {
    int depth = 0;
    std::size_t i = s.find('<');
    for (; i < s.size(); ++i) {
      if (s[i] == '<') ++depth;
      if (s[i] == '>' && --depth == 0) break;
    }
    s = Trim(s.substr(i + 1));
  }
  for (const char* w : {"class", "struct", "enum", "union", "using", "friend", "typedef"})
    if (StartsWithWord(s, w)) return std::nullopt;
  int angle = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') ++angle;
    if (s[i] == '>' && angle > 0) --angle;
    if (angle) continue;
    if (s[i] == '=' || s[i] == '{') return std::nullopt;
    if (s[i] == '(') {
      std::size_t e = i;
      while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
      std::size_t b = e;
      while (b > 0 && IsIdent(s[b - 1])) --b;
      if (b == e) return std::nullopt;
      std::string name = s.substr(b, e - b);
      if (b > 0 && s[b - 1] == '~') name = "~" + name;
      if (s.compare(0, 8, "operator") == 0 || s.find("operator") != std::string::npos) return std::nullopt;
      return name;
    }
  }
  return std::nullopt;
}

// Scans `className` (a simple name; nested classes are found too) in the header at `path`.
inline std::optional<ScannedClass> ScanClass(const std::string& path, const std::string& className) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  std::string src = StripCommentsAndStrings(buf.str());
  // The type macro ends without ';': drop it so it does not swallow the next declaration.
  for (std::size_t at = src.find("QEL_TYPE("); at != std::string::npos; at = src.find("QEL_TYPE(", at)) {
    const std::size_t close = src.find(')', at);
    if (close == std::string::npos) break;
    src.erase(at, close - at + 1);
  }

  // "class Name" or "struct Name" followed by bases and the body.
  std::size_t open = std::string::npos;
  bool isStruct = false;
  for (const char* kw : {"class ", "struct "}) {
    const std::string head = std::string(kw) + className;
    for (std::size_t at = src.find(head); at != std::string::npos; at = src.find(head, at + 1)) {
      const std::size_t after = at + head.size();
      if (after < src.size() && IsIdent(src[after])) continue;
      if (at > 0 && IsIdent(src[at - 1])) continue;
      const std::size_t brace = src.find_first_of("{;", after);
      if (brace == std::string::npos || src[brace] == ';') continue;
      open = brace;
      isStruct = kw[0] == 's';
      break;
    }
    if (open != std::string::npos) break;
  }
  if (open == std::string::npos) return std::nullopt;

  ScannedClass out;
  std::map<std::string, int> templates;
  std::string access = isStruct ? "public" : "private";
  std::string stmt;
  auto finish = [&](const std::string& raw) {
    const std::string s = Trim(raw);
    if (s.empty()) return;
    if (s.find("HotfixSlot<") != std::string::npos) {
      std::size_t e = s.size();
      std::size_t b = e;
      while (b > 0 && IsIdent(s[b - 1])) --b;
      out.slots.insert(s.substr(b, e - b));
      return;
    }
    const auto name = FunctionName(s);
    const bool isStatic = StartsWithWord(s, "static") || s.find(" static ") != std::string::npos ||
                          StartsWithWord(s, "friend") || StartsWithWord(s, "using") ||
                          StartsWithWord(s, "enum") || StartsWithWord(s, "struct") || StartsWithWord(s, "class");
    if (!name) {
      // A field (or a type): an instance field makes the class instantiable.
      if (!isStatic && !StartsWithWord(s, "template") && s.find('(') == std::string::npos &&
          s.find("QEL_TYPE") == std::string::npos)
        out.onlyStatic = false;
      return;
    }
    bool upper = true;
    for (char c : *name) upper = upper && !std::islower(static_cast<unsigned char>(c));
    if (upper || (*name)[0] == '~') return;  // macros, destructors
    if (*name == className) {
      if (s.find("= delete") != std::string::npos) return;
      if (s.find("const " + className + "&") != std::string::npos || s.find(className + "&&") != std::string::npos)
        return;  // copies and moves
      if (access != "private") ++out.constructors;
      if (s.find("= default") != std::string::npos) ++out.defaultedConstructors;
      out.onlyStatic = false;
      return;
    }
    if (!isStatic) out.onlyStatic = false;
    if (access == "private") return;
    if (s.find("= 0") != std::string::npos && s.rfind("= 0") + 3 >= s.size()) return;  // abstract: no body
    if (StartsWithWord(s, "template"))
      ++templates[*name];
    else
      ++out.functions[*name];
  };

  int depth = 0;
  for (std::size_t i = open + 1; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '{') {
      // A body or an initialiser at this level: skipped whole.
      int d = 1;
      std::size_t j = i + 1;
      for (; j < src.size() && d; ++j) {
        if (src[j] == '{') ++d;
        if (src[j] == '}') --d;
      }
      if (FunctionName(stmt)) {
        finish(stmt);
        stmt.clear();
      } else {
        stmt += " {} ";
      }
      i = j - 1;
      continue;
    }
    if (c == '}') {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (c == ';') {
      finish(stmt);
      stmt.clear();
      continue;
    }
    stmt += c;
    const std::string t = Trim(stmt);
    for (const char* a : {"public", "protected", "private"}) {
      const std::string label = std::string(a) + ":";
      if (t == label || (t.size() > label.size() && t.compare(t.size() - label.size(), label.size(), label) == 0 &&
                         Trim(t.substr(0, t.size() - label.size())).empty())) {
        access = a;
        stmt.clear();
      }
    }
  }
  for (const auto& [name, count] : templates) out.functions.try_emplace(name, 1);
  return out;
}

}  // namespace hotfixscan
