// Lua exports of the engine's render work: render-target identifiers, command buffers, render
// texture descriptors, meshes and mesh filters, property blocks, Graphics, the device's
// capabilities and the enumerations scripts pass (load and store actions, camera events, ...).
#include "engine/CommandBuffer.h"
#include "engine/Device.h"
#include "engine/Graphics.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Shader.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/engine/RenderConvert.lua.h"

namespace luabind::detail {
namespace {

using engine::CommandBuffer;
using engine::Matrix4x4;
using engine::Ref;
using RTI = engine::RenderTargetIdentifier;
using Load = engine::RenderBufferLoadAction;
using Store = engine::RenderBufferStoreAction;
using Block = engine::MaterialPropertyBlock;
using BlockPtr = std::shared_ptr<Block>;

// Turns a shader property name into its integer id, so that the overloads taking a name end in the
// same C++ call as those taking an id. The lookup runs on every call by name; a script that sets a
// property often can fetch the id once and pass that instead.
int Id(const std::string& name) { return engine::Shader::PropertyToID(name); }

// Gives scripts the enumerations as name and number pairs. The numbers are written out because
// several sets have gaps or negative values, so a name's place in its list can't stand for its
// value. They have to agree with the C++ enums that the methods below take.
void RegisterEnums(Registry& r) {
  // DontCare is 2 here but 3 among the store actions, so a load action can't stand in for the
  // store action of the same name.
  r.Enum("Engine.RenderBufferLoadAction", {{"Load", 0}, {"Clear", 1}, {"DontCare", 2}});
  // In this set 2 means StoreAndResolve, the number that means DontCare for a load.
  r.Enum("Engine.RenderBufferStoreAction", {{"Store", 0}, {"Resolve", 1}, {"StoreAndResolve", 2}, {"DontCare", 3}});
  // The values run from 0 to 24 without a gap, but they don't give the order within a frame:
  // AfterEverything is 20, and the reflection and halo events still follow it with 21 to 24.
  // Compare events by name, not by size.
  r.Enum("Engine.CameraEvent",
         {{"BeforeDepthTexture", 0},      {"AfterDepthTexture", 1},        {"BeforeDepthNormalsTexture", 2},
          {"AfterDepthNormalsTexture", 3}, {"BeforeGBuffer", 4},           {"AfterGBuffer", 5},
          {"BeforeLighting", 6},          {"AfterLighting", 7},            {"BeforeFinalPass", 8},
          {"AfterFinalPass", 9},          {"BeforeForwardOpaque", 10},     {"AfterForwardOpaque", 11},
          {"BeforeImageEffectsOpaque", 12}, {"AfterImageEffectsOpaque", 13}, {"BeforeSkybox", 14},
          {"AfterSkybox", 15},            {"BeforeForwardAlpha", 16},      {"AfterForwardAlpha", 17},
          {"BeforeImageEffects", 18},     {"AfterImageEffects", 19},       {"AfterEverything", 20},
          {"BeforeReflections", 21},      {"AfterReflections", 22},        {"BeforeHaloAndLensFlares", 23},
          {"AfterHaloAndLensFlares", 24}});
  // The first three kinds are negative and -1 has no name. Scripts hand these values to
  // RenderTargetIdentifier.FromBuiltin.
  r.Enum("Engine.BuiltinRenderTextureType", {{"PropertyName", -4}, {"BindableTexture", -3}, {"RenderTexture", -2},
                                             {"None", 0}, {"CurrentActive", 1}, {"CameraTarget", 2}});
  // Used by the render texture and descriptor constructors, GetTemporary, GetTemporaryRT and
  // SupportsRenderTextureFormat. Default and DefaultHDR name no fixed layout but leave the choice
  // to the platform.
  r.Enum("Engine.RenderTextureFormat",
         {{"ARGB32", 0},   {"Depth", 1},   {"ARGBHalf", 2},  {"Shadowmap", 3},   {"RGB565", 4},      {"ARGB4444", 5},
          {"ARGB1555", 6}, {"Default", 7}, {"ARGB2101010", 8}, {"DefaultHDR", 9}, {"ARGB64", 10},    {"ARGBFloat", 11},
          {"RGFloat", 12}, {"RGHalf", 13}, {"RFloat", 14},   {"RHalf", 15},      {"R8", 16},         {"BGRA32", 17},
          {"RGB111110Float", 18}, {"RG16", 19}, {"R16", 20}});
  // These are flags, one bit apiece, so they can be combined: Color and Depth together make 3, a
  // value without a name of its own.
  r.Enum("Engine.RenderTextureMemoryless", {{"None", 0}, {"Color", 1}, {"Depth", 2}, {"MSAA", 4}});
  // The numbers have wide gaps and no ranking: Direct3D12 being 18 and Metal 16 says nothing about
  // what either can do. Test for equality with a name.
  r.Enum("Engine.GraphicsDeviceType", {{"Direct3D11", 2}, {"Null", 4}, {"OpenGLES2", 8}, {"OpenGLES3", 11},
                                       {"Metal", 16}, {"OpenGLCore", 17}, {"Direct3D12", 18}, {"Vulkan", 21}});
  // Flags again, so test a bit rather than compare the whole value: a device with Basic and
  // DifferentTypes reports 5, which equals neither name. The two directions between textures and
  // render textures have separate bits, 8 and 16.
  r.Enum("Engine.CopyTextureSupport", {{"None", 0}, {"Basic", 1}, {"Copy3D", 2}, {"DifferentTypes", 4},
                                       {"TextureToRT", 8}, {"RTToTexture", 16}});
  // The value 1 has no name, which is why Quads is 2.
  r.Enum("Engine.MeshTopology", {{"Triangles", 0}, {"Quads", 2}, {"Lines", 3}, {"LineStrip", 4}, {"Points", 5}});
}

// Registers what rendering can write into, from the light identifier that merely names a target to
// the render texture itself. Identifiers and descriptors are built as plain values, while render
// textures come from the engine's Create and GetTemporary.
void RegisterTargets(Registry& r) {
  // The number constructor takes a shader property id, so built-in targets have their own
  // FromBuiltin: the plain number 2 would mean the property with id 2, not CameraTarget. With
  // __eq, two identifiers built separately compare through the C++ operator. Lua table keys ignore
  // __eq, though, so equal identifiers still make two different keys.
  r.Class<RTI>("Engine.RenderTargetIdentifier")
      .CtorWith([](int nameId) { return RTI(nameId); })
      .CtorWith([](const Ref<engine::Texture>& t) { return RTI(t); })
      .StaticMethod("FromBuiltin", [](engine::BuiltinRenderTextureType t) { return RTI(t); })
      .Property("type", [](const RTI& v) { return v.type; })
      .Property("nameId", [](const RTI& v) { return v.nameId; })
      .Property("texture", [](const RTI& v) { return v.texture; })
      .Property("isNone", &RTI::isNone)
      .MetaMethod("__eq", [](const RTI& a, const RTI& b) { return a == b; })
      .MetaMethod("__tostring", [](const RTI& v) { return v.ToString(); });

  using D = engine::RenderTextureDescriptor;
  // The constructors cover size, format and depth; the rest is set afterwards, for example
  // msaaSamples = 4 on a finished descriptor. Field binds the data member itself, so there is no
  // setter in which a value could be checked or another field adjusted to it.
  r.Class<D>("Engine.RenderTextureDescriptor")
      .CtorWith([](int w, int h) { return D(w, h); })
      .CtorWith([](int w, int h, engine::RenderTextureFormat f) { return D(w, h, f); })
      .CtorWith([](int w, int h, engine::RenderTextureFormat f, int depth) { return D(w, h, f, depth); })
      .Field("width", &D::width)
      .Field("height", &D::height)
      .Field("colorFormat", &D::colorFormat)
      .Field("depthBufferBits", &D::depthBufferBits)
      .Field("msaaSamples", &D::msaaSamples)
      .Field("bindMS", &D::bindMS)
      .Field("memoryless", &D::memoryless)
      .Field("useMipMap", &D::useMipMap)
      .Field("autoGenerateMips", &D::autoGenerateMips)
      .Field("sRGB", &D::sRGB);

  // No constructor is given: a script gets a buffer from the colorBuffer or depthBuffer of a
  // render texture, and isDepth tells which of the two it holds.
  r.Class<engine::RenderBuffer>("Engine.RenderBuffer")
      .Property("texture", [](const engine::RenderBuffer& b) { return b.texture; })
      .Property("isDepth", [](const engine::RenderBuffer& b) { return b.depth; });

  using engine::RenderTexture;
  // Mind the argument order: here depth comes before the format, while the descriptor's
  // constructor takes the format first. A 24-bit target is (w, h, 24, format) here and (w, h,
  // format, 24) there. DiscardContents without arguments leaves the choice of buffers to the C++
  // defaults.
  r.Class<RenderTexture>("Engine.RenderTexture")
      .CtorWith([](int w, int h, int depth) { return RenderTexture::Create(w, h, depth); })
      .CtorWith([](int w, int h, int depth, engine::RenderTextureFormat f) { return RenderTexture::Create(w, h, depth, f); })
      .CtorWith([](const D& d) { return RenderTexture::Create(d); })
      .StaticMethod("GetTemporary", [](const D& d) { return RenderTexture::GetTemporary(d); })
      .StaticMethod("GetTemporary", [](int w, int h, int depth, engine::RenderTextureFormat f) {
        // The sample count is left to the default of GetTemporary; the next overload adds it.
        return RenderTexture::GetTemporary(w, h, depth, f);
      })
      .StaticMethod("GetTemporary", [](int w, int h, int depth, engine::RenderTextureFormat f, int aa) {
        // The sample count comes last, so (1024, 512, 24, format, 4) asks for four samples per
        // pixel.
        return RenderTexture::GetTemporary(w, h, depth, f, aa);
      })
      .Property("format", &RenderTexture::format)
      .Property("antiAliasing", &RenderTexture::antiAliasing)
      .Property("descriptor", [](const RenderTexture& t) { return t.descriptor(); })
      .Property("colorBuffer", &RenderTexture::colorBuffer)
      .Property("depthBuffer", &RenderTexture::depthBuffer)
      .Method("DiscardContents", [](RenderTexture& t) { t.DiscardContents(); })
      .Method("DiscardContents", [](RenderTexture& t, bool color, bool depth) { t.DiscardContents(color, depth); });
}

// Most methods are wrapped in lambdas because the address of an overloaded member is ambiguous and
// a member pointer loses default arguments. A C++ method with optional parameters therefore shows
// up as several overloads of rising length, and a new optional parameter needs one more of them to
// be usable from Lua.
void RegisterCommandBuffer(Registry& r) {
  using CB = CommandBuffer;
  using Mat = Ref<engine::Material>;
  using MeshRef = Ref<engine::Mesh>;
  // Buffers are made as shared pointers, so Lua and a camera can hold the same one. Methods add
  // commands that run later, when the buffer is executed or its camera event comes. Release and
  // Dispose are one function under two names. SetRenderTarget with a list takes several colour
  // targets but a single depth target. ClearRenderTarget takes the depth flag before the colour
  // flag, so (true, false, color) clears depth alone. Calls by name resolve the name through Id
  // while recording, not when the buffer runs.
  r.Class<CB>("Engine.CommandBuffer")
      .CtorWith([] { return std::make_shared<CB>(); })
      .CtorWith([](const std::string& name) { return std::make_shared<CB>(name); })
      .Property("name", [](const CB& c) { return c.name(); }, [](CB& c, const std::string& n) { c.set_name(n); })
      .Property("commandCount", [](const CB& c) { return static_cast<int>(c.commandCount()); })
      .Method("Clear", &CB::Clear)
      .Method("Release", &CB::Release)
      .Method("Dispose", &CB::Release)
      .Method("SetRenderTarget", [](CB& c, const RTI& rt) { c.SetRenderTarget(rt); })
      .Method("SetRenderTarget", [](CB& c, const RTI& color, const RTI& depth) { c.SetRenderTarget(color, depth); })
      .Method("SetRenderTarget",
              [](CB& c, const std::vector<RTI>& colors, const RTI& depth) { c.SetRenderTarget(colors, depth); })
      .Method("SetRenderTarget", [](CB& c, const RTI& rt, Load l, Store s) { c.SetRenderTarget(rt, l, s); })
      .Method("SetRenderTarget",
              [](CB& c, const RTI& rt, Load cl, Store cs, Load dl, Store ds) { c.SetRenderTarget(rt, cl, cs, dl, ds); })
      .Method("SetRenderTarget", [](CB& c, const RTI& color, Load cl, Store cs, const RTI& depth, Load dl, Store ds) {
        // Colour and depth are separate targets here, and each is followed by its own load and
        // store action. The overload before this one names a single target and gives the two pairs
        // of actions for its colour and its depth.
        c.SetRenderTarget(color, cl, cs, depth, dl, ds);
      })
      .Method("ClearRenderTarget", [](CB& c, bool d, bool col, engine::Color bg) { c.ClearRenderTarget(d, col, bg); })
      .Method("ClearRenderTarget",
              [](CB& c, bool d, bool col, engine::Color bg, float depth) { c.ClearRenderTarget(d, col, bg, depth); })
      .Method("SetGlobalTexture", [](CB& c, int id, const RTI& v) { c.SetGlobalTexture(id, v); })
      .Method("SetGlobalTexture", [](CB& c, const std::string& n, const RTI& v) { c.SetGlobalTexture(Id(n), v); })
      .Method("SetGlobalFloat", [](CB& c, int id, float v) { c.SetGlobalFloat(id, v); })
      .Method("SetGlobalFloat", [](CB& c, const std::string& n, float v) { c.SetGlobalFloat(Id(n), v); })
      .Method("SetGlobalVector", [](CB& c, int id, engine::Vector4 v) { c.SetGlobalVector(id, v); })
      .Method("SetGlobalVector", [](CB& c, const std::string& n, engine::Vector4 v) { c.SetGlobalVector(Id(n), v); })
      .Method("SetGlobalMatrix", [](CB& c, int id, const Matrix4x4& m) { c.SetGlobalMatrix(id, m); })
      .Method("SetGlobalMatrix", [](CB& c, const std::string& n, const Matrix4x4& m) { c.SetGlobalMatrix(Id(n), m); })
      .Method("GetTemporaryRT", [](CB& c, int id, int w, int h) { c.GetTemporaryRT(id, w, h); })
      .Method("GetTemporaryRT", [](CB& c, int id, const engine::RenderTextureDescriptor& d) { c.GetTemporaryRT(id, d); })
      .Method("GetTemporaryRT", [](CB& c, int id, int w, int h, int depth) { c.GetTemporaryRT(id, w, h, depth); })
      .Method("GetTemporaryRT", [](CB& c, int id, const engine::RenderTextureDescriptor& d, engine::FilterMode f) {
        // The descriptor already holds size, format, depth and samples, so just the filter mode is
        // added. GetTemporaryRT has no overload by name: the script passes a property id, then
        // uses the same id for ReleaseTemporaryRT and to build an identifier that refers to the
        // texture.
        c.GetTemporaryRT(id, d, f);
      })
      .Method("GetTemporaryRT",
              [](CB& c, int id, int w, int h, int depth, engine::FilterMode f) { c.GetTemporaryRT(id, w, h, depth, f); })
      .Method("GetTemporaryRT", [](CB& c, int id, int w, int h, int depth, engine::FilterMode f,
                                   engine::RenderTextureFormat fmt) { c.GetTemporaryRT(id, w, h, depth, f, fmt); })
      .Method("GetTemporaryRT", [](CB& c, int id, int w, int h, int depth, engine::FilterMode f,
                                   engine::RenderTextureFormat fmt, int aa) { c.GetTemporaryRT(id, w, h, depth, f, fmt, aa); })
      .Method("ReleaseTemporaryRT", &CB::ReleaseTemporaryRT)
      .Method("Blit", [](CB& c, const RTI& s, const RTI& d) { c.Blit(s, d); })
      .Method("Blit", [](CB& c, const RTI& s, const RTI& d, const Mat& m) { c.Blit(s, d, m); })
      .Method("Blit", [](CB& c, const RTI& s, const RTI& d, const Mat& m, int pass) { c.Blit(s, d, m, pass); })
      .Method("DrawMesh", [](CB& c, const MeshRef& mesh, const Matrix4x4& m, const Mat& mat) { c.DrawMesh(mesh, m, mat); })
      .Method("DrawMesh", [](CB& c, const MeshRef& mesh, const Matrix4x4& m, const Mat& mat, int sub) {
        // Picks one submesh by index and leaves the shader pass to the C++ default.
        c.DrawMesh(mesh, m, mat, sub);
      })
      .Method("DrawMesh", [](CB& c, const MeshRef& mesh, const Matrix4x4& m, const Mat& mat, int sub, int pass) {
        // Names the pass as well. The overload after it also takes a property block, handed on as
        // a raw pointer: the call sees the block's contents but gets no share in its ownership.
        c.DrawMesh(mesh, m, mat, sub, pass);
      })
      .Method("DrawMesh", [](CB& c, const MeshRef& mesh, const Matrix4x4& m, const Mat& mat, int sub, int pass,
                             const BlockPtr& block) { c.DrawMesh(mesh, m, mat, sub, pass, block.get()); })
      .Method("DrawMeshInstanced", [](CB& c, const MeshRef& mesh, int sub, const Mat& mat, int pass,
                                      const std::vector<Matrix4x4>& ms) {
        // Draws one instance per matrix in the list. The size is capped at INT32_MAX before the
        // cast, since a larger size_t would not fit an int and could turn negative; three matrices
        // give 3 and an empty list gives 0. The submesh comes before the material here, unlike in
        // DrawMesh, where it follows it.
        c.DrawMeshInstanced(mesh, sub, mat, pass, ms, static_cast<int>(std::min<std::size_t>(ms.size(), INT32_MAX)));
      })
      .Method("DrawMeshInstanced", [](CB& c, const MeshRef& mesh, int sub, const Mat& mat, int pass,
                                      const std::vector<Matrix4x4>& ms, int count) {
        // The script states the count itself, so it can keep one long list and draw part of it,
        // say 40 instances out of 100 matrices. The count is passed on as given.
        c.DrawMeshInstanced(mesh, sub, mat, pass, ms, count);
      })
      .Method("CopyTexture", [](CB& c, const RTI& s, const RTI& d) { c.CopyTexture(s, d); })
      .Method("CopyTexture", [](CB& c, const RTI& s, int sx, int sy, int w, int h, const RTI& d, int dx, int dy) {
        // The size is given once, with the source corner, because a copy doesn't scale: (s, 64, 0,
        // 32, 32, d, 0, 0) moves a 32 by 32 block from x = 64 to the corner of the target.
        c.CopyTexture(s, sx, sy, w, h, d, dx, dy);
      })
      .Method("BeginSample", [](CB& c, const std::string& n) { c.BeginSample(n); })
      .Method("EndSample", [](CB& c, const std::string& n) { c.EndSample(n); });
}

// Exports the mesh and the component that holds it on a game object. The two are recorded as types
// in different ways, because a mesh is an engine object but not a component.
void RegisterMeshes(Registry& r) {
  using engine::Mesh;
  // Meshes come from engine::New, as engine objects, rather than from make_shared like buffers and
  // blocks. Assigning triangles names no submesh and drops any result of the setter, while
  // SetTriangles takes the submesh index and hands its C++ result back to Lua. Its last argument,
  // when given, decides about the bounds; otherwise the C++ default applies.
  r.Class<Mesh>("Engine.Mesh")
      .Base<engine::Object>()
      .CtorWith([] { return engine::New<Mesh>(); })
      .Property("vertices", &Mesh::vertices, &Mesh::set_vertices)
      .Property("uv", &Mesh::uv, &Mesh::set_uv)
      .Property("uv2", &Mesh::uv2, &Mesh::set_uv2)
      .Property("triangles", &Mesh::triangles, [](Mesh& m, const std::vector<int>& t) { m.set_triangles(t); })
      .Property("subMeshCount", &Mesh::subMeshCount, &Mesh::set_subMeshCount)
      .Property("vertexCount", &Mesh::vertexCount)
      .Property("isReadable", &Mesh::isReadable)
      .Method("SetTriangles", [](Mesh& m, const std::vector<int>& t, int sub) { return m.SetTriangles(t, sub); })
      .Method("SetTriangles",
              [](Mesh& m, const std::vector<int>& t, int sub, bool bounds) { return m.SetTriangles(t, sub, bounds); })
      .Method("GetIndices", &Mesh::GetIndices)
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("UploadMeshData", &Mesh::UploadMeshData);
  // The property reaches the shared mesh, so a change made through it shows on other filters that
  // use the same mesh.
  r.Class<engine::MeshFilter>("Engine.MeshFilter")
      .Base<engine::Component>()
      .Property("sharedMesh", &engine::MeshFilter::sharedMesh, &engine::MeshFilter::set_sharedMesh);
  // The creatable argument keeps its default of true, so scripts can add a mesh filter by type,
  // provided the class can be default constructed.
  ExportComponentType<engine::MeshFilter>(r, "Engine.MeshFilter");
  // ExportComponentType would stop at its static_assert for a type that isn't a component, so the
  // mesh is recorded directly. It can be named wherever a type is expected, but this registers no
  // way to create it through AddComponent.
  NoteExportedType(r, Mesh::StaticType(), "Engine.Mesh");
}

// Exports the property block together with the renderer methods that read and apply it, since a
// block has no effect on a renderer until it is set there.
void RegisterBlocks(Registry& r) {
  using engine::Texture;
  using engine::Vector4;
  // Accessors come in pairs, one by id and one by name, and the name version simply passes its
  // string through Id. The two can be mixed: a float set under a name is read back with the id
  // that PropertyToID gives for that name. A new value type needs both forms for setting and for
  // getting.
  r.Class<Block>("Engine.MaterialPropertyBlock")
      .CtorWith([] { return std::make_shared<Block>(); })
      .Property("isEmpty", &Block::isEmpty)
      .Method("Clear", &Block::Clear)
      .Method("HasProperty", [](const Block& b, int id) { return b.HasProperty(id); })
      .Method("HasProperty", [](const Block& b, const std::string& n) { return b.HasProperty(Id(n)); })
      .Method("SetFloat", [](Block& b, int id, float v) { b.SetFloat(id, v); })
      .Method("SetFloat", [](Block& b, const std::string& n, float v) { b.SetFloat(Id(n), v); })
      .Method("GetFloat", [](const Block& b, int id) { return b.GetFloat(id); })
      .Method("GetFloat", [](const Block& b, const std::string& n) { return b.GetFloat(Id(n)); })
      .Method("SetInt", [](Block& b, int id, int v) { b.SetInt(id, v); })
      .Method("SetInt", [](Block& b, const std::string& n, int v) { b.SetInt(Id(n), v); })
      .Method("GetInt", [](const Block& b, int id) { return b.GetInt(id); })
      .Method("GetInt", [](const Block& b, const std::string& n) { return b.GetInt(Id(n)); })
      .Method("SetVector", [](Block& b, int id, Vector4 v) { b.SetVector(id, v); })
      .Method("SetVector", [](Block& b, const std::string& n, Vector4 v) { b.SetVector(Id(n), v); })
      .Method("GetVector", [](const Block& b, int id) { return b.GetVector(id); })
      .Method("GetVector", [](const Block& b, const std::string& n) { return b.GetVector(Id(n)); })
      .Method("SetColor", [](Block& b, int id, engine::Color v) { b.SetColor(id, v); })
      .Method("SetColor", [](Block& b, const std::string& n, engine::Color v) { b.SetColor(Id(n), v); })
      .Method("GetColor", [](const Block& b, int id) { return b.GetColor(id); })
      .Method("GetColor", [](const Block& b, const std::string& n) { return b.GetColor(Id(n)); })
      .Method("SetMatrix", [](Block& b, int id, const Matrix4x4& m) { b.SetMatrix(id, m); })
      .Method("SetMatrix", [](Block& b, const std::string& n, const Matrix4x4& m) { b.SetMatrix(Id(n), m); })
      .Method("GetMatrix", [](const Block& b, int id) { return b.GetMatrix(id); })
      .Method("GetMatrix", [](const Block& b, const std::string& n) { return b.GetMatrix(Id(n)); })
      .Method("SetTexture", [](Block& b, int id, const Ref<Texture>& t) { b.SetTexture(id, t); })
      .Method("SetTexture", [](Block& b, const std::string& n, const Ref<Texture>& t) { b.SetTexture(Id(n), t); })
      .Method("GetTexture", [](const Block& b, int id) { return b.GetTexture(id); })
      .Method("GetTexture", [](const Block& b, const std::string& n) { return b.GetTexture(Id(n)); })
      .Method("SetVectorArray", [](Block& b, int id, const std::vector<Vector4>& v) { b.SetVectorArray(id, v); })
      .Method("SetVectorArray",
              [](Block& b, const std::string& n, const std::vector<Vector4>& v) { b.SetVectorArray(Id(n), v); })
      .Method("GetVectorArray", [](const Block& b, int id) { return b.GetVectorArray(id); })
      .Method("GetVectorArray", [](const Block& b, const std::string& n) { return b.GetVectorArray(Id(n)); })
      .Method("SetFloatArray", [](Block& b, int id, const std::vector<float>& v) { b.SetFloatArray(id, v); })
      .Method("SetFloatArray",
              [](Block& b, const std::string& n, const std::vector<float>& v) { b.SetFloatArray(Id(n), v); })
      .Method("GetFloatArray", [](const Block& b, int id) { return b.GetFloatArray(id); })
      .Method("GetFloatArray", [](const Block& b, const std::string& n) { return b.GetFloatArray(Id(n)); });

  using engine::Renderer;
  // GetPropertyBlock fills a block that the script supplies, so its parameter is a reference and
  // needs a real block. SetPropertyBlock takes a shared pointer instead, which may be empty and
  // then arrives as a null pointer. To change one value and keep the others, a script gets the
  // block, edits it and sets it again; the edit alone leaves the renderer as it was.
  r.Class<Renderer>("Engine.Renderer")
      .Method("GetPropertyBlock", [](const Renderer& rd, Block& b) { rd.GetPropertyBlock(b); })
      .Method("SetPropertyBlock", [](Renderer& rd, const BlockPtr& b) { rd.SetPropertyBlock(b.get()); })
      .Method("HasPropertyBlock", &Renderer::HasPropertyBlock);
}

// Exports the static drawing calls, which act at once, where the command buffer methods of the
// same names record work for later. They take textures and render textures themselves instead of
// target identifiers.
void RegisterGraphics(Registry& r) {
  using engine::Graphics;
  using engine::RenderTexture;
  using engine::Texture;
  // ExecuteCommandBuffer takes the buffer by const reference, so running it doesn't empty it: a
  // script that records anew into the same buffer calls Clear first, or the old commands run
  // again.
  r.Class<Graphics>("Engine.Graphics")
      .StaticMethod("Blit", [](const Ref<Texture>& s, const Ref<RenderTexture>& d) { Graphics::Blit(s, d); })
      .StaticMethod("Blit", [](const Ref<Texture>& s, const Ref<RenderTexture>& d, const Ref<engine::Material>& m) {
        // The pass is left to the C++ default; the overload after this one names it.
        Graphics::Blit(s, d, m);
      })
      .StaticMethod("Blit", [](const Ref<Texture>& s, const Ref<RenderTexture>& d, const Ref<engine::Material>& m,
                               int pass) { Graphics::Blit(s, d, m, pass); })
      .StaticMethod("ExecuteCommandBuffer", [](const CommandBuffer& c) { Graphics::ExecuteCommandBuffer(c); })
      .StaticMethod("DrawMeshNow", [](const Ref<engine::Mesh>& m, const Matrix4x4& x) { Graphics::DrawMeshNow(m, x); })
      .StaticMethod("DrawMeshNow",
                    [](const Ref<engine::Mesh>& m, const Matrix4x4& x, int sub) { Graphics::DrawMeshNow(m, x, sub); })
      .StaticMethod("SetRenderTarget", [](const Ref<RenderTexture>& t) { Graphics::SetRenderTarget(t); })
      .StaticMethod("CopyTexture", [](const Ref<Texture>& s, const Ref<Texture>& d) { Graphics::CopyTexture(s, d); })
      .StaticMethod("CopyTexture", [](const Ref<Texture>& s, int se, int sm, int sx, int sy, int w, int h,
                                      const Ref<Texture>& d, int de, int dm, int dx, int dy) {
        // Each side has an element and a mip level before its position, and the size stands once,
        // with the source. The levels may differ: level 1 of a 1024 texture is 512 wide, so it
        // fits level 0 of a 512 texture.
        Graphics::CopyTexture(s, se, sm, sx, sy, w, h, d, de, dm, dx, dy);
      });

  using engine::SystemInfo;
  // The properties have getters alone, as they describe the device. A script can ask
  // SupportsRenderTextureFormat before it creates a texture, and test the copyTextureSupport bits
  // before a copy between different kinds of texture.
  r.Class<SystemInfo>("Engine.SystemInfo")
      .StaticProperty("graphicsDeviceType", &SystemInfo::graphicsDeviceType)
      .StaticProperty("copyTextureSupport", &SystemInfo::copyTextureSupport)
      .StaticProperty("maxRenderTextureSamples", &SystemInfo::maxRenderTextureSamples)
      .StaticMethod("SupportsRenderTextureFormat", &SystemInfo::SupportsRenderTextureFormat);
}

}  // namespace

// RegisterEngineExports calls this after RegisterObjectExports, which supplies Object and
// Component, the bases named by Mesh and MeshFilter. A new group of graphics classes needs its own
// call here to reach Lua.
void RegisterGraphicsExports(Registry& r) {
  RegisterEnums(r);
  RegisterTargets(r);
  RegisterCommandBuffer(r);
  RegisterMeshes(r);
  RegisterBlocks(r);
  RegisterGraphics(r);
}

}  // namespace luabind::detail
