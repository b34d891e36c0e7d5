// The toolkit's XML reader: a document parsed into elements with attributes, text and child
// elements. Entities declared in a DTD are never expanded and nothing external is fetched;
// only the five predefined entities and character references are decoded; elements nest at
// most 500 deep (the parser's own limit). A malformed document throws std::runtime_error.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace ui {

class XML : public engine::ObjectBase {
 public:
  QEL_TYPE(XML, "Gavix.XML", engine::ObjectBase)

  // Texts larger than this are refused.
  static constexpr std::size_t kMaxBytes = 16u << 20;

  // The root element of the document. Throws std::runtime_error when it is not well formed.
  static std::shared_ptr<XML> Parse(std::string_view text);

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  // The attribute's value, or `def` when there is none.
  std::string GetAttribute(const std::string& attr, const std::string& def = {}) const;
  bool HasAttribute(const std::string& attr) const { return attributes_.count(attr) != 0; }
  const std::vector<std::shared_ptr<XML>>& elements() const { return elements_; }
  // Child elements of that name, in document order.
  std::vector<std::shared_ptr<XML>> Elements(const std::string& selector) const;

 private:
  std::string name_;
  std::string text_;
  std::map<std::string, std::string> attributes_;
  std::vector<std::shared_ptr<XML>> elements_;
  friend struct XMLBuilder;
};

// The source of translated strings: texts by "<package id><item id>-<child name>" (component
// children) that objects made afterwards take instead of their package's texts.
class TranslationHelper {
 public:
  // <resources><string name="KEY">TEXT</string>...</resources>; other elements are skipped, a
  // string without a name is skipped. Replaces the strings in use.
  static void LoadFromXML(const XML& source);
  static void Clear();
  // The translated text, or null when there is none.
  static const std::string* Find(const std::string& key);
  static std::size_t count();
};

}  // namespace ui
