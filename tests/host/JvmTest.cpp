/*
 * Checks an in-process model of Java calls, where classes are found by name, methods by name plus
 * JNI descriptor, and failures surface as a C++ JavaException carrying a Java class name. The
 * host's own classes serve the lookup tests. A class built by the fixture, which a test must
 * register before finding it, serves the tests of arguments, thrown exceptions and wrong result
 * kinds. Tear-down removes that class and resets the host, since the class registry outlives a
 * single test.
 */
#include <gtest/gtest.h>

#include "host/AndroidHost.h"
#include "host/Jvm.h"

namespace host {
namespace {

class JvmTest : public ::testing::Test {
 protected:
  void SetUp() override { AndroidHost::ResetForTests(); }
  void TearDown() override {
    // Runs after tests that never registered the class as well, so an unknown name has to be
    // accepted here.
    Jvm::UnregisterClass("test.Echo");
    AndroidHost::ResetForTests();
  }

  static JClass MakeEcho() {
    auto cls = JClassBase::Create("test.Echo");
    // The parameters are String, int, long, float, boolean and byte[], at indexes 0 to 5. The
    // result joins them with bars but leaves out the float; a null string shows as "<null>" and a
    // null array as size 0.
    cls->AddStaticMethod("echo", "(Ljava/lang/String;IJFZ[B)Ljava/lang/String;",
                         [](const JObject&, const std::vector<JValue>& a) {
                           return JValue(a[0].asString().value_or("<null>") + "|" + std::to_string(a[1].asInt()) +
                                         "|" + std::to_string(a[2].asLong()) + "|" + (a[4].asBoolean() ? "t" : "f") +
                                         "|" + std::to_string(a[5].asBytes() ? a[5].asBytes()->size() : 0));
                         });
    cls->AddStaticMethod("boom", "()V", [](const JObject&, const std::vector<JValue>&) -> JValue {
      throw JavaException("java.lang.IllegalStateException", "boom");
    });
    // Declares an int result but returns text, to provoke the check on results.
    cls->AddStaticMethod("liar", "()I", [](const JObject&, const std::vector<JValue>&) { return JValue("text"); });
    return cls;
  }
};

// Turns a JavaException into its Java class name so that it can be compared. If f returns
// normally, the text "no exception" makes the comparison fail readably; other exception types pass
// through.
std::string JavaClassOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JavaException& e) {
    return e.javaClass();
  }
  return "no exception";
}

TEST_F(JvmTest, BridgeMethodIsFoundByNameAndDescriptor) {
  auto cls = Jvm::FindClass(kBaseActivityClass);
  JObject bridge = Jvm::GetStaticObjectField(cls, kSdkApiField);
  ASSERT_TRUE(bridge);
  // "Base" is the value the host reports right after the reset in SetUp.
  EXPECT_EQ(Jvm::CallMethod(bridge, "getConfigValue", "(Ljava/lang/String;)Ljava/lang/String;", "QEL_BRANCH")
                .asString(),
            "Base");
}

TEST_F(JvmTest, MissingClassFieldMethodAndNullReceiverRaise) {
  auto cls = Jvm::FindClass(kBaseActivityClass);
  JObject bridge = Jvm::GetStaticObjectField(cls, kSdkApiField);
  EXPECT_EQ(JavaClassOf([] { Jvm::FindClass("com.qelworks.kvn.Nope"); }), java::kNoClassDefFoundError);
  EXPECT_EQ(JavaClassOf([&] { Jvm::GetStaticField(cls, "nope"); }), java::kNoSuchFieldError);
  // Right name, wrong descriptor: not the same method.
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallMethod(bridge, "getConfigValue", "(I)Ljava/lang/String;", 1); }),
            java::kNoSuchMethodError);
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallMethod(bridge, "noSuchMethod", "()V"); }), java::kNoSuchMethodError);
  // A default-constructed JObject plays the null receiver.
  EXPECT_EQ(JavaClassOf([] { Jvm::CallMethod(JObject(), "login", "()V"); }), java::kNullPointerException);
}

TEST_F(JvmTest, ArgumentsMustFitTheDescriptor) {
  Jvm::RegisterClass(MakeEcho());
  auto cls = Jvm::FindClass("test.Echo");
  const char* d = "(Ljava/lang/String;IJFZ[B)Ljava/lang/String;";
  // The std::int64_t is needed because J takes a long and an int is not widened. The final 2 in
  // the expected text is the length of the byte array, not its content.
  EXPECT_EQ(Jvm::CallStaticMethod(cls, "echo", d, "a", 1, std::int64_t{2}, 3.0f, true, JBytes{1, 2}).asString(),
            "a|1|2|t|2");
  EXPECT_EQ(Jvm::CallStaticMethod(cls, "echo", d, JValue::Null(), 1, std::int64_t{2}, 3.0f, false, JValue::Null())
                .asString(),
            "<null>|1|2|f|0");
  // int given for long, too few arguments.
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallStaticMethod(cls, "echo", d, "a", 1, 2, 3.0f, true, JBytes{}); }),
            java::kIllegalArgumentException);
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallStaticMethod(cls, "echo", d, "a"); }), java::kIllegalArgumentException);
}

TEST_F(JvmTest, HostExceptionsAndWrongResultKindsReachTheCaller) {
  Jvm::RegisterClass(MakeEcho());
  auto cls = Jvm::FindClass("test.Echo");
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallStaticMethod(cls, "boom", "()V"); }), "java.lang.IllegalStateException");
  EXPECT_EQ(JavaClassOf([&] { Jvm::CallStaticMethod(cls, "liar", "()I"); }), java::kClassCastException);
  EXPECT_EQ(JavaClassOf([] { JValue(5).asString(); }), java::kClassCastException);
}

TEST_F(JvmTest, MalformedDescriptorIsRefusedAtRegistration) {
  auto cls = JClassBase::Create("test.Bad");
  // In order: empty, no return type, unknown type letter, class name without its semicolon, two
  // return types, and void as a parameter.
  for (const char* d : {"", "()", "(Q)V", "(Ljava/lang/String)V", "()VV", "(V)V"})
    EXPECT_THROW(cls->AddMethod("m", d, nullptr), std::invalid_argument) << d;
}

TEST_F(JvmTest, UninstalledHostHasNoClasses) {
  AndroidHost::Uninstall();
  EXPECT_FALSE(Jvm::HasClass(kBaseActivityClass));
  EXPECT_FALSE(Jvm::HasClass(kResourceLoaderClass));
  // Installing again brings the classes back, so an uninstall is not final.
  AndroidHost::Install();
  EXPECT_TRUE(Jvm::HasClass(kBaseActivityClass));
}

}  // namespace
}  // namespace host
