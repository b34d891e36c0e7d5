// Shared fixture of the UI toolkit tests: a clean toolkit and engine around each test, and a
// small package description to build views from.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "ui/UIPackage.h"
#include "ui/UIState.h"

namespace uitest {

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetForTests();
    engine::Engine::ResetForTests();
  }
  void TearDown() override {
    ui::ResetForTests();
    engine::Engine::ResetForTests();
  }
  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }
};

// The "Demo" package: an atlas with two images, a sound, a button component (title and icon
// parts) and a view holding one child of each kind the loading screen binds.
inline const char* kDemoPackage = R"({
  "format": "qel-uipackage", "version": 1, "id": "demo0001", "name": "Demo",
  "items": [
    {"type": "atlas", "id": "a0", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 32},
    {"type": "image", "id": "i1", "name": "bg", "atlas": "a0", "rect": [0, 0, 32, 32], "exported": true},
    {"type": "image", "id": "i2", "name": "icon", "atlas": "a0", "rect": [32, 0, 16, 32], "rotated": true,
     "scale9Grid": [4, 4, 24, 8]},
    {"type": "sound", "id": "s1", "name": "click", "file": "click.wav"},
    {"type": "component", "id": "b1", "name": "Btn", "extension": "button", "width": 100, "height": 40,
     "children": [{"type": "text", "name": "title", "text": "OK"}, {"type": "loader", "name": "icon"}]},
    {"type": "component", "id": "v1", "name": "View", "width": 720, "height": 1280, "exported": true,
     "controllers": [{"name": "showProgress", "pages": ["yes", "no"], "selected": 1}],
     "children": [
       {"type": "graph", "name": "bg_color", "width": 720, "height": 1280,
        "shape": {"fillColor": "#102030"}},
       {"type": "loader", "name": "bg", "width": 720, "height": 1280, "url": "ui://Demo/bg", "fill": "scale"},
       {"type": "image", "name": "pic", "src": "i2", "x": 5, "y": 6},
       {"type": "text", "name": "desLabel", "x": 10, "y": 20, "width": 300, "height": 30, "text": "hello",
        "font": "Arial", "fontSize": 20, "align": "center"},
       {"type": "richtext", "name": "label", "text": "<a href='x'>x</a>"},
       {"type": "inputtext", "name": "input", "promptText": "type"},
       {"type": "button", "name": "okBtn", "src": "b1", "x": 310, "y": 600, "title": "Go"},
       {"type": "slider", "name": "progressBar", "max": 1, "value": 0.5},
       {"type": "progressbar", "name": "bar"},
       {"type": "group", "name": "copyright"},
       {"type": "combobox", "name": "combo", "items": ["a", "b"]},
       {"type": "list", "name": "list", "defaultItem": "ui://Demo/Btn"},
       {"type": "component", "name": "inner", "sortingOrder": 3}
     ]}
  ]
})";

// A resource callback over a table of named objects, recording every request.
struct FakeResources {
  struct Request {
    std::string name, extension, type;
  };
  std::map<std::string, engine::ObjectPtr> answers;  // by name + extension
  ui::DestroyMethod method = ui::DestroyMethod::None;
  std::vector<Request> requests;

  ui::UIPackage::LoadResource Callback() {
    return ui::UIPackage::LoadResource(
        [this](const std::string& name, const std::string& ext, const engine::TypeInfo* type,
               ui::DestroyMethod& dm) -> engine::ObjectPtr {
          requests.push_back({name, ext, type ? type->fullName : ""});
          dm = method;
          auto it = answers.find(name + ext);
          return it == answers.end() ? nullptr : it->second;
        });
  }
};

inline std::shared_ptr<ui::RawBytes> Bytes(const std::string& text) {
  return std::make_shared<ui::RawBytes>(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Adds kDemoPackage under "ui/Demo" from raw bytes.
inline std::shared_ptr<ui::UIPackage> AddDemo(FakeResources& res) {
  res.answers["ui/Demo_gvx.bytes"] = Bytes(kDemoPackage);
  return ui::UIPackage::AddPackageEx("ui/Demo", res.Callback());
}

}  // namespace uitest
