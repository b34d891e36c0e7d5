// The XML reader and the translated-strings source.
#include <gtest/gtest.h>

#include "ui/GComponent.h"
#include "ui/GObjects.h"
#include "ui/XML.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Feeds text to the XML reader and then uses parsed documents as the source of translated strings
// for UI objects. Parsing either returns the root element or throws; the translations are held
// globally and looked up while an object is being built. They must therefore be loaded before the
// objects that should show them.
TEST(XMLTest, ReadsElementsAttributesAndTextWithoutExpandingDeclaredEntities) {
  auto doc = ui::XML::Parse(R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY a "xxxxxxxxxx"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<resources><string name="k1">a &amp; b &#65;</string><string name="k2">&b;</string><other/></resources>)");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name(), "resources");
  auto strings = doc->Elements("string");
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0]->GetAttribute("name"), "k1");
  // Predefined and numeric references are decoded: &amp; gives & and &#65; gives A.
  EXPECT_EQ(strings[0]->text(), "a & b A");
  EXPECT_EQ(strings[1]->text().find("xxxxxxxxxx"), std::string::npos);  // &b; stays unexpanded
  EXPECT_EQ(doc->GetAttribute("missing", "d"), "d");
}

// Includes empty input, unclosed or mismatched tags and bare text. The long inputs must end in the
// same exception, and the message shows only their first 20 characters.
TEST(XMLTest, MalformedDocumentsThrow) {
  for (const std::string& bad : {std::string(""), std::string("<a>"), std::string("<a></b>"), std::string("text"),
                                std::string(100000, '<'), std::string(3000, 'x')}) {
    EXPECT_THROW(ui::XML::Parse(bad), std::runtime_error) << bad.substr(0, 20);
  }
  // Well formed, but 2000 levels deep: the nesting alone is reason enough to refuse it.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  for (int i = 0; i < 2000; ++i) deep += "</a>";
  EXPECT_THROW(ui::XML::Parse(deep), std::runtime_error);
}

class TranslationTest : public UITest {};

TEST_F(TranslationTest, ObjectsMadeAfterwardsTakeTheTranslatedTexts) {
  FakeResources res;
  auto pkg = AddDemo(res);
  // The key joins package id, component id and child name: demo0001 + v1 + "-desLabel". An entry
  // without a name is skipped, so one remains.
  ui::TranslationHelper::LoadFromXML(*ui::XML::Parse(
      "<resources><string name='demo0001v1-desLabel'>bonjour</string><string>no name</string></resources>"));
  EXPECT_EQ(ui::TranslationHelper::count(), 1u);
  auto view = pkg->CreateObject("View")->asCom();
  EXPECT_EQ(view->GetChild("desLabel")->text(), "bonjour");
  EXPECT_EQ(view->GetChild("okBtn")->text(), "Go");
  // Loading replaces the earlier table rather than adding to it, so an empty document brings back
  // the package's own text.
  ui::TranslationHelper::LoadFromXML(*ui::XML::Parse("<resources/>"));
  EXPECT_EQ(pkg->CreateObject("View")->asCom()->GetChild("desLabel")->text(), "hello");
}

}  // namespace
}  // namespace uitest
