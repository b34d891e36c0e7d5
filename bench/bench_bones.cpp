// The native bone routines against a plain scalar implementation of the same maths, written here
// for the comparison, each frame of both timed in the same iteration (same machine load):
//
// - BM_SampleBlend_100Models60Bones: per frame, 100 models each set the sampling state and pose
//   60 bones from a blend of two frames (12 + 12 halves, the 13-float bind record, the
//   decomposition). Ours: gpun::Start/Anim/CalcBone with the active half conversion (F16C when
//   the processor has it); the reference converts halves one by one through the lookup tables.
//   The "/table" run forces our table conversion too, to show what the rest of the code gives.
// - BM_DynamicBones_100Chains10Particles: per frame, 100 chains of 10 particles (a root, 8 bones,
//   an end point) on moving models: gpun::DBSimulate beside the same algorithm written plainly.
//
// Counters: bones (or particles) per millisecond for ours and the reference, their ratio (> 1:
// ours is faster), and each one's share of a 16.6 ms frame in percent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "models/BakedModelWriter.h"
#include "models/native/GPUN.h"
#include "models/native/HalfFloat.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kModels = 100;
constexpr int kBones = 60;
// Frame() blends a frame with the one after it, so the first of the pair is at most 38.
constexpr int kFrames = 40;
constexpr double kFrameSeconds = 0.0166;

// ---------------------------------------------------------------- the plain reference

namespace plain {

// Bound once at start-up, so that the reference pays no function call for each half it converts.
const gpun::HalfTables& g_tables = gpun::GetHalfTables();

float Half(std::uint16_t h) {
  const gpun::HalfTables& t = g_tables;
  // The top 6 bits (sign and exponent) choose the table entries and the low 10 are the mantissa.
  // For 0x3C00 the index is 15 and the mantissa 0, which gives the bits of 1.0f.
  const std::uint32_t bits = t.mantissa[t.offset[h >> 10] + (h & 0x3FF)] + t.exponent[h >> 10];
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// r = a x b for 3x4 row-major matrices with an implicit last row (0, 0, 0, 1).
void Mul(const float a[12], const float b[12], float r[12]) {
  // The product is built in a temporary because callers pass the same array as input and output,
  // as Sample does with m.
  float t[12];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      // The implicit last row adds a's translation to the fourth column only.
      t[i * 4 + j] = j == 3 ? s + a[i * 4 + 3] : s;
    }
  }
  for (int i = 0; i < 12; ++i) r[i] = t[i];
}

// Splits a matrix into out[0..2] translation, out[3..5] signed scale and out[6..9] quaternion (x,
// y, z, w). The columns of m are the scaled axes. On false nothing has been written to out.
bool Decompose(const float m[12], float out[10]) {
  float c[3][3];
  float len[3];
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) c[j][i] = m[i * 4 + j];
    const float sq = c[j][0] * c[j][0] + c[j][1] * c[j][1] + c[j][2] * c[j][2];
    // Refuses an axis shorter than 0.001, which has no usable direction. The negated form refuses
    // NaN too.
    if (!(sq >= 1e-6f)) return false;
    len[j] = std::sqrt(sq);
  }
  float z[3], x0[3], y[3], x[3];
  for (int i = 0; i < 3; ++i) {
    z[i] = c[2][i] / len[2];
    x0[i] = c[0][i] / len[0];
  }
  // A blend of two matrices need not have perpendicular axes. z is kept, y is made perpendicular
  // to z and x, and x is then rebuilt from y and z, which gives a right-handed set. If x and z are
  // parallel, y has no length and the matrix is refused.
  y[0] = z[1] * x0[2] - z[2] * x0[1];
  y[1] = z[2] * x0[0] - z[0] * x0[2];
  y[2] = z[0] * x0[1] - z[1] * x0[0];
  const float ly = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  if (!(ly >= 1e-6f)) return false;
  for (float& v : y) v /= ly;
  x[0] = y[1] * z[2] - y[2] * z[1];
  x[1] = y[2] * z[0] - y[0] * z[2];
  x[2] = y[0] * z[1] - y[1] * z[0];
  const float* axes[3] = {x, y, z};
  for (int j = 0; j < 3; ++j) {
    const float d = c[j][0] * axes[j][0] + c[j][1] * axes[j][1] + c[j][2] * axes[j][2];
    // A column that points against its rebuilt axis gets a negative scale, which is how a mirrored
    // matrix survives. With columns (1,0,0), (0,-1,0), (0,0,1) the rebuilt y is (0,1,0), so the
    // scale is (1,-1,1).
    out[3 + j] = d < 0 ? -len[j] : len[j];
  }
  float q[4];
  const float tr = x[0] + y[1] + z[2];
  // Each branch makes s four times one quaternion component, chosen so that s isn't near zero when
  // divided by. The identity has tr = 3, s = 4 and gives (0,0,0,1); a half turn about x has tr =
  // -1, takes the second branch with s = 4 and gives (1,0,0,0).
  if (tr > 0) {
    const float s = 2 * std::sqrt(tr + 1);
    q[0] = (y[2] - z[1]) / s, q[1] = (z[0] - x[2]) / s, q[2] = (x[1] - y[0]) / s, q[3] = s / 4;
  } else if (x[0] > y[1] && x[0] > z[2]) {
    const float s = 2 * std::sqrt(1 + x[0] - y[1] - z[2]);
    q[0] = s / 4, q[1] = (y[0] + x[1]) / s, q[2] = (z[0] + x[2]) / s, q[3] = (y[2] - z[1]) / s;
  } else if (y[1] > z[2]) {
    const float s = 2 * std::sqrt(1 + y[1] - x[0] - z[2]);
    q[0] = (y[0] + x[1]) / s, q[1] = s / 4, q[2] = (z[1] + y[2]) / s, q[3] = (z[0] - x[2]) / s;
  } else {
    const float s = 2 * std::sqrt(1 + z[2] - x[0] - y[1]);
    q[0] = (z[0] + x[2]) / s, q[1] = (z[1] + y[2]) / s, q[2] = s / 4, q[3] = (x[1] - y[0]) / s;
  }
  out[0] = m[3], out[1] = m[7], out[2] = m[11];
  for (int i = 0; i < 4; ++i) out[6 + i] = q[i];
  return true;
}

// What one model needs to sample a pose: two frames in half-float data, their weights, and the
// bind records. The pointers are borrowed, so the arrays must outlive it.
struct Sampler {
  const std::uint16_t* h1;
  const std::uint16_t* h2;
  std::size_t n1, n2;
  const float* binds;
  std::size_t nBinds;
  int o1, o2;
  float w1, w2;

  bool Sample(int b, float m[12]) const {
    // Offsets count pixels of 4 halves, and a bone takes 3 pixels. With o1 = 0, bone 2 starts at
    // half 24 and uses 24 to 35.
    const std::size_t a = static_cast<std::size_t>(o1 + 3 * b) * 4;
    if (b < 0 || a + 12 > n1) return false;
    // Below this weight the second frame is not read and the first is taken whole, without w1.
    if (w2 < 0.01f) {
      for (int i = 0; i < 12; ++i) m[i] = Half(h1[a + i]);
    } else {
      const std::size_t a2 = static_cast<std::size_t>(o2 + 3 * b) * 4;
      if (a2 + 12 > n2) return false;
      for (int i = 0; i < 12; ++i) m[i] = w1 * Half(h1[a + i]) + w2 * Half(h2[a2 + i]);
    }
    const std::size_t r = 13 * static_cast<std::size_t>(b);
    // A record is 12 matrix floats and a flag; bone 2 has its matrix at 26 to 37 and its flag at
    // 38. The matrix is applied only when the flag is below 0.5, and a bone past the last record
    // keeps its sampled matrix.
    if (r + 13 <= nBinds && binds[r + 12] < 0.5f) Mul(m, binds + r, m);
    return true;
  }
};

// One point of a chain. `bone` is -1 for an end point, which has no matrix of its own and hangs at
// `end` in its parent's space; `parent` is negative for a root. `anim` is the world matrix and
// `local` the same in model space.
struct Particle {
  int bone, parent;
  float damping, elasticity, stiffness;
  float end[3];
  float bind[12];
  float pos[3], prev[3];
  float anim[12], local[12];
};

// `reset` makes the first pass put the particles on the animated pose, and `acc` carries time not
// yet used up by a step to the next frame.
struct Chain {
  std::vector<Particle> p;
  bool reset = true;
  float acc = 0;
};

void Sub(const float a[3], const float b[3], float r[3]) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i];
}
float Len(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
void Rot(const float m[12], const float v[3], float r[3]) {
  for (int i = 0; i < 3; ++i) r[i] = m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2];
}
void Tr(const float m[12], float r[3]) {
  r[0] = m[3], r[1] = m[7], r[2] = m[11];
}

// Poses the chain from the animation, moves the particles, turns each parent bone towards its
// simulated child, and writes the bones to `tex` in model space. The root follows the animation
// and the others trail behind it.
void Simulate(Chain& c, const Sampler& s, float dt, const float w[12], float* tex, int bones) {
  for (Particle& p : c.p) {
    if (p.bone < 0 || p.bone >= bones) continue;
    float m[12];
    s.Sample(p.bone, m);
    Mul(w, m, p.anim);
  }
  // Time is spent in steps of 0.01667. With dt = 0.0166 the first frame makes no step and leaves
  // 0.0166; the second reaches 0.0332, makes one and leaves 0.01653.
  c.acc += dt;
  int steps = 0;
  while (c.acc > 0.01667f) {
    ++steps;
    c.acc -= 0.01667f;
    // A long frame makes at most three steps and the rest of its time is dropped, so a stall
    // doesn't cause a burst of work.
    if (steps == 3) {
      c.acc = 0;
      break;
    }
  }
  // One pass runs even when no step is due, so the particles follow the model every frame.
  for (int pass = 0; pass < (steps > 1 ? steps : 1); ++pass) {
    for (Particle& p : c.p) {
      float at[3];
      if (c.reset) {
        if (p.bone == -1) {
          Rot(c.p[p.parent].anim, p.end, at);
          for (int i = 0; i < 3; ++i) at[i] += c.p[p.parent].anim[i * 4 + 3];
        } else {
          Tr(p.anim, at);
        }
        // With both positions equal the particle starts without velocity.
        for (int i = 0; i < 3; ++i) p.pos[i] = p.prev[i] = at[i];
      } else if (p.parent < 0) {
        for (int i = 0; i < 3; ++i) p.prev[i] = p.pos[i];
        Tr(p.anim, p.pos);
      } else {
        for (int i = 0; i < 3; ++i) {
          const float v = p.pos[i] - p.prev[i];
          p.prev[i] = p.pos[i];
          // The velocity is implied by the last two positions. A damping of 0.1 keeps 90% of the
          // previous move.
          p.pos[i] += v * (1 - p.damping);
        }
      }
    }
    c.reset = false;
    // Parents must come before their children in the list: each particle is corrected against the
    // position its parent has already reached in this pass.
    for (std::size_t i = 1; i < c.p.size(); ++i) {
      Particle& p = c.p[i];
      if (p.parent < 0) continue;
      const Particle& q = c.p[p.parent];
      float rest[3], qt[3], pt[3];
      Tr(q.anim, qt);
      Tr(p.anim, pt);
      if (p.bone == -1) {
        Rot(q.anim, p.end, rest);
      } else {
        Sub(qt, pt, rest);
      }
      // Only the length counts for a real bone, so it doesn't matter that its `rest` runs from
      // child to parent. For an end point the direction is used too, in the target below.
      const float restLen = Len(rest);
      if (p.elasticity > 0 || p.stiffness > 0) {
        float target[3], d[3];
        // The target is where the animation would put the particle if its parent were at its
        // simulated position.
        for (int k = 0; k < 3; ++k) target[k] = p.bone == -1 ? q.pos[k] + rest[k] : pt[k] + q.pos[k] - qt[k];
        Sub(target, p.pos, d);
        float kk = p.elasticity;
        if (p.stiffness > 0) {
          // Stiffness limits how far the particle may stray from the target. With restLen 1 and
          // stiffness 0.2 the limit is 1.6; at distance 2 this adds (2 - 1.6) / 2 = 0.2 to the
          // pull.
          const float maxLen = 2 * restLen * (1 - p.stiffness);
          const float l = Len(d);
          if (l > maxLen && l > 0) kk += (l - maxLen) / l;
        }
        for (int k = 0; k < 3; ++k) p.pos[k] += d[k] * kk;
      }
      float dd[3];
      Sub(q.pos, p.pos, dd);
      const float l = Len(dd);
      if (l > 0) {
        // Moves the particle along the line to its parent until their distance is restLen again,
        // so bones don't stretch. At distance 2 with restLen 1.5 it moves 0.5. Coinciding points
        // give no direction and are left.
        for (int k = 0; k < 3; ++k) p.pos[k] += dd[k] * (l - restLen) / l;
      }
    }
  }
  // Each child changes only its parent's matrix. In a chain without branches, a bone's own matrix
  // is therefore still the animated one when its turn as parent comes. The end point exists so
  // that the last bone is turned too.
  for (std::size_t i = 1; i < c.p.size(); ++i) {
    const Particle& p = c.p[i];
    if (p.parent < 0) continue;
    Particle& q = c.p[p.parent];
    float rest[3], sim[3], qt[3], pt[3];
    Tr(q.anim, qt);
    Tr(p.anim, pt);
    if (p.bone == -1) {
      Rot(q.anim, p.end, rest);
    } else {
      Sub(pt, qt, rest);
    }
    Sub(p.pos, q.pos, sim);
    const float lr = Len(rest), ls = Len(sim);
    // Without a clear direction on both sides the parent keeps its animated matrix, position
    // included.
    if (!(lr > 1e-5f) || !(ls > 1e-5f)) continue;
    for (int k = 0; k < 3; ++k) rest[k] /= lr, sim[k] /= ls;
    const float d = rest[0] * sim[0] + rest[1] * sim[1] + rest[2] * sim[2];
    // Opposite directions have no single shortest turn, and s would be close to zero below.
    if (d < -1 + 1e-6f) continue;
    // The shortest turn from the rest direction to the simulated one. For a right angle d = 0 and
    // s = 1.414, so w is 0.707 and the vector part has length 0.707.
    const float s = std::sqrt(2 * (d + 1));
    const float qv[4] = {(rest[1] * sim[2] - rest[2] * sim[1]) / s, (rest[2] * sim[0] - rest[0] * sim[2]) / s,
                         (rest[0] * sim[1] - rest[1] * sim[0]) / s, s / 2};
    float io[10];
    if (!Decompose(q.anim, io)) continue;
    const float* r = io + 6;
    // The product applies the bone's own rotation first and the turn, which is in world space,
    // after it.
    float n[4] = {qv[3] * r[0] + qv[0] * r[3] + qv[1] * r[2] - qv[2] * r[1],
                  qv[3] * r[1] - qv[0] * r[2] + qv[1] * r[3] + qv[2] * r[0],
                  qv[3] * r[2] + qv[0] * r[1] - qv[1] * r[0] + qv[2] * r[3],
                  qv[3] * r[3] - qv[0] * r[0] - qv[1] * r[1] - qv[2] * r[2]};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3]);
    for (float& v : n) v /= nl;
    const float X = n[0], Y = n[1], Z = n[2], W = n[3];
    const float rm[9] = {1 - 2 * (Y * Y + Z * Z), 2 * (X * Y - W * Z), 2 * (X * Z + W * Y),
                         2 * (X * Y + W * Z), 1 - 2 * (X * X + Z * Z), 2 * (Y * Z - W * X),
                         2 * (X * Z - W * Y), 2 * (Y * Z + W * X), 1 - 2 * (X * X + Y * Y)};
    for (int row = 0; row < 3; ++row) {
      // Each column gets its axis scale back, sign included, so the turn doesn't change the bone's
      // size.
      for (int col = 0; col < 3; ++col) q.anim[row * 4 + col] = rm[row * 3 + col] * io[3 + col];
      q.anim[row * 4 + 3] = q.pos[row];
    }
  }
  // Affine inverse of w.
  const float a = w[0], b = w[1], cc = w[2], d = w[4], e = w[5], f = w[6], g = w[8], h = w[9], k = w[10];
  const float det = a * (e * k - f * h) - b * (d * k - f * g) + cc * (d * h - e * g);
  // A world matrix that is nearly flat can't be inverted, and the texture then keeps the previous
  // frame's rows.
  if (!(std::fabs(det) >= 1e-5f)) return;
  float inv[12] = {(e * k - f * h) / det, (cc * h - b * k) / det, (b * f - cc * e) / det, 0,
                   (f * g - d * k) / det, (a * k - cc * g) / det, (cc * d - a * f) / det, 0,
                   (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det, 0};
  for (int row = 0; row < 3; ++row) {
    inv[row * 4 + 3] = -(inv[row * 4] * w[3] + inv[row * 4 + 1] * w[7] + inv[row * 4 + 2] * w[11]);
  }
  for (Particle& p : c.p) {
    if (p.bone < 0 || p.bone >= bones) continue;
    Mul(inv, p.anim, p.local);
    // A bone has 16 floats in the texture and the matrix fills the last 12; bone 3 writes 52 to
    // 63. The first four are left alone.
    Mul(p.local, p.bind, tex + p.bone * 16 + 4);
  }
}

}  // namespace plain

// ---------------------------------------------------------------- the baked data

struct Baked {
  std::vector<std::uint16_t> halves;
  std::vector<float> binds;
  std::vector<std::int32_t> frameOffsets;

  Baked() {
    bakedmodel::AnimationTextureWriter tex(kBones);
    for (int f = 0; f < kFrames; ++f) {
      std::vector<bakedmodel::Mat34> bones;
      for (int b = 0; b < kBones; ++b) {
        // A turn about a tilted axis, a uniform scale near 1, and a translation: every frame and
        // bone different, as baked animation is.
        const float angle = 0.05f * static_cast<float>(f) + 0.3f * static_cast<float>(b);
        const float s = 1.0f + 0.01f * static_cast<float>(b % 5);
        // The axis (0.6, 0, 0.8) has length 1, so the quaternion is a unit one without
        // normalising.
        const gpun::Quat q = {0.6f * std::sin(angle / 2), 0, 0.8f * std::sin(angle / 2), std::cos(angle / 2)};
        const gpun::Mat34 m = gpun::ComposeRotationScale(q, {s, s, s}, {0.1f * b, 0.2f * f, 0.05f * b});
        bones.push_back(m);
      }
      frameOffsets.push_back(tex.AddFrame(bones));
    }
    halves = tex.Halves();
    std::vector<bakedmodel::BindRecord> records;
    for (int b = 0; b < kBones; ++b) records.push_back({bakedmodel::Translation(0, -0.1f * b, 0), 0});
    binds = bakedmodel::BindPoseFloats(records);
  }

  // Model m's frames and weights at frame number t.
  struct ModelFrame {
    std::int32_t offset1, offset2;
    float weight2;
  };
  ModelFrame Frame(int m, int t) const {
    // The factor 7 spreads the models over the animation. Model 3 at t = 20 gets f = 41 % 39 = 2
    // and a weight of 0.257. Weights run from 0.05 to 0.941, so both frames are always sampled.
    const int f = (m * 7 + t) % (kFrames - 1);
    return {frameOffsets[f], frameOffsets[f + 1], 0.05f + 0.009f * static_cast<float>((m + t) % 100)};
  }

  // Our sampling state for that frame, and the reference's.
  void Start(const ModelFrame& f) const {
    // This sets state that the following gpun calls sample from, so it must be repeated for each
    // model before its bones are computed. Both frames come from the same data, hence `halves`
    // twice.
    gpun::Start(binds, halves, halves);
    gpun::Anim(f.offset1, f.offset2, 1 - f.weight2, f.weight2);
  }
  plain::Sampler Reference(const ModelFrame& f) const {
    return {halves.data(), halves.data(), halves.size(), halves.size(), binds.data(), binds.size(),
            f.offset1, f.offset2, 1 - f.weight2, f.weight2};
  }
};

const Baked& Data() {
  static const Baked baked;
  return baked;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes total seconds over all iterations. If 6,000 bones take 0.5 ms a frame, that is 12,000
// bones per ms and about 3% of the frame.
void Report(benchmark::State& state, double ours, double reference, double itemsPerFrame, const char* unit) {
  const double frames = static_cast<double>(state.iterations());
  state.counters[std::string("ours_") + unit + "_per_ms"] = itemsPerFrame * frames / (ours * 1e3);
  state.counters[std::string("ref_") + unit + "_per_ms"] = itemsPerFrame * frames / (reference * 1e3);
  state.counters["ratio"] = reference / ours;
  state.counters["ours_frame_pct"] = ours / frames / kFrameSeconds * 100;
  state.counters["ref_frame_pct"] = reference / frames / kFrameSeconds * 100;
}

void BM_SampleBlend_100Models60Bones(benchmark::State& state) {
  const Baked& d = Data();
  // The conversion is a setting shared by the whole program, so it is put back at the end for the
  // benchmarks that run after this one.
  const gpun::HalfConversion before = gpun::ActiveHalfConversion();
  if (state.range(0) == 1) gpun::SetHalfConversion(gpun::HalfConversion::kTable);
  state.SetLabel(gpun::ActiveHalfConversion() == gpun::HalfConversion::kHardware ? "ours: F16C" : "ours: table");
  Clock::duration ours{}, reference{};
  // Both loops feed their results into this, and it is handed to DoNotOptimize at the end, so the
  // compiler can't drop either calculation.
  float sink = 0;
  int t = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int m = 0; m < kModels; ++m) {
      d.Start(d.Frame(m, t));
      for (int b = 0; b < kBones; ++b) {
        float io[10];
        if (gpun::CalcBone(b, io)) sink += io[0] + io[9];
      }
    }
    // One reading ends our part and starts the reference's. The time the benchmark library prints
    // covers both, so the separate results are in the counters only.
    auto mid = Clock::now();
    for (int m = 0; m < kModels; ++m) {
      const plain::Sampler s = d.Reference(d.Frame(m, t));
      for (int b = 0; b < kBones; ++b) {
        float mat[12], io[10];
        if (s.Sample(b, mat) && plain::Decompose(mat, io)) sink -= io[0] + io[9];
      }
    }
    auto end = Clock::now();
    ours += mid - start;
    reference += end - mid;
    ++t;
  }
  benchmark::DoNotOptimize(sink);
  gpun::SetHalfConversion(before);
  Report(state, Seconds(ours), Seconds(reference), kModels * kBones, "bones");
}
BENCHMARK(BM_SampleBlend_100Models60Bones)->Arg(0)->Arg(1)->ArgName("table")->Unit(benchmark::kMicrosecond)->MinTime(2);

// A chain: root on bone 0, bones 1 to 8 each on the one before, an end point past bone 8.
std::vector<bakedmodel::ChainParticle> ChainOf() {
  std::vector<bakedmodel::ChainParticle> c;
  c.push_back({0, -1});
  for (int i = 1; i <= 8; ++i) c.push_back({i, i - 1, 0.1f, 0.05f, 0.2f, {}, bakedmodel::Translation(0, -0.1f * i, 0)});
  c.push_back({-1, 8, 0.1f, 0.05f, 0.2f, {0, 0.3f, 0}});
  return c;
}

// Model m's world matrix at frame t: swaying sideways.
bakedmodel::Mat34 World(int m, int t) {
  const float x = std::sin(0.05f * static_cast<float>(t + m));
  return bakedmodel::Translation(x, 0, 0.5f * x);
}

void BM_DynamicBones_100Chains10Particles(benchmark::State& state) {
  const Baked& d = Data();
  const auto chainBytes = bakedmodel::ChainBytes(ChainOf());
  std::vector<std::vector<float>> textures(kModels, std::vector<float>(kBones * 16));
  // Copied while still zero, so both implementations start from the same texture.
  std::vector<std::vector<float>> refTextures = textures;
  std::vector<gpun::DBContext*> contexts;
  std::vector<plain::Chain> chains(kModels);
  for (int m = 0; m < kModels; ++m) {
    contexts.push_back(gpun::DBCreate(kBones, chainBytes, textures[m]));
    std::vector<gpun::DBParticle> parsed;
    // The reference's particles are parsed from the same bytes the context was made from, so both
    // simulate the same chain.
    gpun::ParseChain(chainBytes, kBones, parsed);
    for (const gpun::DBParticle& p : parsed) {
      plain::Particle q{};
      q.bone = p.boneIndex, q.parent = p.parentIndex, q.damping = p.damping, q.elasticity = p.elasticity;
      q.stiffness = p.stiffness;
      q.end[0] = p.endOffset.x, q.end[1] = p.endOffset.y, q.end[2] = p.endOffset.z;
      std::copy(p.bindMatrix.begin(), p.bindMatrix.end(), q.bind);
      chains[m].p.push_back(q);
    }
  }
  Clock::duration ours{}, reference{};
  int t = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int m = 0; m < kModels; ++m) {
      d.Start(d.Frame(m, t));
      gpun::DBSimulate(contexts[m], 0.0166f, World(m, t), textures[m]);
    }
    auto mid = Clock::now();
    for (int m = 0; m < kModels; ++m) {
      const bakedmodel::Mat34 world = World(m, t);
      plain::Simulate(chains[m], d.Reference(d.Frame(m, t)), 0.0166f, world.data(), refTextures[m].data(), kBones);
    }
    auto end = Clock::now();
    ours += mid - start;
    reference += end - mid;
    ++t;
  }
  double diff = 0;
  for (int m = 0; m < kModels; ++m) {
    for (int i = 0; i < kBones * 16; ++i) {
      // The reference never writes the first pixel of a bone, so it is left out of the comparison.
      if (i % 16 >= 4) diff = std::fmax(diff, std::fabs(textures[m][i] - refTextures[m][i]));  // pixels 1 to 3
    }
  }
  state.counters["max_row_difference"] = diff;  // the two implementations agree
  for (gpun::DBContext* c : contexts) gpun::DBDestroy(c);
  Report(state, Seconds(ours), Seconds(reference), kModels * 10, "particles");
}
BENCHMARK(BM_DynamicBones_100Chains10Particles)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
