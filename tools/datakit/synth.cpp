// The data kit's instrument synthesiser: each sound is computed in double
// precision from its recipe and quantised to 16 bits. Sample values use only
// arithmetic, floor and square root (the sine is a polynomial of its own), so
// they do not depend on the maths library. Looped sounds are additive with
// whole numbers of cycles per loop, which makes every loop seamless.
#include "tools/datakit/synth.h"

#include <cmath>
#include <string>

#include "platform/types.h"

namespace {

constexpr double kC4 = 261.6255653;  // Hz sounded by note 49
constexpr double kLowRate = 22050.0;
constexpr double kHighRate = 44100.0;
constexpr double kPeak = 0.9;  // every sample is scaled to this share of full scale

struct Rng {
  uint32_t state;
  uint32_t Next() {  // xorshift32
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Bipolar() { return static_cast<double>(Next() >> 8) / 8388608.0 - 1.0; }
  double Unit() { return static_cast<double>(Next() >> 8) / 16777216.0; }
};

struct Partial {
  double cycles;  // per loop, a whole number for looped sounds
  double amplitude;
  double phase;  // in turns
};

}  // namespace

// sin(2 pi turns) by folding into a quarter turn and a Taylor series to x^13;
// the error is below 1e-7, far under one 16-bit step.
static double Sine(double turns) {
  double t = turns - std::floor(turns);
  if (t >= 0.5) t -= 1.0;
  if (t > 0.25) t = 0.5 - t;
  if (t < -0.25) t = -0.5 - t;
  double x = 2.0 * kShowPi * t;
  double x2 = x * x;
  return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110 * (1 - x2 / 156))))));
}

// Per-sample factor of an exponential decay with time constant `seconds`.
static double DecayFactor(double seconds, double rate) { return 1.0 - 1.0 / (seconds * rate); }

// Scales the signal to kPeak of full scale and rounds to 16 bits.
static std::vector<int16_t> Quantise(const std::vector<double>& signal) {
  double peak = 0;
  for (double v : signal) peak = std::fmax(peak, std::fabs(v));
  double scale = peak > 0 ? kPeak * 32767.0 / peak : 0.0;
  std::vector<int16_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    double v = std::floor(signal[i] * scale + 0.5);
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    out[i] = static_cast<int16_t>(v);
  }
  return out;
}

// Relative note and finetune that make a sample recorded at `rate`, whose
// tone is `nominalHz`, sound at kC4 on note 49 (linear frequency table).
// Rounded to whole finetune steps of 1/128 semitone.
static void Tune(XmSample* s, double nominalHz, double rate) {
  long steps = std::lround(1536.0 * std::log2(kC4 * rate / (8363.0 * nominalHz)));
  long note = std::lround(steps / 128.0);
  s->relativeNote = static_cast<int8_t>(note);
  s->finetune = static_cast<int8_t>(steps - note * 128);
}

static std::vector<double> Additive(const std::vector<Partial>& partials, int length) {
  std::vector<double> out(static_cast<size_t>(length), 0.0);
  for (const Partial& p : partials)
    for (int i = 0; i < length; ++i) out[i] += p.amplitude * Sine(p.cycles * i / length + p.phase);
  return out;
}

static void Loop(XmSample* s) {
  s->loopStart = 0;
  s->loopLength = static_cast<uint32_t>(s->data.size());
}

static XmInstrument Named(const char* name) {
  XmInstrument ins;
  ins.name = name;
  return ins;
}

// A warm saw-like single cycle: falling harmonics with a soft low-pass.
static XmInstrument MakeBass() {
  constexpr int kLength = 256;  // one cycle: 86.13 Hz at 22050 Hz
  std::vector<Partial> partials;
  for (int k = 1; k <= 24; ++k) {
    double rolloff = 1.0 / (1.0 + (k / 5.0) * (k / 5.0));
    double amplitude = (k % 2 ? 1.0 : 0.6) / k * rolloff * (k == 1 ? 1.6 : 1.0);
    partials.push_back({static_cast<double>(k), amplitude, 0.0});
  }
  XmInstrument ins = Named("bass");
  ins.sample.data = Quantise(Additive(partials, kLength));
  Loop(&ins.sample);
  Tune(&ins.sample, kLowRate / kLength, kLowRate);
  ins.volumeEnvelope = {{{0, 64}, {3, 58}, {24, 46}, {64, 40}}, 3};
  ins.fadeout = 1200;
  return ins;
}

// Three detuned voices a cycle apart per loop (about 13 cents), soft
// harmonics with random phases: a slow, beating string pad.
static XmInstrument MakePad(Rng* rng) {
  constexpr int kLength = 32768;
  constexpr int kCycles = 256;  // 172.27 Hz at 22050 Hz
  std::vector<Partial> partials;
  for (int voice = -1; voice <= 1; ++voice)
    for (int k = 1; k <= 10; ++k) {
      double amplitude = 1.0 / (k * std::sqrt(std::sqrt(k))) * (k == 2 ? 0.8 : 1.0);
      partials.push_back({static_cast<double>(k * (kCycles + voice)), amplitude, rng->Unit()});
    }
  XmInstrument ins = Named("pad");
  ins.sample.data = Quantise(Additive(partials, kLength));
  Loop(&ins.sample);
  Tune(&ins.sample, kLowRate * kCycles / kLength, kLowRate);
  ins.volumeEnvelope = {{{0, 0}, {16, 64}, {48, 54}}, 2};
  ins.fadeout = 700;
  return ins;
}

// A hollow square-ish tone (odd harmonics strong) doubled 6 cents apart,
// with a delayed vibrato.
static XmInstrument MakeLead(Rng* rng) {
  constexpr int kLength = 16384;
  constexpr int kCycles = 164;  // 220.7 Hz at 22050 Hz
  std::vector<Partial> partials;
  for (int voice = 0; voice <= 1; ++voice)
    for (int k = 1; k <= 12; ++k) {
      double rolloff = 1.0 / (1.0 + (k / 7.0) * (k / 7.0));
      double amplitude = (k % 2 ? 1.0 : 0.3) / k * rolloff * (voice ? 0.7 : 1.0);
      partials.push_back({static_cast<double>(k * (kCycles + voice)), amplitude, rng->Unit()});
    }
  XmInstrument ins = Named("lead");
  ins.sample.data = Quantise(Additive(partials, kLength));
  Loop(&ins.sample);
  Tune(&ins.sample, kLowRate * kCycles / kLength, kLowRate);
  ins.volumeEnvelope = {{{0, 0}, {2, 64}, {12, 50}, {40, 44}}, 3};
  ins.fadeout = 1800;
  ins.vibratoSweep = 48;
  ins.vibratoDepth = 3;
  ins.vibratoRate = 10;
  return ins;
}

// A plucked string: a burst of filtered noise circulating in a 100-sample
// delay line that averages neighbours (220.5 Hz at 22050 Hz).
static XmInstrument MakePluck(Rng* rng) {
  constexpr int kPeriod = 100;
  const int length = static_cast<int>(kLowRate * 1.4);
  std::vector<double> out(static_cast<size_t>(length), 0.0);
  double smooth = 0;
  for (int i = 0; i <= kPeriod; ++i) {
    smooth += 0.5 * (rng->Bipolar() - smooth);
    out[i] = smooth;
  }
  for (int i = kPeriod + 1; i < length; ++i) out[i] = 0.996 * 0.5 * (out[i - kPeriod] + out[i - kPeriod - 1]);
  XmInstrument ins = Named("pluck");
  ins.sample.data = Quantise(out);
  Tune(&ins.sample, kLowRate / (kPeriod + 0.5), kLowRate);
  return ins;
}

// Inharmonic partials, the higher ones dying sooner: a soft glass bell.
static XmInstrument MakeBell() {
  struct BellPartial {
    double ratio, amplitude, seconds;
  };
  static const BellPartial kPartials[] = {{1.0, 1.0, 1.4},  {1.003, 0.5, 1.2}, {2.0, 0.45, 0.8},  {2.76, 0.3, 0.5},
                                          {4.07, 0.2, 0.3}, {5.4, 0.12, 0.2},  {8.93, 0.06, 0.12}};
  constexpr double kBase = 440.0;
  const int length = static_cast<int>(kLowRate * 2.5);
  std::vector<double> out(static_cast<size_t>(length), 0.0);
  for (const BellPartial& p : kPartials) {
    double amplitude = p.amplitude, decay = DecayFactor(p.seconds, kLowRate);
    for (int i = 0; i < length; ++i) {
      double attack = i < 44 ? i / 44.0 : 1.0;
      out[i] += attack * amplitude * Sine(p.ratio * kBase * i / kLowRate);
      amplitude *= decay;
    }
  }
  XmInstrument ins = Named("bell");
  ins.sample.data = Quantise(out);
  Tune(&ins.sample, kBase, kLowRate);
  return ins;
}

// Gentle saturation, a rational stand-in for tanh that stays within +-1.
static double Saturate(double x) {
  if (x > 3) return 1;
  if (x < -3) return -1;
  return x * (27 + x * x) / (27 + 9 * x * x);
}

static XmInstrument MakeKick(Rng* rng) {
  const int length = static_cast<int>(kHighRate * 0.45);
  std::vector<double> out(static_cast<size_t>(length));
  double phase = 0, sweep = 1, body = 1, click = 1, smooth = 0;
  const double sweepDecay = DecayFactor(0.035, kHighRate), bodyDecay = DecayFactor(0.16, kHighRate),
               clickDecay = DecayFactor(0.002, kHighRate);
  for (int i = 0; i < length; ++i) {
    phase += (45.0 + 110.0 * sweep) / kHighRate;
    smooth += 0.3 * (rng->Bipolar() - smooth);
    double attack = i < 40 ? i / 40.0 : 1.0;
    out[i] = Saturate(1.6 * attack * body * Sine(phase)) + 0.25 * click * smooth;
    sweep *= sweepDecay;
    body *= bodyDecay;
    click *= clickDecay;
  }
  XmInstrument ins = Named("kick");
  ins.sample.data = Quantise(out);
  Tune(&ins.sample, kC4, kHighRate);
  return ins;
}

static XmInstrument MakeSnare(Rng* rng) {
  const int length = static_cast<int>(kHighRate * 0.3);
  std::vector<double> out(static_cast<size_t>(length));
  double tone = 1, noise = 1, low = 0;
  const double toneDecay = DecayFactor(0.045, kHighRate), noiseDecay = DecayFactor(0.085, kHighRate);
  for (int i = 0; i < length; ++i) {
    double n = rng->Bipolar();
    low += 0.15 * (n - low);
    double body = 0.6 * Sine(185.0 * i / kHighRate) + 0.3 * Sine(330.0 * i / kHighRate);
    out[i] = tone * body + 0.8 * noise * (n - low);
    tone *= toneDecay;
    noise *= noiseDecay;
  }
  XmInstrument ins = Named("snare");
  ins.sample.data = Quantise(out);
  Tune(&ins.sample, kC4, kHighRate);
  return ins;
}

// Noise through two high-passes: only the hiss above a few kHz is left.
static std::vector<double> Hiss(Rng* rng, int length, double seconds, double rate, double attackSamples) {
  std::vector<double> out(static_cast<size_t>(length));
  double low1 = 0, low2 = 0, amplitude = 1;
  const double decay = DecayFactor(seconds, rate);
  for (int i = 0; i < length; ++i) {
    double n = rng->Bipolar();
    low1 += 0.35 * (n - low1);
    double high = n - low1;
    low2 += 0.35 * (high - low2);
    double attack = i < attackSamples ? i / attackSamples : 1.0;
    out[i] = attack * amplitude * (high - low2);
    amplitude *= decay;
  }
  return out;
}

static XmInstrument MakeHat(Rng* rng) {
  XmInstrument ins = Named("hihat");
  ins.sample.data = Quantise(Hiss(rng, static_cast<int>(kHighRate * 0.09), 0.022, kHighRate, 8));
  Tune(&ins.sample, kC4, kHighRate);
  return ins;
}

static XmInstrument MakeCrash(Rng* rng) {
  const int length = static_cast<int>(kLowRate * 2.2);
  std::vector<double> out = Hiss(rng, length, 0.6, kLowRate, 60);
  // A darker body under the hiss keeps the long tail from sounding thin.
  double low = 0, amplitude = 0.5;
  const double decay = DecayFactor(0.9, kLowRate);
  for (int i = 0; i < length; ++i) {
    low += 0.2 * (rng->Bipolar() - low);
    out[i] += amplitude * low * (i < 60 ? i / 60.0 : 1.0);
    amplitude *= decay;
  }
  XmInstrument ins = Named("crash");
  ins.sample.data = Quantise(out);
  Tune(&ins.sample, kC4, kLowRate);
  return ins;
}

std::vector<XmInstrument> SYN_MakeInstruments() {
  Rng rng{0x5AD0C0DEu};
  std::vector<XmInstrument> all;
  all.push_back(MakeBass());
  all.push_back(MakePad(&rng));
  all.push_back(MakeLead(&rng));
  all.push_back(MakePluck(&rng));
  all.push_back(MakeBell());
  all.push_back(MakeKick(&rng));
  all.push_back(MakeSnare(&rng));
  all.push_back(MakeHat(&rng));
  all.push_back(MakeCrash(&rng));
  return all;
}
