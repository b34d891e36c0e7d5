// Shared fixture of the scene tests: a clean engine before and after each test, and a
// behaviour that records its lifecycle calls into a shared journal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
  static void Frame(float dt = 0.1f) { engine::Engine::Step(dt); }
  static void Frames(int n, float dt = 0.1f) { engine::Engine::StepFrames(n, dt); }
};

inline std::vector<std::string>& Journal() {
  static std::vector<std::string> j;
  return j;
}

// Writes "<tag>.<Callback>" for each lifecycle callback.
class Recorder : public engine::MonoBehaviour {
 public:
  QEL_TYPE(Recorder, "Test.Recorder", engine::MonoBehaviour)
  std::string tag = "r";
  int updates = 0;

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    ++updates;
    Note("Update");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* what) { Journal().push_back(tag + "." + what); }
};

}  // namespace enginetest
