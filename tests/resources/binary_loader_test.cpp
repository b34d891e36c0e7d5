// The raw-file loader: reads from each root, decryption, failures, callbacks, admission, and
// disposal at every wait.
#include "native/ProtectedBuffer.h"
#include "res_fixture.h"

namespace restest {
namespace {

using State = BaseLoader::EState;

// Exercises BinaryAssetLoader from request to disposal against real files written under the update
// and package roots. Loaders come from LoaderCache through Load and advance only as the tests step
// frames: the first step resolves the path and asks the priority locker for a slot, and the next
// reads the bytes and runs the callbacks. Since the locker and the cache are shared by all
// loaders, several tests end by checking that no record is left behind. The decoders and the
// encrypted-string read are static and need no frame.
class BinaryLoaderTest : public ResTest {
 protected:
  static BinaryAssetLoaderPtr Load(const std::string& path, std::optional<LoaderArgs> args = std::nullopt,
                                   int priority = 3, bool forceNew = false) {
    // Without forceNew, a repeated path gives back the loader already cached for it; with
    // forceNew, each call makes a separate one.
    return LoaderCache::AutoNew<BinaryAssetLoader>("", path, priority, forceNew, std::move(args));
  }
  static std::string Protect(const std::string& plain, const std::string& key) {
    auto b = native::ProtectBuffer(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), key);
    return std::string(b.begin(), b.end());
  }
  // The recorders capture this, so a Calls object must outlive the callbacks it hands out. Null
  // bytes are logged as "tag:null", which keeps a failed load distinct from an empty file, logged
  // as "tag:".
  struct Calls {
    std::vector<std::string> got;
    BinaryAssetLoader::LoadBinaryAssetCallback Record(const std::string& tag) {
      return [this, tag](BytesPtr b) { got.push_back(tag + ":" + (b ? std::string(b->begin(), b->end()) : "null")); };
    }
  };
};

TEST_F(BinaryLoaderTest, ReadsFromTheUpdateFolderOrThePackageAfterAdmission) {
  WriteFile(Update() / "cfg/u.txt", "from update");
  WriteFile(Package() / "cfg/p.txt", "from package");
  Calls calls;
  auto u = Load("cfg/u.txt");
  auto p = Load("cfg/p.txt");
  u->AddCallback(calls.Record("u"), true);
  p->AddCallback(calls.Record("p"), true);
  EXPECT_EQ(u->loadingState, State::Init);
  Frame();  // first step: resolved, admitted, recorded as running
  EXPECT_EQ(u->loadingState, State::Loading);
  // Both loaders were admitted in the same frame, and each holds a slot until its read ends.
  EXPECT_EQ(LoaderPriority::s_loadLocker()->runningCount, 2);
  EXPECT_TRUE(calls.got.empty());
  Frame();  // read one frame after admission
  EXPECT_EQ(calls.got, (std::vector<std::string>{"u:from update", "p:from package"}));
  EXPECT_TRUE(u->isSuccess());
  EXPECT_EQ(u->progress(), 1.0f);
  EXPECT_EQ(u->decodeAsUtf8String(), "from update");
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
}

TEST_F(BinaryLoaderTest, DecryptsWithTheKeyAndReportsFailures) {
  WriteFile(Update() / "cfg/secret.bin", Protect("plain text", "k3y"));
  WriteFile(Update() / "cfg/wrong.bin", Protect("plain text", "other"));
  auto ok = Load("cfg/secret.bin", LoaderArgs{std::string("k3y")});
  auto bad = Load("cfg/wrong.bin", LoaderArgs{std::string("k3y")});
  auto missing = Load("cfg/none.bin");
  // Drops lines logged so far, so the counts below cover only the two frames that follow.
  TakeLogLines();
  Frames(2);
  EXPECT_EQ(Text(ok->rawData), "plain text");
  EXPECT_EQ(bad->rawData, nullptr);
  EXPECT_FALSE(bad->isSuccess());
  EXPECT_FALSE(bad->hasError());  // a failed decryption sets no error text
  EXPECT_EQ(missing->error, "NotFound");
  const auto lines = TakeLogLines();
  EXPECT_EQ(CountLogged(lines, "vosklib_decryptZippedBuffer failed, errorCode = -13, src bytes length="), 1);
  EXPECT_EQ(CountLogged(lines, "cfg/none.bin does not exist in both client and server (cfg/none.bin)"), 1);
}

TEST_F(BinaryLoaderTest, APathProviderResolvesInsteadOfTheBook) {
  WriteFile(root_ / "elsewhere/x.bin", "provided");
  const std::string full = (root_ / "elsewhere/x.bin").string();
  std::vector<std::string> asked;
  // The file lies outside both roots, so only the provider's answer can lead to it. The provider
  // receives the logical path unchanged, writes the full path to out and returns the location.
  PathProvider provider([&](const std::string& rel, std::string& out) {
    asked.push_back(rel);
    out = full;
    return EExistLocation::Update;
  });
  // The monostate fills the key's place, meaning no key is given.
  auto l = Load("logical/x", LoaderArgs{std::monostate{}, provider});
  Frames(2);
  EXPECT_EQ(asked, std::vector<std::string>{"logical/x"});
  EXPECT_EQ(Text(l->rawData), "provided");
}

TEST_F(BinaryLoaderTest, CallbacksAfterCompletionAndAFailingOne) {
  WriteFile(Update() / "a.txt", "A");
  Calls calls;
  auto l = Load("a.txt");
  l->AddCallback(calls.Record("1"), true);
  // A throwing callback ends the run: "1" has been called, "3" never is, and the list is still
  // emptied, so nothing is retried later.
  l->AddCallback([](BytesPtr) { throw std::runtime_error("script error"); }, true);
  l->AddCallback(calls.Record("3"), true);
  TakeLogLines();
  Frames(2);
  EXPECT_EQ(calls.got, std::vector<std::string>{"1:A"});
  EXPECT_TRUE(Logged("Exception: script error\nBinaryAssetLoader.DoCallbacks() error, key=a.txt"));
  EXPECT_EQ(l->byteCallbackCount(), 0u);
  // On a completed loader the flag decides the timing: false calls back inside AddCallback, true
  // waits for the next frame.
  l->AddCallback(calls.Record("sync"), false);
  l->AddCallback(calls.Record("async"), true);
  EXPECT_EQ(calls.got, (std::vector<std::string>{"1:A", "sync:A"}));
  Frame();
  EXPECT_EQ(calls.got, (std::vector<std::string>{"1:A", "sync:A", "async:A"}));
  // This callback was never added, so there is nothing to remove and the answer is false.
  auto cb = calls.Record("removed");
  EXPECT_FALSE(l->RemoveCallback(cb));
}

TEST_F(BinaryLoaderTest, ReleasedWhileWaitingForAdmissionEndsWithGC) {
  WriteFile(Update() / "a.txt", "A");
  // With a cap of two, b1 and b2 take both slots and the third loader has to wait.
  LoaderPriority::SetMaxLoaderEachFrame(2);
  auto b1 = Load("b1", std::nullopt, 1), b2 = Load("b2", std::nullopt, 1);  // unreadable, but they run
  WriteFile(Update() / "b1", "1");
  WriteFile(Update() / "b2", "2");
  Calls calls;
  auto waiting = Load("a.txt", std::nullopt, 3);
  waiting->AddCallback(calls.Record("w"), true);
  // The error is copied inside the callback because finishing resets the loader's fields, so it
  // could not be checked afterwards.
  std::optional<std::string> errorSeen;
  waiting->AddCallback([&](BytesPtr) { errorSeen = waiting->error; }, true);
  Frame();
  EXPECT_EQ(waiting->loadingState, State::Start);  // the cap is full and priority 1 is running
  // No collection is forced here: the waiting loader itself notices at its next step that it was
  // released, and ends with null bytes.
  waiting->Release();
  Frame();
  EXPECT_EQ(errorSeen, "GC");
  EXPECT_EQ(calls.got, std::vector<std::string>{"w:null"});
  EXPECT_TRUE(waiting->isDisposed);  // ended by its own OnFinish (which resets the fields)
  EXPECT_EQ(waiting->rawData, nullptr);
}

TEST_F(BinaryLoaderTest, DisposedBeforeItsFirstStepItNeverReadsOrRecords) {
  WriteFile(Update() / "a.txt", "A");
  auto l = Load("a.txt");
  l->Release();
  // Release alone does not dispose the loader; the forced collection does, before any frame has
  // let it take its first step.
  LoaderCache::ForceGcCollect();
  ASSERT_TRUE(l->isDisposed);
  // One frame more than a normal read takes, so a read that still went ahead would show up.
  Frames(3);
  EXPECT_EQ(l->loadingState, State::Canceled);
  EXPECT_EQ(l->rawData, nullptr);
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
  EXPECT_EQ(LoaderPriority::s_loadLocker()->runningCount, 0);
}

TEST_F(BinaryLoaderTest, ForcedLoadersOfOneFileAreApartAndBothRead) {
  WriteFile(Update() / "pack.bin", "P");
  auto shared = Load("pack.bin");
  auto forced1 = Load("pack.bin", std::nullopt, 1, true);
  auto forced2 = Load("pack.bin", std::nullopt, 1, true);
  EXPECT_NE(forced1, forced2);
  // Forced loaders do not replace the cached one: an ordinary request made after them still gets
  // the shared loader.
  EXPECT_EQ(Load("pack.bin"), shared);
  Frames(2);
  for (const auto& l : {shared, forced1, forced2}) EXPECT_EQ(Text(l->rawData), "P");
  EXPECT_EQ(LoaderPriority::s_loadLocker()->recordCount(), 0u);
}

TEST_F(BinaryLoaderTest, DecodersAndTheSynchronousEncryptedRead) {
  auto bytes = std::make_shared<const Bytes>(Bytes{0xEF, 0xBB, 0xBF, 'h', 'i'});
  EXPECT_EQ(BinaryAssetLoader::DecodeDataAsUtf8String(bytes), "\xEF\xBB\xBFhi");  // the mark stays
  EXPECT_EQ(BinaryAssetLoader::DecodeDataAsUtf8String(nullptr), std::nullopt);
  // Little-endian units 0x0068 and 0x00E9. The second lies above 0x7F, so in UTF-8 it becomes the
  // two bytes C3 A9; the single Latin-1 byte E9 below gives the same pair.
  auto utf16 = std::make_shared<const Bytes>(Bytes{'h', 0, 0xE9, 0});
  EXPECT_EQ(BinaryAssetLoader::DecodeDataAsString(utf16, TextEncoding::UTF16LE), "h\xC3\xA9");
  auto latin = std::make_shared<const Bytes>(Bytes{0xE9});
  EXPECT_EQ(BinaryAssetLoader::DecodeDataAsString(latin, TextEncoding::Latin1), "\xC3\xA9");
  WriteFile(Update() / "cfg/secret.bin", Protect("sync plain", ""));
  // No frame is stepped between the write and this check: the call reads, decrypts and decodes
  // before it returns.
  EXPECT_EQ(BinaryAssetLoader::LoadAssetStringFromEncryptedZip("cfg/secret.bin", std::nullopt), "sync plain");
  TakeLogLines();
  auto junk = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  EXPECT_EQ(BinaryAssetLoader::DecryptCompressedBuffer(junk, std::nullopt), nullptr);
  EXPECT_TRUE(Logged("src bytes length=3"));
}

TEST_F(BinaryLoaderTest, ImagesDecodeOnceIntoATextureThatDiesWithTheLoader) {
  auto source = engine::Texture2D::Create(3, 2, engine::TextureFormat::RGBA32, false);
  source->SetPixel(1, 1, engine::Color{1, 0, 0, 1});
  const auto png = source->EncodeToPNG();
  WriteFile(Update() / "ui/pic.png", std::string(png.begin(), png.end()));
  WriteFile(Update() / "ui/not.png", "not an image");
  auto pic = Load("ui/pic.png");
  auto bad = Load("ui/not.png");
  // Loading only brings in the bytes; whether they form an image is found out when
  // decodeAsTexture2D is called.
  Frames(2);
  auto tex = pic->decodeAsTexture2D();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->height(), 2);
  EXPECT_FALSE(tex->isReadable());
  // The second call returns the same texture instead of decoding again, so its users share one
  // object.
  EXPECT_EQ(pic->decodeAsTexture2D(), tex);
  TakeLogLines();
  EXPECT_FALSE(bad->decodeAsTexture2D());
  EXPECT_TRUE(Logged("Can't load image data to the texture"));
  pic->Release();
  LoaderCache::ForceGcCollect();
  Frame();
  // The reference is still held here but tests false, because the loader owns the texture. Code
  // that needs the image must keep the loader alive.
  EXPECT_FALSE(tex);  // destroyed with the loader
}

}  // namespace
}  // namespace restest
