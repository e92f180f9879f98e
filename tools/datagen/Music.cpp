/*
 * Composes and renders the data set's music from an invitation. TArrangement turns the tempo, key
 * shift, seed and extra blocks into a list of timed notes and sync times. Play renders each note
 * with its synthesised voice into TMixer's dry buffers and effect sends. ComposeMusic then runs
 * the reverb and echo over the sends, high-passes the mix, fades the end and masters it to a
 * loudness target under a sample-peak ceiling. Every random choice comes from seeded hashes and
 * generators, so the same invitation gives the same samples. Compose runs inside the constructor,
 * so section lengths and theme must be settled before it.
 */
#include "tools/datagen/Music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>

#include "tools/datagen/Loudness.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
// Every voice length, oscillator increment and filter coefficient is derived from this rate.
constexpr double Rate = MusicSampleRate;
constexpr double TailSeconds = 0.5;           // silence after it, so decoders end cleanly
constexpr double TargetLufs = -13.8;  // the encoder's low-pass takes about 0.3 LU away
constexpr double CeilingDb = -2.0;  // sample peaks; the MP3 encoder overshoots a little

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 57 gives 220 Hz.
float MidiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Deterministic hash of integers to [0, 1), for the seeded variations.
float Hash01(uint32_t a, uint32_t b, uint32_t c) {
  // Each argument is multiplied by its own odd constant and the products are xor-ed, so changing
  // any one of the three changes the result; the shift-multiply rounds below spread the bits.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // The top 24 bits over 2^24 keep the result below 1: the largest value, 16777215, gives 1 -
  // 2^-24.
  return float(h >> 8) / 16777216.0f;
}

// Small deterministic generator for noise and phases; each voice seeds its own.
struct TNoise {
  uint32_t State;
  // The seed is scrambled so that neighbouring seeds start far apart; a zero state would make the
  // xorshift below return zero forever, so it is forced to 1.
  explicit TNoise(uint32_t seed) : State(seed * 2654435761u + 0x9E3779B9u) {
    if (State == 0) State = 1;
  }
  float Next() {  // uniform in [-1, 1)
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    // The top 24 bits are scaled to twice their fraction minus 1: 0 gives -1, and the largest
    // value gives just under 1.
    return float(State >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
};

// Band-limited edges for the saw and square oscillators.
float PolyBlep(float t, float dt) {
  // In the first sample after the wrap, t is rescaled to 0..1 and the correction -(1 - t)^2 runs
  // from -1 to 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  // In the last sample before the wrap, t is rescaled to -1..0 and the correction (t + 1)^2 runs
  // from 0 to 1; together the two branches round off the step instead of jumping.
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

struct TOscillator {
  float Phase = 0;  // 0..1
  float Saw(float hz) {
    const float dt = hz / float(Rate);
    // The naive ramp runs from -1 to 1; subtracting the correction smooths its drop back to -1 at
    // the wrap.
    const float value = 2 * Phase - 1 - PolyBlep(Phase, dt);
    Phase += dt;
    // A single subtraction keeps Phase in 0..1 only while the increment is below 1, that is while
    // hz stays below Rate.
    if (Phase >= 1) Phase -= 1;
    return value;
  }
  // The square has two edges, a rise at phase 0 and a fall at phase 0.5, so the correction is
  // added at Phase and subtracted at Phase shifted by half a cycle.
  float Square(float hz) {
    const float dt = hz / float(Rate);
    float value = Phase < 0.5f ? 1.0f : -1.0f;
    value += PolyBlep(Phase, dt);
    float shifted = Phase + 0.5f;
    if (shifted >= 1) shifted -= 1;
    value -= PolyBlep(shifted, dt);
    Phase += dt;
    if (Phase >= 1) Phase -= 1;
    return value;
  }
  float Sine(float hz) {
    // A sine has no jump, so it needs no edge correction.
    const float value = std::sin(2 * float(Pi) * Phase);
    Phase += hz / float(Rate);
    if (Phase >= 1) Phase -= 1;
    return value;
  }
};

// Trapezoidal state-variable filter: stable while its cutoff moves.
struct TFilter {
  // G is the frequency-warped cutoff, and K is the damping; A1 to A3 are the per-sample
  // coefficients derived from both.
  float G = 0, K = 1, A1 = 0, A2 = 0, A3 = 0;
  float Ic1 = 0, Ic2 = 0;
  float Low = 0, Band = 0, High = 0;
  void Set(float cutoffHz, float resonance) {
    // The upper clamp keeps tan finite below Nyquist: at 0.45 of the rate the argument is 0.45 pi
    // and G is about 6.3.
    cutoffHz = std::clamp(cutoffHz, 20.0f, float(Rate) * 0.45f);
    G = std::tan(float(Pi) * cutoffHz / float(Rate));
    // Resonance 0 gives K = 2, the most damped; the clamp at 0.95 gives K = 0.1, which keeps the
    // filter from self-oscillating.
    K = 2 - 2 * std::clamp(resonance, 0.0f, 0.95f);
    A1 = 1 / (1 + G * (G + K));
    A2 = G * A1;
    A3 = G * A2;
  }
  // Ic1 and Ic2 are the two integrator states; Set may be called between runs without resetting
  // them, which is how the voices sweep the cutoff. Low, Band and High all come from the same
  // sample and hold until the next Run.
  void Run(float x) {
    const float v3 = x - Ic2;
    const float v1 = A1 * Ic1 + A2 * v3;
    const float v2 = Ic2 + A2 * Ic1 + A3 * v3;
    Ic1 = 2 * v1 - Ic1;
    Ic2 = 2 * v2 - Ic2;
    Low = v2;
    Band = v1;
    High = x - K * v1 - v2;
  }
};

enum class TInstrument { Kick, Clap, Hat, OpenHat, Crash, Boom, Bass, Pad, Stab, Lead, Pluck, Riser, Bell };

struct TNote {
  double Time = 0;     // seconds of music time
  double Length = 0;   // seconds the note is held (release comes after)
  TInstrument Instrument = TInstrument::Kick;
  float Pitch = 0;     // MIDI note number
  float Velocity = 1;  // 0..1
  float Param = 0;     // instrument-specific: filter cutoff in Hz, or pan
};

// Where a voice goes: equal-power pan and the effect sends.
struct TRoute {
  // The Reverb and Delay fields are send gains into the mixer's two effect buffers.
  float Pan = 0;  // -1 left .. 1 right
  float Reverb = 0;
  float Delay = 0;
};

// Four buffers of one length: the dry stereo mix plus the mono reverb and delay sends, which the
// effects read once all notes are in.
struct TMixer {
  size_t Length;
  std::vector<float> Left, Right, ReverbSend, DelaySend;
  explicit TMixer(size_t length)
      : Length(length), Left(length), Right(length), ReverbSend(length), DelaySend(length) {}

  void Add(double time, const std::vector<float>& voice, TRoute route) {
    // A note is placed at the sample nearest its time.
    const size_t start = size_t(std::llround(time * Rate));
    // The angle runs from 0 at pan -1 to pi/2 at pan 1: at pan 0 both gains are cos(pi/4), about
    // 0.707, so the summed power stays the same across the field.
    const float angle = float((route.Pan + 1) * Pi / 4);
    const float gainLeft = std::cos(angle), gainRight = std::sin(angle);
    // Samples past the mixer's end are dropped rather than grown into.
    for (size_t i = 0; i < voice.size() && start + i < Length; ++i) {
      const float v = voice[i];
      Left[start + i] += v * gainLeft;
      Right[start + i] += v * gainRight;
      // The sends take the voice before panning, so the effects receive it in mono.
      ReverbSend[start + i] += v * route.Reverb;
      DelaySend[start + i] += v * route.Delay;
    }
  }
};

// Negative durations give zero samples; the product is truncated, not rounded.
size_t Samples(double seconds) { return size_t(std::max(0.0, seconds) * Rate); }

// ---- Voices: each returns its mono samples from its own start ------------------------

std::vector<float> Kick(float velocity) {
  // The pitch falls from 47 + 125 + 20 = 192 Hz towards 47 Hz, a fast drop for the punch and a
  // slower one for the body. A 1 ms fade-in avoids a step at the start, and dividing by tanh(1.6)
  // makes a full-scale sine saturate to exactly 1.
  std::vector<float> out(Samples(0.5));
  TOscillator body;
  TNoise noise(11);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    const float hz = 47 + 125 * std::exp(-t / 0.028f) + 20 * std::exp(-t / 0.2f);
    const float amp = std::exp(-t / 0.3f) * std::min(1.0f, t / 0.001f);
    const float click = noise.Next() * std::exp(-t / 0.0025f) * 0.35f;
    out[i] = (std::tanh(1.6f * body.Sine(hz) * amp) / std::tanh(1.6f) + click) * velocity;
  }
  return out;
}

std::vector<float> Clap(float velocity, uint32_t seed) {
  // Three bursts at 0, 10 and 21 ms, each decaying over 5 ms, then a tail from 30 ms at 0.7. The
  // envelope takes the largest of them, not their sum, so overlapping bursts never exceed 1.
  std::vector<float> out(Samples(0.4));
  TNoise noise(seed);
  TFilter filter;
  filter.Set(1400, 0.35f);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    float envelope = 0;
    for (float burst : {0.0f, 0.010f, 0.021f})
      if (t >= burst) envelope = std::max(envelope, std::exp(-(t - burst) / 0.005f));
    if (t >= 0.03f) envelope = std::max(envelope, 0.7f * std::exp(-(t - 0.03f) / 0.11f));
    filter.Run(noise.Next());
    // The band-pass output around 1400 Hz gives the noise its body.
    out[i] = filter.Band * envelope * 2.2f * velocity;
  }
  return out;
}

std::vector<float> Hat(float velocity, bool open, uint32_t seed) {
  // Open hats ring for 0.5 s with a 0.2 s decay, closed ones for 0.12 s with a 0.03 s decay.
  std::vector<float> out(Samples(open ? 0.5 : 0.12));
  TNoise noise(seed);
  TFilter filter;
  filter.Set(7500, 0.2f);
  std::array<TOscillator, 4> metal;
  const float partials[4] = {317, 465, 581, 843};
  const float decay = open ? 0.2f : 0.03f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    float tone = 0;
    // Four square partials, scaled by 3.1 into the kilohertz range, add a metallic tone under the
    // noise before the high-pass.
    for (size_t k = 0; k < 4; ++k) tone += metal[k].Square(partials[k] * 3.1f);
    filter.Run(noise.Next() * 0.8f + tone * 0.15f);
    out[i] = filter.High * std::exp(-t / decay) * velocity;
  }
  return out;
}

std::vector<float> Crash(float velocity, uint32_t seed) {
  // The noise and partials pass through a high-pass at 3200 Hz and then a low-pass at 9000 Hz,
  // which leaves a band between them.
  std::vector<float> out(Samples(2.6));
  TNoise noise(seed);
  TFilter filter, tilt;
  filter.Set(3200, 0.1f);
  tilt.Set(9000, 0.0f);
  std::array<TOscillator, 6> metal;
  const float partials[6] = {523, 689, 811, 1033, 1297, 1613};
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    float tone = 0;
    // The seed detunes all six partials by 0, 2 or 4 percent, so the two cymbals of one crash
    // differ in tone as well as in noise.
    for (size_t k = 0; k < 6; ++k) tone += metal[k].Square(partials[k] * (1.0f + 0.02f * float(seed % 3)));
    filter.Run(noise.Next() + tone * 0.12f);
    tilt.Run(filter.High);
    // A 2 ms attack, then a quick 0.09 s decay over a longer 0.8 s one.
    const float envelope = std::min(1.0f, t / 0.002f) * (0.55f * std::exp(-t / 0.09f) + 0.45f * std::exp(-t / 0.8f));
    out[i] = tilt.Low * envelope * 0.9f * velocity;
  }
  return out;
}

std::vector<float> Boom(float velocity) {
  std::vector<float> out(Samples(1.4));
  TOscillator body;
  TNoise noise(5);
  TFilter filter;
  filter.Set(400, 0.1f);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    // The pitch sweeps from 106 Hz down to 36 Hz, and low-passed noise adds a short rumble that
    // fades within about 0.12 s.
    const float hz = 36 + 70 * std::exp(-t / 0.18f);
    filter.Run(noise.Next());
    const float amp = std::exp(-t / 0.45f) * std::min(1.0f, t / 0.003f);
    out[i] = (body.Sine(hz) * amp + filter.Low * std::exp(-t / 0.12f) * 0.6f) * velocity;
  }
  return out;
}

std::vector<float> BassNote(const TNote& note) {
  const double release = 0.03;
  // The buffer covers the held length plus a 30 ms linear release.
  std::vector<float> out(Samples(note.Length + release));
  TOscillator saw, sub;
  TFilter filter;
  const float hz = MidiHz(note.Pitch);
  const size_t held = Samples(note.Length);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    // The cutoff starts 2200 Hz above Param and settles to Param within about a quarter of a
    // second. The tan in Set is recomputed only every 16 samples.
    if (i % 16 == 0) filter.Set(note.Param + 2200 * std::exp(-t / 0.07f), 0.25f);
    filter.Run(saw.Saw(hz) * 0.7f);
    float amp = std::min(1.0f, t / 0.003f);
    // After the held part, the amplitude falls linearly to zero over the release samples.
    if (i >= held) amp *= std::max(0.0f, 1.0f - float(i - held) / float(Samples(release)));
    // A sine at the root under the filtered saw keeps the low end steady.
    out[i] = std::tanh(1.4f * (filter.Low + 0.5f * sub.Sine(hz))) * amp * note.Velocity;
  }
  return out;
}

// Three detuned saws per note, spread across the stereo field by the caller.
std::vector<float> PadVoice(const TNote& note, float detuneCents, uint32_t seed, double release) {
  // Each of the three copies starts at a random phase, so their edges do not line up.
  std::vector<float> out(Samples(note.Length + release));
  TOscillator osc;
  TNoise noise(seed);
  osc.Phase = (noise.Next() + 1) * 0.5f;
  TFilter filter;
  // A detune of 9 cents multiplies the pitch by 2^(9/1200), about 1.0052.
  const float hz = MidiHz(note.Pitch) * std::pow(2.0f, detuneCents / 1200.0f);
  const size_t held = Samples(note.Length);
  // Pads fade in over 0.35 s and their cutoff wobbles by 15 percent at 0.23 Hz. Stabs start at
  // once, their cutoff falls from 3500 Hz above Param, and they decay over 0.16 s.
  const float attack = note.Instrument == TInstrument::Pad ? 0.35f : 0.005f;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    if (i % 32 == 0) {
      const float cutoff = note.Instrument == TInstrument::Pad
                               ? note.Param * (1 + 0.15f * std::sin(2 * float(Pi) * 0.23f * t))
                               : note.Param + 3500 * std::exp(-t / 0.09f);
      filter.Set(cutoff, 0.2f);
    }
    filter.Run(osc.Saw(hz));
    float amp = std::min(1.0f, t / attack);
    if (note.Instrument == TInstrument::Stab) amp *= std::exp(-t / 0.16f);
    // The release time constant is a quarter of the release, so by the end of the buffer the
    // amplitude is e^-4, about 0.018.
    if (i >= held) amp *= std::exp(-float(i - held) / float(Rate) / float(release / 4));
    out[i] = filter.Low * amp * note.Velocity;
  }
  return out;
}

std::vector<float> LeadNote(const TNote& note) {
  const double release = 0.12;
  std::vector<float> out(Samples(note.Length + release));
  TOscillator a, b, c;
  // Starting b off phase from a keeps the two saws from summing in step at the first cycle.
  b.Phase = 0.37f;
  TFilter filter;
  const float hz = MidiHz(note.Pitch);
  const size_t held = Samples(note.Length);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    // A vibrato of 0.12 semitone at 5.5 Hz, absent for the first 0.15 s and at full depth from
    // 0.35 s.
    const float vibrato = std::pow(2.0f, 0.12f / 12.0f * std::sin(2 * float(Pi) * 5.5f * t) *
                                              std::min(1.0f, std::max(0.0f, (t - 0.15f) / 0.2f)));
    if (i % 16 == 0) filter.Set(3800 + 3000 * std::exp(-t / 0.12f), 0.3f);
    const float f = hz * vibrato;
    // Two saws detuned 0.35 percent apart, plus a square an octave down for weight.
    filter.Run(a.Saw(f * 1.0035f) * 0.5f + b.Saw(f * 0.9965f) * 0.5f + c.Square(f * 0.5f) * 0.3f);
    // The amplitude reaches 1 in 6 ms and settles to 0.75 as the note is held.
    float amp = std::min(1.0f, t / 0.006f) * (0.75f + 0.25f * std::exp(-t / 0.15f));
    if (i >= held) amp *= std::max(0.0f, 1.0f - float(i - held) / float(Samples(release)));
    out[i] = filter.Low * amp * note.Velocity;
  }
  return out;
}

std::vector<float> PluckNote(const TNote& note) {
  // There is no release stage: the 0.16 s decay runs through the held time and 0.35 s beyond it.
  std::vector<float> out(Samples(note.Length + 0.35));
  TOscillator osc;
  TFilter filter;
  const float hz = MidiHz(note.Pitch);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    if (i % 16 == 0) filter.Set(note.Param + 2500 * std::exp(-t / 0.05f), 0.35f);
    filter.Run(osc.Square(hz));
    out[i] = filter.Low * std::exp(-t / 0.16f) * std::min(1.0f, t / 0.002f) * note.Velocity;
  }
  return out;
}

// Two-operator FM with the modulator at 3.5 times the pitch. The index falls from 2.5, so the tone
// starts bright and becomes nearly a pure sine.
std::vector<float> BellNote(const TNote& note) {
  std::vector<float> out(Samples(note.Length + 2.5));
  const float hz = MidiHz(note.Pitch);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / float(Rate);
    const float index = 2.5f * std::exp(-t / 0.4f);
    const float modulator = std::sin(2 * float(Pi) * hz * 3.5f * t) * index;
    out[i] = std::sin(2 * float(Pi) * hz * t + modulator) * std::exp(-t / 0.9f) * std::min(1.0f, t / 0.002f) *
             note.Velocity;
  }
  return out;
}

std::vector<float> Riser(const TNote& note, uint32_t seed) {
  // The riser ends exactly at its length, with no release.
  std::vector<float> out(Samples(note.Length));
  TNoise noise(seed);
  TFilter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const float progress = float(i) / float(out.size());
    // The cutoff rises exponentially from 300 to 8000 Hz: halfway through it is 300 * sqrt(8000 /
    // 300), about 1549 Hz.
    if (i % 32 == 0) filter.Set(300 * std::pow(8000.0f / 300.0f, progress), 0.6f);
    filter.Run(noise.Next());
    // The amplitude grows with the square of progress, so most of the rise comes at the end.
    out[i] = filter.Band * progress * progress * note.Velocity;
  }
  return out;
}

// ---- Effects ----------------------------------------------------------------------------

// A Schroeder-Moorer reverb: eight damped combs and four all-passes per side.
void Reverb(const std::vector<float>& input, std::vector<float>& left, std::vector<float>& right, float wet) {
  // Each side sums eight parallel comb filters, then passes the sum through four all-pass filters
  // in series.
  const size_t combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const size_t allpassLengths[4] = {556, 441, 341, 225};
  for (int side = 0; side < 2; ++side) {
    // The right side's delay lines are 23 samples longer, which decorrelates the two sides.
    const size_t spread = side == 0 ? 0 : 23;
    std::vector<float> sum(input.size(), 0.0f);
    for (size_t length : combLengths) {
      std::vector<float> line(length + spread, 0.0f);
      size_t position = 0;
      float store = 0;
      for (size_t i = 0; i < input.size(); ++i) {
        const float out = line[position];
        // A one-pole low-pass inside each comb's feedback loop, so high frequencies die away
        // sooner than low ones.
        store = out * 0.75f + store * 0.25f;  // damping
        line[position] = input[i] * 0.015f + store * 0.86f;
        if (++position == line.size()) position = 0;
        sum[i] += out;
      }
    }
    for (size_t length : allpassLengths) {
      std::vector<float> line(length + spread, 0.0f);
      size_t position = 0;
      for (size_t i = 0; i < sum.size(); ++i) {
        const float buffered = line[position];
        const float out = buffered - sum[i];
        line[position] = sum[i] + buffered * 0.5f;
        if (++position == line.size()) position = 0;
        sum[i] = out;
      }
    }
    std::vector<float>& target = side == 0 ? left : right;
    // Left and right must be at least as long as input; the mixer's buffers all share one length.
    for (size_t i = 0; i < sum.size(); ++i) target[i] += sum[i] * wet;
  }
}

// Ping-pong echo three sixteenths apart, darkened on each repeat.
void Echo(const std::vector<float>& input, std::vector<float>& left, std::vector<float>& right, double step) {
  // Three sixteenths of delay; at 128 BPM a step is 0.117 s, so the echo comes after about 0.35 s.
  const size_t delay = Samples(3 * step);
  std::vector<float> lineLeft(delay, 0.0f), lineRight(delay, 0.0f);
  float toneLeft = 0, toneRight = 0;
  size_t position = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    const float outLeft = lineLeft[position], outRight = lineRight[position];
    toneLeft += 0.35f * (outLeft - toneLeft);
    toneRight += 0.35f * (outRight - toneRight);
    // Only the left line takes new input. Each line is fed the other side's filtered output, so
    // repeats alternate left, right, left, each at 0.42 of the one before and passed through a
    // one-pole low-pass.
    lineLeft[position] = input[i] + toneRight * 0.42f;
    lineRight[position] = toneLeft * 0.42f;
    if (++position == delay) position = 0;
    left[i] += outLeft * 0.6f;
    right[i] += outRight * 0.6f;
  }
}

// ---- Arrangement ------------------------------------------------------------------------

// A minor: i - VI - III - VII, one chord per bar.
const int BassRoots[4] = {45, 41, 36, 43};
// Triads in MIDI numbers, one per entry of BassRoots: A C E, A C F, G C E and G B D.
const std::array<int, 3> Chords[4] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};

struct TPhraseNote {
  int Pitch, Start, Length;  // Start and Length in sixteenths from the phrase's start
};
// Four bars of lead, one per chord.
const std::vector<TPhraseNote> Melody = {
    {69, 0, 2},  {72, 3, 2},  {76, 6, 4},  {74, 10, 2}, {72, 12, 4},                          // Am
    {69, 16, 3}, {72, 19, 3}, {77, 22, 4}, {76, 26, 2}, {72, 28, 4},                          // F
    {67, 32, 2}, {72, 35, 2}, {76, 38, 4}, {79, 42, 2}, {76, 44, 4},                          // C
    {74, 48, 3}, {71, 51, 3}, {74, 54, 2}, {76, 56, 4}, {74, 60, 2}, {71, 62, 2},             // G
};

// Moves a pitch of the A minor scale by steps along the scale.
int ScaleShift(int pitch, int steps) {
  // Scale steps from A in semitones; pitch 57 is the A the octave arithmetic counts from.
  const int scale[7] = {0, 2, 3, 5, 7, 8, 10};  // from A
  int octave = (pitch - 57) / 12, degree = 0;
  const int within = ((pitch - 57) % 12 + 12) % 12;
  // Integer division rounds towards zero, so pitches below 57 need one octave less. For 55, octave
  // becomes -1 with 10 semitones within.
  if (pitch < 57 && within != 0) --octave;
  // A pitch outside the scale takes the nearest degree below it.
  for (int i = 0; i < 7; ++i)
    if (scale[i] <= within) degree = i;
  int index = octave * 7 + degree + steps;
  const int newOctave = index >= 0 ? index / 7 : (index - 6) / 7;
  // For 72 shifted by -2: octave 1 and degree 2 give index 7, which maps back to 57 + 12 + 0 = 69.
  // The (index - 6) / 7 form floors negative indices.
  return 57 + newOctave * 12 + scale[index - newOctave * 7];
}

struct TArrangement {
  std::vector<TNote> Notes;
  // Track 0 gets accents, track 1 backbeat claps, and track 2 the starts of pad bars. Parts gets
  // the end time of each section.
  TSyncTables Sync;
  // The tempo, the sections' lengths in bars, the key and the seed it is composed with.
  double Beat = 0, Bar = 0, Step = 0;
  // Intro, build, drive, room, breakdown with its rise, peak, outro, ending: 50 bars before extra
  // blocks.
  std::array<int, 8> SectionBars = {8, 4, 4, 8, 8, 8, 8, 2};
  int KeyShift = 0;
  uint32_t Seed = 0;
  std::vector<TPhraseNote> Theme = Melody;

  // At a tempo of 128 a beat is 0.46875 s, a bar 1.875 s, and a step, one sixteenth, 0.1171875 s.
  explicit TArrangement(const TInvitation& invitation)
      : Beat(60.0 / invitation.Tempo), Bar(4 * Beat), Step(Beat / 4), KeyShift(invitation.KeyShift),
        Seed(invitation.MusicSeed) {
    // Extra blocks lengthen the room's and the peak's sections in turn.
    SectionBars[3] += 4 * ((invitation.ExtraBlocks + 1) / 2);
    // ExtraBlocks 3 adds 8 bars to the room ((3 + 1) / 2 = 2 blocks) and 4 to the peak;
    // ExtraBlocks 1 lengthens only the room.
    SectionBars[5] += 4 * (invitation.ExtraBlocks / 2);
    // A seed other than 0 moves some notes of the theme along the scale.
    if (Seed != 0)
      for (size_t i = 0; i < Theme.size(); ++i) {
        const float roll = Hash01(Seed, uint32_t(i), 1);
        // Below 0.15 the note moves two steps down, below 0.3 one step down, and below 0.45 one
        // step up; the rest stay unchanged. Hash channel 1 keeps these rolls apart from the kick
        // and hat rolls, which use channels 2 and 3.
        if (roll < 0.45f) Theme[i].Pitch = ScaleShift(Theme[i].Pitch, roll < 0.15f ? -2 : roll < 0.3f ? -1 : 1);
      }
    // Compose reads SectionBars and Theme, so it must come after both are adjusted.
    Compose();
  }

  int SectionStart(int section) const {
    int bar = 0;
    for (int i = 0; i < section; ++i) bar += SectionBars[size_t(i)];
    return bar;
  }
  // SectionStart of 8 is the sum of all eight sections.
  int TotalBars() const { return SectionStart(8); }
  double BarTime(double bar) const { return bar * Bar; }

  void Add(double time, double length, TInstrument instrument, float pitch, float velocity, float param = 0) {
    const bool pitched = instrument == TInstrument::Bass || instrument == TInstrument::Pad || instrument == TInstrument::Stab ||
                         instrument == TInstrument::Lead || instrument == TInstrument::Pluck || instrument == TInstrument::Bell;
    // Only pitched instruments take the key shift; drums keep pitch 0.
    if (pitched) pitch += float(KeyShift);
    Notes.push_back({time, length, instrument, pitch, velocity, param});
  }
  // An accent the pictures react to: it must be heard, so it always brings a crash.
  void Accent(double time, float strength, bool boom, bool bell = false) {
    Add(time, 0, TInstrument::Crash, 0, strength);
    if (boom) Add(time, 0, TInstrument::Boom, 0, strength);
    if (bell) Add(time, 0.5, TInstrument::Bell, 81, 0.5f * strength);
    // Sync times are stored as float seconds shifted by SyncTimeOffset.
    Sync.Tracks[0].push_back(float(time + SyncTimeOffset));
  }
  void Backbeat(double barStart, float velocity) {
    // Beats 1 and 3 counted from zero are the second and fourth beats of the bar.
    for (int beat : {1, 3}) {
      const double time = barStart + beat * Beat;
      Add(time, 0, TInstrument::Clap, 0, velocity);
      Sync.Tracks[1].push_back(float(time + SyncTimeOffset));
    }
  }
  void Chord(int bar, double length, TInstrument instrument, float velocity, float cutoff, double offset = 0) {
    // The chord comes from bar % 4, so the progression is tied to absolute bar numbers, not to
    // section starts.
    for (int pitch : Chords[bar % 4]) Add(BarTime(bar) + offset, length, instrument, float(pitch), velocity, cutoff);
  }
  void PadBar(int bar, float velocity, float cutoff) {
    Chord(bar, Bar, TInstrument::Pad, velocity, cutoff);
    Sync.Tracks[2].push_back(float(BarTime(bar) + SyncTimeOffset));
  }
  void Kicks(int bar, float velocity, int beats = 4) {
    // With Seed 0, no pickup kicks are added; otherwise about 35 percent of full bars get one at
    // step 14, the last eighth.
    for (int beat = 0; beat < beats; ++beat) Add(BarTime(bar) + beat * Beat, 0, TInstrument::Kick, 0, velocity);
    // Seeded: now and then a pickup kick before the next bar.
    if (Seed != 0 && beats == 4 && Hash01(Seed, uint32_t(bar), 2) < 0.35f)
      Add(BarTime(bar) + 14 * Step, 0, TInstrument::Kick, 0, velocity * 0.6f);
  }
  void Hats(int bar, float velocity, bool sixteenths, bool openOffbeats) {
    for (int step = 0; step < 16; ++step) {
      const double time = BarTime(bar) + step * Step;
      // Step 2 of each beat is the offbeat eighth.
      if (openOffbeats && step % 4 == 2) {
        Add(time, 0, TInstrument::OpenHat, 0, velocity * 0.8f);
      } else if (sixteenths || step % 4 == 2) {
        // Seeded: some off-sixteenths drop out, which changes the groove from bar to bar.
        if (Seed != 0 && step % 2 == 1 && Hash01(Seed, uint32_t(bar * 16 + step), 3) < 0.3f) continue;
        Add(time, 0, TInstrument::Hat, 0, velocity * (step % 2 == 0 ? 1.0f : 0.6f));
      }
    }
  }
  void RollingBass(int bar, float velocity, float cutoff) {
    // The last two sixteenths of each beat, each held for 80 percent of a step.
    for (int step : {2, 3, 6, 7, 10, 11, 14, 15})
      Add(BarTime(bar) + step * Step, Step * 0.8, TInstrument::Bass, float(BassRoots[bar % 4]), velocity, cutoff);
  }
  void OffbeatBass(int bar, float velocity, float cutoff) {
    for (int step : {2, 6, 10, 14})
      Add(BarTime(bar) + step * Step, Step * 1.6, TInstrument::Bass, float(BassRoots[bar % 4]), velocity, cutoff);
  }
  void LongBass(int bar, float velocity, float cutoff) {
    Add(BarTime(bar), Bar * 0.95, TInstrument::Bass, float(BassRoots[bar % 4]), velocity, cutoff);
  }
  void Stabs(int bar, float velocity, float cutoff) {
    for (int step : {3, 6, 11, 14}) Chord(bar, Step * 1.5, TInstrument::Stab, velocity, cutoff, step * Step);
  }
  void Arp(int bar, float velocity, float cutoff, bool sixteenths) {
    const int order[4] = {0, 1, 2, 1};
    const int count = sixteenths ? 16 : 8;
    // In sixteenths mode, sixteen notes of one step; otherwise eight notes of two steps. Each note
    // sounds for half its slot.
    const double length = sixteenths ? Step : 2 * Step;
    for (int i = 0; i < count; ++i) {
      // The order walks the triad up and back, an octave above the chord. In sixteenths mode,
      // every second group of four goes up a further octave: in bar 0 the sixth note, i = 5, is 60
      // + 12 + 12 = 84.
      const int pitch = Chords[bar % 4][size_t(order[i % 4])] + 12 + (i / 4 % 2) * 12 * (sixteenths ? 1 : 0);
      Add(BarTime(bar) + i * length, length * 0.5, TInstrument::Pluck, float(pitch), velocity, cutoff);
    }
  }
  void Compose();
  void Lead(int firstBar, float velocity, int transpose, bool harmony) {
    for (const TPhraseNote& note : Theme) {
      const double time = BarTime(firstBar) + note.Start * Step;
      // Notes are held for 90 percent of their written length, which leaves a gap before the next.
      Add(time, note.Length * Step * 0.9, TInstrument::Lead, float(note.Pitch + transpose), velocity);
      // The harmony sits two scale steps lower, a third below, at 60 percent of the velocity.
      if (harmony)
        Add(time, note.Length * Step * 0.9, TInstrument::Lead, float(ScaleShift(note.Pitch, -2) + transpose),
            velocity * 0.6f);
    }
  }
};

void TArrangement::Compose() {
  TArrangement& a = *this;
  // Section starts in bars, recomputed from SectionBars so that extra blocks shift everything
  // after them.
  const int intro = SectionStart(0), build = SectionStart(1), drive = SectionStart(2), room = SectionStart(3);
  const int breakdown = SectionStart(4), peak = SectionStart(5), outro = SectionStart(6), ending = SectionStart(7);

  // Intro under the credits: chords opening up, a soft arpeggio, hats later.
  for (int bar = intro; bar < build; ++bar) {
    // Progress is divided by 8, the default intro length, so it runs from 0 to 0.875.
    const float progress = float(bar - intro) / 8.0f;
    a.PadBar(bar, 0.55f + 0.35f * progress, 500 + 2000 * progress);
    if (bar >= intro + 2) a.Arp(bar, 0.25f + 0.2f * progress, 500 + 1500 * progress, false);
    if (bar >= intro + 4) {
      a.Hats(bar, 0.3f, false, false);
      a.LongBass(bar, 0.45f, 250);
    }
  }
  a.Accent(BarTime(intro), 0.8f, true);
  a.Accent(BarTime(intro + 2), 0.45f, false, true);
  a.Accent(BarTime(intro + 4), 0.7f, true);
  a.Accent(BarTime(intro + 6), 0.45f, false, true);

  // Build under the invitation card: the kick arrives, a riser and a clap roll.
  a.Add(BarTime(build), 4 * Bar, TInstrument::Riser, 0, 0.35f);
  // Over the four build bars, the bass and arpeggio filters open with progress.
  for (int bar = build; bar < drive; ++bar) {
    const float progress = float(bar - build) / 4.0f;
    a.PadBar(bar, 0.8f, 2500);
    a.Kicks(bar, 0.85f);
    a.OffbeatBass(bar, 0.7f, 350 + 700 * progress);
    a.Hats(bar, 0.25f, true, false);
    a.Arp(bar, 0.3f, 1500 + 1500 * progress, true);
  }
  // The clap roll in the bar before the drive: eighths for the first half, every sixteenth in the
  // second. That makes twelve claps, rising from 0.3 to about 0.86.
  for (int step = 0; step < 16; ++step) {
    const bool sixteenth = step >= 8;
    if (!sixteenth && step % 2 == 1) continue;
    a.Add(BarTime(drive - 1) + step * Step, 0, TInstrument::Clap, 0, 0.3f + 0.6f * float(step) / 16.0f);
  }
  a.Accent(BarTime(build), 0.8f, true);
  a.Accent(BarTime(build + 2), 0.6f, false);

  // Drive for the centrifuge and the room: full beat; the room adds the lead.
  for (int bar = drive; bar < breakdown; ++bar) {
    a.PadBar(bar, 0.45f, 1800);
    a.Kicks(bar, 1.0f);
    a.Backbeat(BarTime(bar), 0.8f);
    a.Hats(bar, 0.3f, true, true);
    a.RollingBass(bar, 0.8f, 700);
    a.Stabs(bar, 0.5f, 1600);
    // The first drive bar and every fourth bar from the room's start begin a phrase, and get a
    // stronger accent with a boom.
    const bool phraseStart = bar == drive || (bar >= room && (bar - room) % 4 == 0);
    a.Accent(BarTime(bar), phraseStart ? 0.85f : 0.65f, phraseStart);
    // An extra accent on the third beat of the last bar before the room.
    if (bar == room - 1) a.Accent(BarTime(bar) + 2 * Beat, 0.6f, false);
  }
  // The theme spans 64 steps, four bars, so it restarts every four bars of the room.
  for (int bar = room; bar < breakdown; bar += 4) a.Lead(bar, bar == room ? 0.55f : 0.6f, 0, false);

  // Breakdown: no drums, the lead in the hall; then the rise back into the peak.
  for (int bar = breakdown; bar < breakdown + 4; ++bar) {
    const float progress = float(bar - breakdown) / 4.0f;
    a.PadBar(bar, 1.0f, 1200 + 1800 * progress);
    a.LongBass(bar, 0.5f, 300);
    a.Arp(bar, 0.2f, 900, true);
  }
  a.Lead(breakdown, 0.45f, 0, false);
  a.Accent(BarTime(breakdown), 0.9f, true);
  a.Accent(BarTime(breakdown + 2), 0.55f, false, true);
  // The riser stops a beat short of the peak.
  a.Add(BarTime(breakdown + 4), 4 * Bar - Beat, TInstrument::Riser, 0, 0.5f);
  for (int bar = breakdown + 4; bar < peak; ++bar) {
    const float progress = float(bar - breakdown - 4) / 4.0f;
    a.PadBar(bar, 0.7f, 2000 + 2000 * progress);
    // The last bar before the peak has three kicks, and its claps stop after 12 steps, which
    // leaves its final beat empty.
    a.Kicks(bar, 0.9f, bar == peak - 1 ? 3 : 4);
    a.OffbeatBass(bar, 0.75f, 400 + 1200 * progress);
    for (int step = 0; step < (bar == peak - 1 ? 12 : 16); ++step) {
      // In the first two rise bars, claps come only on eighths.
      if (bar < breakdown + 6 && step % 2 == 1) continue;
      a.Add(BarTime(bar) + step * Step, 0, TInstrument::Clap, 0, 0.35f + 0.5f * progress);
    }
    // Stabs on the offbeat eighths, steps 2, 6, 10 and 14.
    for (int step = 2; step < 16; step += 4)
      a.Chord(bar, Step * 1.5, TInstrument::Stab, 0.45f, 600 + 3000 * progress, step * Step);
    a.Accent(BarTime(bar), 0.6f + 0.2f * progress, false);
  }

  // The peak under the metaballs: everything, the lead an octave up in thirds, accents
  // on every half bar.
  for (int bar = peak; bar < outro; ++bar) {
    a.PadBar(bar, 0.5f, 2600);
    a.Kicks(bar, 1.0f);
    a.Backbeat(BarTime(bar), 0.9f);
    a.Hats(bar, 0.35f, true, true);
    a.RollingBass(bar, 0.85f, 900);
    a.Stabs(bar, 0.55f, 2200);
    a.Arp(bar, 0.18f, 2500, true);
    // A boom comes only with the accents of even bars; every half bar gets an accent.
    a.Accent(BarTime(bar), 0.9f, bar % 2 == 0);
    a.Accent(BarTime(bar) + 2 * Beat, 0.8f, false);
    a.Chord(bar, Step * 2, TInstrument::Stab, 0.8f, 2500, 2 * Beat);
  }
  // The peak's lead is an octave up, with the harmony a third below it.
  for (int bar = peak; bar < outro; bar += 4) a.Lead(bar, bar == peak ? 0.6f : 0.65f, 12, true);

  // Outro: the beat goes, chords and arpeggio remain.
  for (int bar = outro; bar < ending; ++bar) {
    // Only the first four outro bars keep the beat. After that the fade falls by 0.2 per bar: 1 at
    // outro + 4, 0.4 at outro + 7.
    const bool beat = bar < outro + 4;
    const float fade = beat ? 1.0f : 1.0f - float(bar - outro - 4) / 5.0f;
    // Without the beat, the pad's cutoff drops 300 Hz per bar.
    a.PadBar(bar, 0.7f, beat ? 2200 : 2200 - 300 * float(bar - outro - 4));
    a.Arp(bar, 0.22f * fade, 1400, !beat);
    if (beat) {
      a.Kicks(bar, 0.95f);
      a.Backbeat(BarTime(bar), 0.7f);
      a.Hats(bar, 0.3f, true, false);
      a.RollingBass(bar, 0.75f, 650);
      a.Accent(BarTime(bar), 0.65f, bar == outro);
    } else {
      a.LongBass(bar, 0.5f * fade, 300);
      // Quiet eighth hats continue for the first two beatless bars only.
      if (bar < outro + 6) a.Hats(bar, 0.2f, false, false);
      a.Accent(BarTime(bar), 0.35f * fade + 0.1f, false, true);
    }
  }

  // The held chord: A minor with an added ninth, ringing out to the end.
  for (int pitch : {45, 57, 60, 64, 69, 71})
    a.Add(BarTime(ending), 2 * Bar - 0.6, TInstrument::Pad, float(pitch), pitch == 45 ? 1.2f : 0.85f, 1600);
  // The held chord is added without PadBar, so its sync time is pushed here.
  a.Sync.Tracks[2].push_back(float(BarTime(ending) + SyncTimeOffset));
  a.Accent(BarTime(ending), 0.7f, true, true);

  // Each section's end time; the last one equals the end of the music.
  for (int section = 0; section < 8; ++section)
    a.Sync.Parts.push_back(float(BarTime(SectionStart(section) + SectionBars[section]) + SyncTimeOffset));
  // Sorting makes each track ascending, whatever order Compose's calls added the times in.
  for (auto& track : a.Sync.Tracks) std::sort(track.begin(), track.end());
}

// ---- Performance and mastering --------------------------------------------------------

void Play(const TArrangement& arrangement, TMixer& mixer) {
  // The seed advances with every note, so each note's noise and detune choices differ, yet the
  // same arrangement always renders the same samples.
  uint32_t seed = 1 + arrangement.Seed * 7919u;
  for (const TNote& note : arrangement.Notes) {
    ++seed;
    switch (note.Instrument) {
      // Each route lists pan, reverb send and delay send; the velocity factors set each
      // instrument's level in the mix.
      case TInstrument::Kick: mixer.Add(note.Time, Kick(note.Velocity * 0.6f), {0, 0.02f, 0}); break;
      case TInstrument::Clap: mixer.Add(note.Time, Clap(note.Velocity * 0.75f, seed), {0.05f, 0.3f, 0}); break;
      case TInstrument::Hat: mixer.Add(note.Time, Hat(note.Velocity * 0.38f, false, seed), {0.3f, 0.03f, 0}); break;
      case TInstrument::OpenHat: mixer.Add(note.Time, Hat(note.Velocity * 0.3f, true, seed), {-0.25f, 0.05f, 0}); break;
      case TInstrument::Crash:
        // Two cymbals of different noise make it wide.
        mixer.Add(note.Time, Crash(note.Velocity * 0.5f, seed), {-0.6f, 0.15f, 0});
        // The second cymbal's seed is offset, giving different noise on the other side.
        mixer.Add(note.Time, Crash(note.Velocity * 0.5f, seed + 7777), {0.6f, 0.15f, 0});
        break;
      case TInstrument::Boom: mixer.Add(note.Time, Boom(note.Velocity * 0.45f), {0, 0.1f, 0}); break;
      case TInstrument::Bass: mixer.Add(note.Time, BassNote({note.Time, note.Length, note.Instrument, note.Pitch, note.Velocity * 0.3f, note.Param}), {0, 0, 0}); break;
      case TInstrument::Pad:
      case TInstrument::Stab: {
        const float gain = note.Instrument == TInstrument::Pad ? 0.12f : 0.16f;
        const double release = note.Instrument == TInstrument::Pad ? 0.9 : 0.15;
        TNote voice = note;
        voice.Velocity = note.Velocity * gain;
        // Three voices at -9, 0 and +9 cents, panned left, centre and right. Only stabs feed the
        // echo.
        const float detunes[3] = {-9, 0, 9};
        const float pans[3] = {-0.7f, 0, 0.7f};
        for (int k = 0; k < 3; ++k)
          mixer.Add(note.Time, PadVoice(voice, detunes[k], seed * 3 + uint32_t(k), release),
                    {pans[k], note.Instrument == TInstrument::Pad ? 0.35f : 0.25f, note.Instrument == TInstrument::Stab ? 0.12f : 0});
        break;
      }
      case TInstrument::Lead: mixer.Add(note.Time, LeadNote({note.Time, note.Length, note.Instrument, note.Pitch, note.Velocity * 0.5f, 0}), {0.1f, 0.25f, 0.3f}); break;
      case TInstrument::Pluck: {
        // Arp adds its notes one after another, so the seed's parity alternates and consecutive
        // plucks land on opposite sides.
        const float pan = (seed % 2 == 0) ? -0.45f : 0.45f;
        mixer.Add(note.Time, PluckNote({note.Time, note.Length, note.Instrument, note.Pitch, note.Velocity * 0.32f, note.Param}), {pan, 0.2f, 0.35f});
        break;
      }
      case TInstrument::Riser: mixer.Add(note.Time, Riser({note.Time, note.Length, note.Instrument, 0, note.Velocity * 0.4f, 0}, seed), {0, 0.4f, 0}); break;
      case TInstrument::Bell: mixer.Add(note.Time, BellNote({note.Time, note.Length, note.Instrument, note.Pitch, note.Velocity * 0.22f, 0}), {0.2f, 0.5f, 0.25f}); break;
    }
  }
}

// Look-ahead limiter: the gain reaches its lowest before each peak, so nothing clips,
// and recovers over about 80 ms.
void Limit(std::vector<float>& left, std::vector<float>& right, float ceiling) {
  // The limiter output's peaks stay at or below the ceiling.
  const size_t length = left.size();
  const size_t lookahead = Samples(0.004);
  std::vector<float> required(length);
  for (size_t i = 0; i < length; ++i) {
    const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
    // The gain that would bring each sample down to the ceiling: a peak of 1.0 under a ceiling of
    // -2 dB needs about 0.794.
    required[i] = peak > ceiling ? ceiling / peak : 1.0f;
  }
  // Minimum over the next lookahead samples (monotonic deque), then a release ramp.
  std::vector<float> gain(length);
  // The deque holds indices whose required gains increase from front to back, so its front is the
  // smallest gain in the window i .. i + lookahead.
  std::deque<size_t> window;
  size_t next = 0;
  const float releaseStep = 1.0f / float(Samples(0.08));
  float current = 1.0f;
  for (size_t i = 0; i < length; ++i) {
    // Before sample i is processed, every index up to i + lookahead has entered the window, so the
    // window is never empty here.
    while (next < length && next <= i + lookahead) {
      while (!window.empty() && required[window.back()] >= required[next]) window.pop_back();
      window.push_back(next++);
    }
    while (window.front() < i) window.pop_front();
    const float target = required[window.front()];
    // Gain drops to the target at once, and otherwise climbs towards 1 by 4 / N of the remaining
    // distance each sample, N being 80 ms of samples. That is a time constant of 20 ms, 98 percent
    // recovered after 80 ms.
    current = std::min(target, std::min(1.0f, current + releaseStep * (1.0f - current) * 4));
    gain[i] = current;
  }
  // A moving average over the look-ahead keeps every gain at or below the minimum the
  // window ahead needs, while smoothing the attack.
  double sum = 0;
  std::vector<float> smooth(length);
  for (size_t i = 0; i < length; ++i) {
    sum += gain[i];
    // A running sum over the last lookahead + 1 gains; near the start the count is smaller.
    if (i >= lookahead + 1) sum -= gain[i - lookahead - 1];
    const size_t count = std::min(i + 1, lookahead + 1);
    smooth[i] = float(sum / double(count));
  }
  // smooth[i] averages gain[i - lookahead .. i], each of which already looked at sample i.
  for (size_t i = 0; i < length; ++i) {
    // The final minimum with required[i] bounds every output sample by the ceiling, whatever the
    // averaging gives.
    const float g = std::min(smooth[i], required[i]);
    left[i] *= g;
    right[i] *= g;
  }
}

void HighPass(std::vector<float>& samples, float hz) {
  // A one-pole high-pass that removes DC and content below about hz: out = c * (previous out +
  // change in input).
  const float coefficient = std::exp(-2 * float(Pi) * hz / float(Rate));
  float previousIn = 0, previousOut = 0;
  for (float& v : samples) {
    const float out = coefficient * (previousOut + v - previousIn);
    previousIn = v;
    previousOut = out;
    v = out;
  }
}
}  // namespace

TMusic ComposeMusic(const TInvitation& invitation) {
  const TArrangement arrangement(invitation);
  // With the default 50 bars at tempo 128, the music ends at 93.75 s.
  const double MusicEnd = arrangement.BarTime(arrangement.TotalBars());
  // The buffer runs TailSeconds past the last bar, so reverb and release tails have room.
  TMixer mixer(Samples(MusicEnd + TailSeconds));
  Play(arrangement, mixer);
  // The effects run only after Play has filled both sends.
  Reverb(mixer.ReverbSend, mixer.Left, mixer.Right, 0.9f);
  Echo(mixer.DelaySend, mixer.Left, mixer.Right, arrangement.Step);

  TMusic music;
  music.Left = std::move(mixer.Left);
  music.Right = std::move(mixer.Right);
  // The high-pass comes after the effects, so it also removes any offset they added.
  HighPass(music.Left, 25);
  HighPass(music.Right, 25);

  // The held chord rings out and is gone when the last part ends.
  const size_t fadeStart = Samples(MusicEnd - 1.2), fadeEnd = Samples(MusicEnd);
  // A squared fade over the last 1.2 s of the music, with silence after it: halfway through, the
  // gain is 0.25.
  for (size_t i = fadeStart; i < music.Left.size(); ++i) {
    const float gain = i >= fadeEnd ? 0.0f : std::pow(1.0f - float(i - fadeStart) / float(fadeEnd - fadeStart), 2.0f);
    music.Left[i] *= gain;
    music.Right[i] *= gain;
  }

  // Loudness: gain towards the target, limit, and measure again; the limiter takes a
  // little loudness away, so a few rounds settle it.
  const float ceiling = float(std::pow(10.0, CeilingDb / 20.0));
  std::vector<float> left, right;
  // The first guess comes from the unlimited mix: a reading of -20 LUFS gives a gain of +6.2 dB.
  double gainDb = TargetLufs - IntegratedLoudness(music.Left, music.Right, MusicSampleRate);
  for (int round = 0; round < 4; ++round) {
    const float gain = float(std::pow(10.0, gainDb / 20.0));
    // Each round starts from the unscaled mix, so the limiter's effect does not compound between
    // rounds.
    left = music.Left;
    right = music.Right;
    for (float& v : left) v *= gain;
    for (float& v : right) v *= gain;
    Limit(left, right, ceiling);
    const double loudness = IntegratedLoudness(left, right, MusicSampleRate);
    if (std::fabs(loudness - TargetLufs) < 0.05) break;
    // The gain is corrected by the remaining error. If four rounds do not reach 0.05 LU, the last
    // round's result is kept.
    gainDb += TargetLufs - loudness;
  }
  music.Left = std::move(left);
  music.Right = std::move(right);
  // The reported loudness and peak are measured on the final samples.
  music.LoudnessLufs = IntegratedLoudness(music.Left, music.Right, MusicSampleRate);
  music.PeakDb = SamplePeakDb(music.Left, music.Right);
  music.Sync = arrangement.Sync;
  return music;
}
