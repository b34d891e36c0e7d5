/*
 * Turns a package description from JSON bytes into a PackageDesc and back, and checks it on the
 * way in. Parsing bounds the bracket depth, lets the JSON library build the document, reads it
 * member by member through Reader into items and children, and then runs Validate, which resolves
 * the ids between items and ends with CheckNesting. A broken rule throws Failure from wherever it
 * is found, and the public functions turn that into false and an error text. Writing uses the same
 * name tables as reading and leaves out many members at their defaults, so reader and writer have
 * to change together.
 */
#include "ui/PackageDescription.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace ui {
namespace {

using Json = nlohmann::json;

// Both must match exactly. The refusal messages in ParsePackageDescription spell these values out
// as text, so a change here needs one there.
constexpr const char* kFormat = "qel-uipackage";
constexpr int kVersion = 1;
// The 6 levels are the document, its items, an item, its children, a child, and that child's shape
// or scale.
constexpr int kMaxJsonDepth = 16;       // the format nests 6 deep at most
constexpr int kMaxNesting = 32;         // components inside components
constexpr int kMaxTextureSide = 16384;  // atlases
constexpr std::size_t kMaxNameBytes = 256;

// Caught by ParsePackageDescription and ValidatePackageDescription. It has no std::exception base,
// so a handler for that type does not see it.
struct Failure {
  std::string text;
};

// The place is a path into the document, which gives messages such as items[2].children[0]:
// "alpha" is out of range. Being noreturn lets Enum end without a return value, and lets the code
// after a check rely on the check having passed.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Failure{where + ": " + what}; }

// Bracket depth of the document, counted outside strings, before the JSON library sees it.
bool DepthWithin(std::span<const std::uint8_t> bytes, int limit) {
  // Brackets inside strings must not count, and an escaped quote must not end a string: in "a\"["
  // the bracket is still text. Closing brackets are not matched to opening ones here; a mismatched
  // document can get past this function and is then refused by the parser.
  int depth = 0;
  bool inString = false, escaped = false;
  for (std::uint8_t c : bytes) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// ---- typed reads of one object's members

class Reader {
 public:
  // Keeps a reference to the JSON object, which has to outlive the Reader. The check uses where_
  // and not the parameter, because the parameter has been moved from by then.
  Reader(const Json& obj, std::string where) : obj_(obj), where_(std::move(where)) {
    if (!obj_.is_object()) Fail(where_, "must be an object");
  }
  const std::string& where() const { return where_; }
  bool Has(const char* key) const { return obj_.contains(key); }

  // The typed reads share one pattern: a missing member gives the default, a present one of the
  // wrong type fails, and an explicit null counts as present and so fails too. Members that no
  // read asks for are ignored.
  std::string Text(const char* key, const std::string& def = {}, std::size_t maxBytes = PackageLimits::kMaxTextBytes) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return def;
    if (!it->is_string()) Fail(where_, std::string("\"") + key + "\" must be a text");
    const std::string& s = it->get_ref<const std::string&>();
    if (s.size() > maxBytes) Fail(where_, std::string("\"") + key + "\" is too long");
    if (s.find('\0') != std::string::npos) Fail(where_, std::string("\"") + key + "\" holds a NUL character");
    return s;
  }
  // The missing member is checked first to tell it apart from an empty text, since Text would
  // return "" for both.
  std::string RequiredText(const char* key, std::size_t maxBytes = kMaxNameBytes) const {
    if (!Has(key)) Fail(where_, std::string("\"") + key + "\" is missing");
    std::string s = Text(key, {}, maxBytes);
    if (s.empty()) Fail(where_, std::string("\"") + key + "\" is empty");
    return s;
  }
  double Number(const char* key, double def, double lo, double hi) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return def;
    if (!it->is_number()) Fail(where_, std::string("\"") + key + "\" must be a number");
    const double v = it->get<double>();
    // The bounds are inclusive and apply to given values only, so a default may lie outside them.
    if (!std::isfinite(v) || v < lo || v > hi) Fail(where_, std::string("\"") + key + "\" is out of range");
    return v;
  }
  int Int(const char* key, int def, int lo, int hi) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return def;
    // A number written as 3.0 or 1e2 is a floating-point value to the JSON library and is refused,
    // although it is whole.
    if (!it->is_number_integer()) Fail(where_, std::string("\"") + key + "\" must be an integer");
    // Read at 64 bits and compared before the cast, so 4294967297 is refused and does not wrap to
    // 1.
    const std::int64_t v = it->get<std::int64_t>();
    if (v < lo || v > hi) Fail(where_, std::string("\"") + key + "\" is out of range");
    return static_cast<int>(v);
  }
  bool Bool(const char* key, bool def) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return def;
    if (!it->is_boolean()) Fail(where_, std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
  }
  // Null means the member is absent, while an empty array gives a non-null pointer. The pointer
  // leads into the parsed document and is good only as long as that lives.
  const Json* Array(const char* key, std::size_t maxCount) const {
    auto it = obj_.find(key);
    if (it == obj_.end()) return nullptr;
    if (!it->is_array()) Fail(where_, std::string("\"") + key + "\" must be an array");
    if (it->size() > maxCount) Fail(where_, std::string("\"") + key + "\" has too many entries");
    return &*it;
  }
  std::vector<std::string> Texts(const char* key, std::size_t maxCount) const {
    std::vector<std::string> out;
    if (const Json* a = Array(key, maxCount)) {
      for (const auto& v : *a) {
        if (!v.is_string()) Fail(where_, std::string("\"") + key + "\" must hold texts");
        const std::string& s = v.get_ref<const std::string&>();
        if (s.size() > PackageLimits::kMaxTextBytes || s.find('\0') != std::string::npos)
          Fail(where_, std::string("\"") + key + "\" holds a bad text");
        out.push_back(s);
      }
    }
    return out;
  }
  // [x, y, width, height] with a non-negative size.
  std::optional<engine::Rect> Rect(const char* key) const {
    const Json* a = Array(key, 4);
    if (!a) return std::nullopt;
    if (a->size() != 4) Fail(where_, std::string("\"") + key + "\" must be [x, y, width, height]");
    float v[4];
    for (int i = 0; i < 4; ++i) {
      const Json& e = (*a)[static_cast<std::size_t>(i)];
      if (!e.is_number()) Fail(where_, std::string("\"") + key + "\" must hold numbers");
      const double d = e.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > PackageLimits::kMaxCoordinate)
        Fail(where_, std::string("\"") + key + "\" is out of range");
      v[i] = static_cast<float>(d);
    }
    if (v[2] < 0 || v[3] < 0) Fail(where_, std::string("\"") + key + "\" has a negative size");
    return engine::Rect{v[0], v[1], v[2], v[3]};
  }
  engine::Color Color(const char* key, engine::Color def) const {
    if (!Has(key)) return def;
    const std::string s = Text(key);
    // "#rrggbb" or "#aarrggbb"
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') Fail(where_, std::string("\"") + key + "\" must be #rrggbb or #aarrggbb");
    // The order is alpha, red, green, blue, with alpha preset to opaque. "#ff8000" has n = 3 pairs
    // and starts at slot 1, so v becomes 255, 255, 128, 0: red 1, green about 0.5, blue 0, alpha
    // 1. "#80ff8000" has 4 pairs, starts at slot 0 and sets alpha to 128.
    unsigned v[4] = {255, 0, 0, 0};
    const std::size_t n = (s.size() - 1) / 2;
    const std::size_t first = n == 3 ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned byte = 0;
      for (int k = 0; k < 2; ++k) {
        const char c = s[1 + i * 2 + static_cast<std::size_t>(k)];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) Fail(where_, std::string("\"") + key + "\" is not a colour");
        byte = byte * 16 + static_cast<unsigned>(d);
      }
      v[first + i] = byte;
    }
    return {v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f, v[0] / 255.0f};
  }
  template <class E>
  E Enum(const char* key, E def, std::initializer_list<std::pair<const char*, E>> names) const {
    if (!Has(key)) return def;
    const std::string s = Text(key);
    for (auto& [n, e] : names)
      if (s == n) return e;
    Fail(where_, std::string("\"") + key + "\" has an unknown value \"" + s + "\"");
  }

 private:
  const Json& obj_;
  std::string where_;
};

// These name tables serve both reading and writing, so a new enum value gets its name once for
// both directions.
constexpr std::initializer_list<std::pair<const char*, AlignType>> kAligns = {
    {"left", AlignType::Left}, {"center", AlignType::Center}, {"right", AlignType::Right}};
constexpr std::initializer_list<std::pair<const char*, VertAlignType>> kVertAligns = {
    {"top", VertAlignType::Top}, {"middle", VertAlignType::Middle}, {"bottom", VertAlignType::Bottom}};
constexpr std::initializer_list<std::pair<const char*, FillType>> kFills = {
    {"none", FillType::None},           {"scale", FillType::Scale},
    {"scaleMatchHeight", FillType::ScaleMatchHeight}, {"scaleMatchWidth", FillType::ScaleMatchWidth},
    {"scaleFree", FillType::ScaleFree}, {"scaleNoBorder", FillType::ScaleNoBorder}};
constexpr std::initializer_list<std::pair<const char*, PackageItemType>> kItemTypes = {
    {"image", PackageItemType::Image}, {"movieclip", PackageItemType::MovieClip},
    {"sound", PackageItemType::Sound}, {"component", PackageItemType::Component},
    {"atlas", PackageItemType::Atlas}, {"font", PackageItemType::Font},
    {"misc", PackageItemType::Misc}};
// The kinds a component item can make.
constexpr std::initializer_list<std::pair<const char*, ObjectType>> kExtensions = {
    {"component", ObjectType::Component},     {"button", ObjectType::Button},
    {"label", ObjectType::Label},             {"progressbar", ObjectType::ProgressBar},
    {"slider", ObjectType::Slider},           {"scrollbar", ObjectType::ScrollBar},
    {"combobox", ObjectType::ComboBox}};

// A value with no entry gives "", which reading refuses as a name.
template <class E>
const char* NameOf(E value, std::initializer_list<std::pair<const char*, E>> names) {
  for (auto& [n, e] : names)
    if (e == value) return n;
  return "";
}

// File names end up in resource-callback names, and from there in paths: plain names only.
bool IsPlainFileName(const std::string& s) {
  if (s.empty() || s.size() > kMaxNameBytes || s == "." || s == "..") return false;
  // Separators, colons and control characters are refused anywhere, but dots only when the whole
  // name is "." or "..", so "a..b" passes. The cast matters where char is signed: without it,
  // UTF-8 bytes from 0x80 up would be negative and count as below 0x20.
  for (char c : s)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The same kinds as in kExtensions. Validate uses this to decide which children may point at a
// component item, so a kind added to one belongs in the other.
bool IsComponentKind(ObjectType t) {
  switch (t) {
    case ObjectType::Component:
    case ObjectType::Button:
    case ObjectType::Label:
    case ObjectType::ProgressBar:
    case ObjectType::Slider:
    case ObjectType::ScrollBar:
    case ObjectType::ComboBox:
      return true;
    default:
      return false;
  }
}

// Reads one child without a look at the items: whether src names something fitting is left to
// Validate. The same members are read for every kind, so a title on an image is accepted and
// stored. The defaults here need to match what ChildJson leaves out, or a value would change on
// being written and read back.
ChildDesc ReadChild(const Json& j, const std::string& where) {
  Reader r(j, where);
  ChildDesc c;
  const std::string type = r.RequiredText("type");
  if (!ParseObjectType(type, c.type)) Fail(where, "unknown kind \"" + type + "\"");
  const double kMax = PackageLimits::kMaxCoordinate;
  c.name = r.Text("name", {}, kMaxNameBytes);
  c.src = r.Text("src", {}, kMaxNameBytes);
  c.x = static_cast<float>(r.Number("x", 0, -kMax, kMax));
  c.y = static_cast<float>(r.Number("y", 0, -kMax, kMax));
  // Records that a size was given at all, since a given 0 and a missing member read as the same
  // number. Either member sets it.
  c.hasSize = r.Has("width") || r.Has("height");
  c.width = static_cast<float>(r.Number("width", 0, 0, kMax));
  c.height = static_cast<float>(r.Number("height", 0, 0, kMax));
  if (const Json* s = r.Array("scale", 2)) {
    if (s->size() != 2 || !(*s)[0].is_number() || !(*s)[1].is_number()) Fail(where, "\"scale\" must be [x, y]");
    const double sx = (*s)[0].get<double>(), sy = (*s)[1].get<double>();
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > kMax || std::fabs(sy) > kMax)
      Fail(where, "\"scale\" is out of range");
    c.scaleX = static_cast<float>(sx);
    c.scaleY = static_cast<float>(sy);
  }
  c.rotation = static_cast<float>(r.Number("rotation", 0, -36000, 36000));
  c.alpha = static_cast<float>(r.Number("alpha", 1, 0, 1));
  c.visible = r.Bool("visible", true);
  c.touchable = r.Bool("touchable", true);
  c.grayed = r.Bool("grayed", false);
  c.sortingOrder = r.Int("sortingOrder", 0, 0, 1000000);
  c.text = r.Text("text");
  c.font = r.Text("font", {}, kMaxNameBytes);
  c.fontSize = r.Int("fontSize", 12, 1, 1000);
  c.color = r.Color("color", engine::Color::black());
  c.align = r.Enum("align", AlignType::Left, kAligns);
  c.verticalAlign = r.Enum("verticalAlign", VertAlignType::Top, kVertAligns);
  c.promptText = r.Text("promptText");
  c.password = r.Bool("password", false);
  c.maxLength = r.Int("maxLength", 0, 0, 1 << 20);
  c.url = r.Text("url");
  c.icon = r.Text("icon");
  c.fill = r.Enum("fill", FillType::None, kFills);
  c.showErrorSign = r.Bool("showErrorSign", true);
  if (r.Has("shape")) {
    // A second Reader for the nested object, so that errors name the path with .shape. An empty
    // object still sets hasShape, with line size 0, a black line and a white fill.
    Reader s(j.at("shape"), where + ".shape");
    c.hasShape = true;
    c.lineSize = static_cast<float>(s.Number("lineSize", 0, 0, 1000));
    c.lineColor = s.Color("lineColor", engine::Color::black());
    c.fillColor = s.Color("fillColor", engine::Color::white());
  }
  c.title = r.Text("title");
  c.selected = r.Bool("selected", false);
  c.sound = r.Text("sound");
  c.min = r.Number("min", 0, -1e15, 1e15);
  c.max = r.Number("max", 100, -1e15, 1e15);
  c.value = r.Number("value", 0, -1e15, 1e15);
  c.items = r.Texts("items", PackageLimits::kMaxChildren);
  c.defaultItem = r.Text("defaultItem");
  return c;
}

// Fills only the members its type uses; the rest keep the defaults of ItemDesc. References to
// other items (atlas, frames, src) stay plain ids here, because they may name items further down
// the array.
ItemDesc ReadItem(const Json& j, const std::string& where) {
  Reader r(j, where);
  ItemDesc it;
  const std::string type = r.RequiredText("type");
  bool known = false;
  for (auto& [n, e] : kItemTypes)
    if (type == n) {
      it.type = e;
      known = true;
    }
  if (!known) Fail(where, "unknown item type \"" + type + "\"");
  it.id = r.RequiredText("id");
  it.name = r.Text("name", {}, kMaxNameBytes);
  it.exported = r.Bool("exported", false);
  const double kMax = PackageLimits::kMaxCoordinate;
  switch (it.type) {
    case PackageItemType::Atlas:
      it.file = r.RequiredText("file");
      it.width = r.Int("width", 0, 1, kMaxTextureSide);
      it.height = r.Int("height", 0, 1, kMaxTextureSide);
      // The default of 0 lies below the minimum of 1 but is not range-checked, so a missing side
      // is caught here and not by Int.
      if (!r.Has("width") || !r.Has("height")) Fail(where, "an atlas needs \"width\" and \"height\"");
      break;
    case PackageItemType::Sound:
    case PackageItemType::Font:
    case PackageItemType::Misc:
      it.file = r.RequiredText("file");
      break;
    case PackageItemType::Image: {
      it.atlas = r.RequiredText("atlas");
      auto rect = r.Rect("rect");
      if (!rect) Fail(where, "an image needs \"rect\"");
      it.rect = *rect;
      if (it.rect.width <= 0 || it.rect.height <= 0) Fail(where, "an image needs a size");
      it.rotated = r.Bool("rotated", false);
      // The rect is the area in the atlas, while the item's size is that of the upright image, so
      // rotation swaps the sides: a rotated rect of 20 x 50 gives an item 50 wide and 20 high. The
      // cast drops any fraction.
      it.width = static_cast<int>(it.rotated ? it.rect.height : it.rect.width);
      it.height = static_cast<int>(it.rotated ? it.rect.width : it.rect.height);
      it.scale9Grid = r.Rect("scale9Grid");
      break;
    }
    case PackageItemType::MovieClip:
      it.frames = r.Texts("frames", PackageLimits::kMaxFrames);
      it.interval = static_cast<float>(r.Number("interval", 0.1, 0, 3600));
      it.width = r.Int("width", 0, 0, static_cast<int>(kMax));
      it.height = r.Int("height", 0, 0, static_cast<int>(kMax));
      break;
    case PackageItemType::Component: {
      it.objectType = r.Enum("extension", ObjectType::Component, kExtensions);
      it.width = r.Int("width", 0, 0, static_cast<int>(kMax));
      it.height = r.Int("height", 0, 0, static_cast<int>(kMax));
      if (const Json* cs = r.Array("controllers", PackageLimits::kMaxControllers)) {
        for (std::size_t i = 0; i < cs->size(); ++i) {
          Reader cr((*cs)[i], where + ".controllers[" + std::to_string(i) + "]");
          ControllerDesc cd;
          cd.name = cr.RequiredText("name");
          cd.pages = cr.Texts("pages", PackageLimits::kMaxPages);
          // The upper bound is only a rough one here; Validate compares with the controller's own
          // page count.
          cd.selected = cr.Int("selected", 0, 0, static_cast<int>(PackageLimits::kMaxPages));
          it.component.controllers.push_back(std::move(cd));
        }
      }
      if (const Json* ch = r.Array("children", PackageLimits::kMaxChildren)) {
        for (std::size_t i = 0; i < ch->size(); ++i)
          it.component.children.push_back(ReadChild((*ch)[i], where + ".children[" + std::to_string(i) + "]"));
      }
      break;
    }
    default:
      break;
  }
  return it;
}

// The longest chain of components inside components starting at each component, found
// without recursion; a chain that comes back to itself is a cycle.
void CheckNesting(const PackageDesc& d, const std::map<std::string, std::size_t>& byId) {
  // A depth-first walk with its own stack. A component without component children has depth 1, and
  // any other has 1 more than its deepest child: for A holding B holding C, C finishes with 1, B
  // with 2 and A with 3. Finished depths are kept, so a component used in many places is walked
  // once.
  const std::size_t n = d.items.size();
  std::vector<int> depth(n, -1);   // -1 unknown, -2 on the current path
  for (std::size_t start = 0; start < n; ++start) {
    if (d.items[start].type != PackageItemType::Component || depth[start] >= 0) continue;
    struct Frame {
      std::size_t item;
      std::size_t next;
      int best;
    };
    std::vector<Frame> stack{{start, 0, 1}};
    depth[start] = -2;
    while (!stack.empty()) {
      // This refers into the stack, where push_back may move the frames and pop_back ends this
      // one. That is why the push below is followed by continue, and why best is copied to done
      // before the pop.
      Frame& f = stack.back();
      const auto& children = d.items[f.item].component.children;
      if (f.next < children.size()) {
        const ChildDesc& c = children[f.next++];
        if (c.src.empty()) continue;
        // The lookup finds its id, because Validate has resolved each child's src before it calls
        // this function.
        const std::size_t k = byId.at(c.src);
        if (d.items[k].type != PackageItemType::Component) continue;
        // Still being on the current path means the chain has come back, as in A holding B holding
        // A. A component reached again along a separate path is finished by then and is accepted.
        if (depth[k] == -2) Fail("item \"" + d.items[k].id + "\"", "contains itself");
        if (depth[k] >= 0) {
          f.best = std::max(f.best, depth[k] + 1);
          continue;
        }
        depth[k] = -2;
        stack.push_back({k, 0, 1});
        continue;
      }
      depth[f.item] = f.best;
      // Tested when a component finishes, so a chain of 33 fails at its outermost component, after
      // the 32 inside it have passed.
      if (f.best > kMaxNesting) Fail("item \"" + d.items[f.item].id + "\"", "nests components too deep");
      const int done = f.best;
      stack.pop_back();
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, done + 1);
    }
  }
}

// Repeats many of the reader's limits, because ValidatePackageDescription can hand it a
// description that never went through Reader. The ids are gathered first, so that an item can
// refer to one that comes later, and CheckNesting runs last because it relies on every src being
// resolved.
void Validate(const PackageDesc& d) {
  if (d.id.empty() || d.id.size() > kMaxNameBytes) Fail("package", "\"id\" must be a text of 1 to 256 bytes");
  if (d.name.empty() || d.name.size() > kMaxNameBytes) Fail("package", "\"name\" must be a text of 1 to 256 bytes");
  if (d.name.find('/') != std::string::npos) Fail("package", "\"name\" must not hold \"/\"");
  if (d.items.size() > PackageLimits::kMaxItems) Fail("package", "too many items");
  std::map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const ItemDesc& it = d.items[i];
    if (it.id.empty()) Fail("item " + std::to_string(i), "no id");
    if (!byId.emplace(it.id, i).second) Fail("item \"" + it.id + "\"", "the id is given twice");
  }
  auto itemOf = [&](const std::string& id) -> const ItemDesc* {
    auto f = byId.find(id);
    return f == byId.end() ? nullptr : &d.items[f->second];
  };
  for (const ItemDesc& it : d.items) {
    const std::string where = "item \"" + it.id + "\"";
    switch (it.type) {
      case PackageItemType::Atlas:
      case PackageItemType::Sound:
      case PackageItemType::Font:
      case PackageItemType::Misc:
        if (!IsPlainFileName(it.file)) Fail(where, "\"file\" must be a plain file name");
        if (it.type == PackageItemType::Atlas && (it.width < 1 || it.height < 1 || it.width > kMaxTextureSide ||
                                                  it.height > kMaxTextureSide))
          Fail(where, "bad atlas size");
        break;
      case PackageItemType::Image: {
        const ItemDesc* atlas = itemOf(it.atlas);
        if (!atlas || atlas->type != PackageItemType::Atlas) Fail(where, "\"atlas\" names no atlas item");
        const engine::Rect& r = it.rect;
        // The negated comparisons make a NaN width or height fail as well. The far edge may touch
        // the atlas border: x 100 with width 156 fits an atlas 256 wide, width 157 does not.
        if (!(r.width > 0) || !(r.height > 0) || r.x < 0 || r.y < 0 || r.x + r.width > atlas->width ||
            r.y + r.height > atlas->height)
          Fail(where, "\"rect\" lies outside its atlas");
        if (it.scale9Grid) {
          const engine::Rect& g = *it.scale9Grid;
          if (g.x < 0 || g.y < 0 || g.x + g.width > it.width || g.y + g.height > it.height)
            Fail(where, "\"scale9Grid\" lies outside the image");
        }
        break;
      }
      case PackageItemType::MovieClip:
        for (const auto& f : it.frames) {
          const ItemDesc* img = itemOf(f);
          if (!img || img->type != PackageItemType::Image) Fail(where, "frame \"" + f + "\" names no image item");
        }
        break;
      case PackageItemType::Component: {
        if (it.component.controllers.size() > PackageLimits::kMaxControllers) Fail(where, "too many controllers");
        if (it.component.children.size() > PackageLimits::kMaxChildren) Fail(where, "too many children");
        for (const auto& c : it.component.controllers) {
          if (c.name.empty()) Fail(where, "a controller has no name");
          if (c.pages.size() > PackageLimits::kMaxPages) Fail(where, "too many pages");
          // With no pages only 0 is valid; with 3 pages, 0 to 2 are.
          if (c.selected < 0 || (c.pages.empty() ? c.selected != 0 : c.selected >= static_cast<int>(c.pages.size())))
            Fail(where, "controller \"" + c.name + "\" selects no page");
        }
        for (const auto& c : it.component.children) {
          if (c.src.empty()) continue;
          const ItemDesc* src = itemOf(c.src);
          const std::string cw = where + " child \"" + c.name + "\"";
          if (!src) Fail(cw, "\"src\" names no item");
          // A button child needs a component item whose extension is button too; a plain component
          // item does not fit. A kind outside these three groups cannot have a src at all.
          const bool fits = (c.type == ObjectType::Image && src->type == PackageItemType::Image) ||
                            (c.type == ObjectType::MovieClip && src->type == PackageItemType::MovieClip) ||
                            (IsComponentKind(c.type) && src->type == PackageItemType::Component &&
                             src->objectType == c.type);
          if (!fits) Fail(cw, "\"src\" names an item of another kind");
        }
        break;
      }
      default:
        break;
    }
  }
  CheckNesting(d, byId);
}

// ---- writing: members that differ from their defaults

Json RectJson(const engine::Rect& r) { return Json::array({r.x, r.y, r.width, r.height}); }

std::string ColorText(engine::Color c) {
  // Clamped before scaling, so that each channel fits two hex digits; 0.5 gives 127.5, which is
  // rounded to 128 and written as 80.
  auto byte = [](float v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  char buf[16];
  // Opaque colours take the short form, which Reader::Color reads back with alpha 255.
  if (byte(c.a) == 255)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.a), byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

Json ChildJson(const ChildDesc& c) {
  // A default-made description to compare with; the members compared with a literal use the
  // default that ReadChild gives.
  const ChildDesc d;
  Json j = Json::object();
  j["type"] = std::string(ObjectTypeName(c.type));
  if (!c.name.empty()) j["name"] = c.name;
  if (!c.src.empty()) j["src"] = c.src;
  if (c.x != 0) j["x"] = c.x;
  if (c.y != 0) j["y"] = c.y;
  // Both sides are written even when they are 0, so that hasSize is true again on reading.
  if (c.hasSize) {
    j["width"] = c.width;
    j["height"] = c.height;
  }
  if (c.scaleX != 1 || c.scaleY != 1) j["scale"] = Json::array({c.scaleX, c.scaleY});
  if (c.rotation != 0) j["rotation"] = c.rotation;
  if (c.alpha != 1) j["alpha"] = c.alpha;
  if (!c.visible) j["visible"] = false;
  if (!c.touchable) j["touchable"] = false;
  if (c.grayed) j["grayed"] = true;
  if (c.sortingOrder != 0) j["sortingOrder"] = c.sortingOrder;
  if (!c.text.empty()) j["text"] = c.text;
  if (!c.font.empty()) j["font"] = c.font;
  if (c.fontSize != d.fontSize) j["fontSize"] = c.fontSize;
  // Compared as text, so a difference that would not show in the written colour counts as none.
  if (ColorText(c.color) != ColorText(d.color)) j["color"] = ColorText(c.color);
  if (c.align != d.align) j["align"] = NameOf(c.align, kAligns);
  if (c.verticalAlign != d.verticalAlign) j["verticalAlign"] = NameOf(c.verticalAlign, kVertAligns);
  if (!c.promptText.empty()) j["promptText"] = c.promptText;
  if (c.password) j["password"] = true;
  if (c.maxLength != 0) j["maxLength"] = c.maxLength;
  if (!c.url.empty()) j["url"] = c.url;
  if (!c.icon.empty()) j["icon"] = c.icon;
  if (c.fill != d.fill) j["fill"] = NameOf(c.fill, kFills);
  if (!c.showErrorSign) j["showErrorSign"] = false;
  if (c.hasShape) {
    Json s = Json::object();
    s["lineSize"] = c.lineSize;
    s["lineColor"] = ColorText(c.lineColor);
    s["fillColor"] = ColorText(c.fillColor);
    j["shape"] = std::move(s);
  }
  if (!c.title.empty()) j["title"] = c.title;
  if (c.selected) j["selected"] = true;
  if (!c.sound.empty()) j["sound"] = c.sound;
  if (c.min != d.min) j["min"] = c.min;
  if (c.max != d.max) j["max"] = c.max;
  if (c.value != d.value) j["value"] = c.value;
  if (!c.items.empty()) j["items"] = c.items;
  if (!c.defaultItem.empty()) j["defaultItem"] = c.defaultItem;
  return j;
}

// Writes the members that belong to the item's type; others that happen to be set are left out.
// The type and id are written even when empty, since reading requires them.
Json ItemJson(const ItemDesc& it) {
  Json j = Json::object();
  j["type"] = NameOf(it.type, kItemTypes);
  j["id"] = it.id;
  if (!it.name.empty()) j["name"] = it.name;
  if (it.exported) j["exported"] = true;
  switch (it.type) {
    case PackageItemType::Atlas:
      j["file"] = it.file;
      j["width"] = it.width;
      j["height"] = it.height;
      break;
    case PackageItemType::Sound:
    case PackageItemType::Font:
    case PackageItemType::Misc:
      j["file"] = it.file;
      break;
    case PackageItemType::Image:
      j["atlas"] = it.atlas;
      j["rect"] = RectJson(it.rect);
      if (it.rotated) j["rotated"] = true;
      if (it.scale9Grid) j["scale9Grid"] = RectJson(*it.scale9Grid);
      break;
    case PackageItemType::MovieClip:
      j["frames"] = it.frames;
      j["interval"] = it.interval;
      if (it.width) j["width"] = it.width;
      if (it.height) j["height"] = it.height;
      break;
    case PackageItemType::Component: {
      if (it.objectType != ObjectType::Component) j["extension"] = NameOf(it.objectType, kExtensions);
      if (it.width) j["width"] = it.width;
      if (it.height) j["height"] = it.height;
      if (!it.component.controllers.empty()) {
        Json cs = Json::array();
        for (const auto& c : it.component.controllers) {
          Json cj = {{"name", c.name}, {"pages", c.pages}};
          if (c.selected) cj["selected"] = c.selected;
          cs.push_back(std::move(cj));
        }
        j["controllers"] = std::move(cs);
      }
      if (!it.component.children.empty()) {
        Json ch = Json::array();
        for (const auto& c : it.component.children) ch.push_back(ChildJson(c));
        j["children"] = std::move(ch);
      }
      break;
    }
    default:
      break;
  }
  return j;
}

}  // namespace

bool ParsePackageDescription(std::span<const std::uint8_t> bytes, PackageDesc& out, std::string& error) {
  try {
    if (bytes.size() > PackageLimits::kMaxBytes) Fail("package", "the description is larger than 16 MiB");
    if (!DepthWithin(bytes, kMaxJsonDepth)) Fail("package", "the description nests too deep");
    // With exceptions off, bad input yields a discarded value instead of a throw, which the next
    // line tests.
    Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) Fail("package", "the description is not JSON");
    Reader r(doc, "package");
    if (r.Text("format") != kFormat) Fail("package", "\"format\" is not \"qel-uipackage\"");
    if (r.Int("version", 0, 0, 1 << 30) != kVersion) Fail("package", "unknown \"version\" (1 is known)");
    PackageDesc d;
    d.id = r.RequiredText("id");
    d.name = r.RequiredText("name");
    if (const Json* items = r.Array("items", PackageLimits::kMaxItems)) {
      d.items.reserve(items->size());
      for (std::size_t i = 0; i < items->size(); ++i)
        d.items.push_back(ReadItem((*items)[i], "items[" + std::to_string(i) + "]"));
    }
    // The result is built in a local and moved out only after Validate has passed, so a refused
    // description leaves the caller's object untouched.
    Validate(d);
    out = std::move(d);
    return true;
  } catch (const Failure& f) {
    error = f.text;
  } catch (const nlohmann::json::exception& e) {
    error = std::string("package: ") + e.what();
  } catch (const std::bad_alloc&) {
    error = "package: out of memory";
  }
  return false;
}

bool ValidatePackageDescription(const PackageDesc& desc, std::string& error) {
  try {
    Validate(desc);
    return true;
  } catch (const Failure& f) {
    error = f.text;
    return false;
  }
}

// Writes what it is given without calling Validate. Items keep their order, and dump() with no
// indent gives compact text on one line.
std::string WritePackageDescription(const PackageDesc& d) {
  Json j = Json::object();
  j["format"] = kFormat;
  j["version"] = kVersion;
  j["id"] = d.id;
  j["name"] = d.name;
  Json items = Json::array();
  for (const auto& it : d.items) items.push_back(ItemJson(it));
  j["items"] = std::move(items);
  return j.dump();
}

}  // namespace ui
