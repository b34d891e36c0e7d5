/*
 * Turns XML text into a tree of its own and fills one process-wide table of translated strings
 * from such a tree. Parse lets tinyxml2 build a temporary document, and the builder copies names,
 * attributes and texts out of it, so the result outlives the parser. LoadFromXML reads only direct
 * children of the element it is given.
 */
#include "ui/XML.h"

#include <stdexcept>
#include <tinyxml2.h>

namespace ui {

struct XMLBuilder {
  static std::shared_ptr<XML> Build(const tinyxml2::XMLElement& e) {
    // Iterative: a deep document must not exhaust the stack.
    auto root = std::make_shared<XML>();
    // The raw targets stay valid while elements_ grows, since only the shared_ptrs move. Siblings
    // are filled last to first, but they were appended in document order, which the result keeps.
    std::vector<std::pair<const tinyxml2::XMLElement*, XML*>> todo{{&e, root.get()}};
    while (!todo.empty()) {
      auto [src, dst] = todo.back();
      todo.pop_back();
      dst->name_ = src->Name() ? src->Name() : "";
      for (const tinyxml2::XMLAttribute* a = src->FirstAttribute(); a; a = a->Next())
        dst->attributes_[a->Name()] = a->Value() ? a->Value() : "";
      // GetText gives only text ahead of the first child element: <a>x<b/>y</a> keeps "x".
      if (const char* t = src->GetText()) dst->text_ = t;
      for (const tinyxml2::XMLElement* c = src->FirstChildElement(); c; c = c->NextSiblingElement()) {
        dst->elements_.push_back(std::make_shared<XML>());
        todo.emplace_back(c, dst->elements_.back().get());
      }
    }
    return root;
  }
};

std::shared_ptr<XML> XML::Parse(std::string_view text) {
  if (text.size() > kMaxBytes) throw std::runtime_error("XML: the document is larger than 16 MiB");
  tinyxml2::XMLDocument doc(/*processEntities=*/true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    throw std::runtime_error(std::string("XML: ") + (doc.ErrorStr() ? doc.ErrorStr() : "not well formed"));
  const tinyxml2::XMLElement* root = doc.RootElement();
  // A document holding just a comment can parse without error and still have no root.
  if (!root) throw std::runtime_error("XML: no root element");
  return XMLBuilder::Build(*root);
}

std::string XML::GetAttribute(const std::string& attr, const std::string& def) const {
  auto it = attributes_.find(attr);
  return it == attributes_.end() ? def : it->second;
}

std::vector<std::shared_ptr<XML>> XML::Elements(const std::string& selector) const {
  std::vector<std::shared_ptr<XML>> out;
  for (auto& e : elements_)
    if (e->name_ == selector) out.push_back(e);
  return out;
}

namespace {
std::map<std::string, std::string, std::less<>>& Strings() {
  static auto* m = new std::map<std::string, std::string, std::less<>>;
  return *m;
}
}  // namespace

void TranslationHelper::LoadFromXML(const XML& source) {
  // Built apart, so an exception while copying leaves the old strings in use. For a repeated name
  // the last text wins.
  std::map<std::string, std::string, std::less<>> next;
  for (auto& e : source.Elements("string")) {
    std::string key = e->GetAttribute("name");
    if (!key.empty()) next[std::move(key)] = e->text();
  }
  Strings() = std::move(next);
}

void TranslationHelper::Clear() { Strings().clear(); }

// The pointer leads into the table itself: do not keep it across LoadFromXML or Clear. A string
// with empty text is found, not null.
const std::string* TranslationHelper::Find(const std::string& key) {
  auto& m = Strings();
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

std::size_t TranslationHelper::count() { return Strings().size(); }

}  // namespace ui
