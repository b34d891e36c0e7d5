/*
 * Walks the registry's manifest and writes it as Markdown: classes first, then free functions,
 * then enumerations. Member renders one entry according to its kind, with the argument and result
 * types the registry gives for it. Constants are the exception: their values are read from the
 * live Lua state, so the exports must already be in that state when the text is made. Free
 * functions are wrapped in a temporary class and member so that they pass through the same
 * rendering.
 */
#include "app/qel/ExportsReference.h"

#include <fmt/format.h>

#include <sstream>

#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace qel {
namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Empty when there are no results, so the line ends at the closing parenthesis; two results give "
// -> integer, string".
std::string Results(const luabind::LuaSignature& s) {
  return s.results.empty() ? "" : " -> " + Join(s.results);
}

// The value of a constant as Lua reads it from the class table.
std::string ConstantValue(lua_State* L, const std::string& table, const std::string& name) {
  // Follows a dotted name from the globals, one table per part: "a.B" reads "a", then "B" inside
  // it. Each step removes the parent, so one value stays on the stack and the final pop leaves it
  // as it was found.
  lua_pushglobaltable(L);
  std::size_t begin = 0;
  for (;;) {
    const std::size_t dot = table.find('.', begin);
    const std::string part = table.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
    lua_pushlstring(L, part.data(), part.size());
    // Raw reads run no metamethods, so generating the reference triggers no script-visible getter.
    // They need a real table, which the check below ensures before the next step.
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1) || dot == std::string::npos) break;
    begin = dot + 1;
  }
  // Stays "?" when the path does not end at a table.
  std::string value = "?";
  if (lua_istable(L, -1)) {
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    switch (lua_type(L, -1)) {
      case LUA_TNUMBER:
        // Integers are printed as integers because a double would round values beyond 2^53.
        value = lua_isinteger(L, -1) ? std::to_string(lua_tointeger(L, -1)) : fmt::format("{}", lua_tonumber(L, -1));
        break;
      case LUA_TSTRING: value = fmt::format("\"{}\"", lua_tostring(L, -1)); break;
      case LUA_TBOOLEAN: value = lua_toboolean(L, -1) ? "true" : "false"; break;
      // Other types show their type name, so a constant absent from the table reads "nil".
      default: value = luaL_typename(L, -1); break;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return value;
}

void Member(std::ostringstream& out, luabind::Registry& r, lua_State* L, const luabind::ManifestClass& cls,
            const luabind::ManifestMember& m) {
  const std::string& c = cls.name;
  const auto sigs = r.LuaSignatures(cls, m);
  const std::string& k = m.kind;
  // One line per overload. A member without signatures still gets a line, made from an empty
  // signature, so it is not lost from the reference.
  auto each = [&](auto line) {
    if (sigs.empty()) out << "- " << line(luabind::LuaSignature{}) << "\n";
    for (const auto& s : sigs) out << "- " << line(s) << "\n";
  };
  if (k == "ctor") {
    each([&](const auto& s) { return fmt::format("`{}({}){}` (constructor)", c, Join(s.params), Results(s)); });
  } else if (k == "method" || k == "baseCall") {
    each([&](const auto& s) {
      return fmt::format("`obj:{}({}){}`{}", m.name, Join(s.params), Results(s), k == "baseCall" ? " (base call)" : "");
    });
  } else if (k == "static" || k == "function") {
    each([&](const auto& s) { return fmt::format("`{}.{}({}){}`", c, m.name, Join(s.params), Results(s)); });
  } else if (k == "metamethod") {
    each([&](const auto& s) { return fmt::format("`{}({}){}` (metamethod)", m.name, Join(s.params), Results(s)); });
  } else if (k == "property" || k == "field" || k == "staticProperty" || k == "staticField") {
    // True when the kind begins with "static": staticProperty and staticField are written with the
    // class name, property and field with "obj".
    const bool isStatic = k.rfind("static", 0) == 0;
    // The type is the first result of the first signature, or the word "value" when there is none.
    const std::string type = !sigs.empty() && !sigs.front().results.empty() ? sigs.front().results.front() : "value";
    out << fmt::format("- `{}.{}`: {} ({})\n", isStatic ? c : "obj", m.name, type,
                       m.readable && m.writable ? "read and write" : m.writable ? "write only" : "read only");
  } else if (k == "event" || k == "staticEvent") {
    out << fmt::format("- `{}.{}`: event (`= fn` replaces the handlers, `= nil` clears them, `+ fn` and `- fn` "
                       "add and remove one)\n",
                       k == "staticEvent" ? c : "obj", m.name);
  } else if (k == "constant") {
    out << fmt::format("- `{}.{}` = {}\n", c, m.name, ConstantValue(L, c, m.name));
  } else if (k == "hotfix") {
    each([&](const auto& s) {
      return fmt::format("`{}.{} = function({}){}` (hotfix slot)", c, m.name, Join(s.params), Results(s));
    });
  } else {
    // A kind not handled above is listed under its raw name instead of being dropped, so an
    // addition to the manifest shows up here.
    out << fmt::format("- `{}` {}\n", m.name, k);
  }
}

}  // namespace

std::string ExportsReference(luabind::Registry& r) {
  const luabind::Manifest manifest = r.Manifest();
  lua_State* L = r.L();
  std::ostringstream out;
  // This text explains the notation that Member produces, so a change to the formats there needs a
  // matching change here.
  out << "# Lua API reference\n\n"
         "What the framework's scripts can reach, generated from the Lua binding's registry by `qel lua --exports`\n"
         "(the environment of `qel lua`; `qel run` gives the game the same exports without the table `qel`).\n"
         "Regenerate it after changing an export: `scripts/run lua --exports > docs/lua-api.md`.\n\n"
         "Types are as a script passes and receives them: `nil`, `boolean`, `integer`, `number`, `string`,\n"
         "`function`, `table`, a class of this reference, or `X or nil`. `obj` is an instance; a method's\n"
         "instance (`obj:Name(...)`) is not listed among its arguments. Several lines of one name are its\n"
         "overloads. A hotfix slot takes a Lua function with the listed arguments (the instance first for\n"
         "an instance operation) and results, or nil to clear it. A C++ type name (`engine::WebRequest`)\n"
         "stands for an object of a class that is not exported: a script can hold it and hand it back.\n\n";
  out << "## Classes\n\n";
  for (const auto& cls : manifest.classes) {
    out << "### " << cls.name << "\n\n";
    if (!cls.bases.empty()) out << "Bases: " << Join(cls.bases) << "\n\n";
    if (cls.members.empty()) out << "No members.\n";
    for (const auto& m : cls.members) Member(out, r, L, cls, m);
    out << "\n";
  }
  if (!manifest.functions.empty()) {
    out << "## Functions\n\n";
    for (const auto& [table, name] : manifest.functions) {
      // The "function" branch of Member uses just the owner's name, the member's name and the
      // signatures, so the other fields keep their defaults.
      luabind::ManifestClass owner;
      owner.name = table;
      luabind::ManifestMember m;
      m.name = name;
      m.kind = "function";
      Member(out, r, L, owner, m);
    }
    out << "\n";
  }
  if (!manifest.enums.empty()) {
    out << "## Enumerations\n\n";
    for (const auto& e : manifest.enums) {
      out << "### " << e.name << "\n\n";
      for (const auto& [name, value] : e.values) out << fmt::format("- `{}.{}` = {}\n", e.name, name, value);
      out << "\n";
    }
  }
  // Each section ends with a blank line; trimming leaves one line break at the end, so "x\n\n\n"
  // becomes "x\n".
  std::string text = out.str();
  while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}

}  // namespace qel
