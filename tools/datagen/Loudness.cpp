/*
 * Measures the gated loudness and the sample peak of a stereo signal. IntegratedLoudness passes
 * each channel through its own two K-weighting filters and sums the squared outputs in 100 ms
 * steps. It builds overlapping 400 ms blocks from those steps and averages only the blocks that
 * pass an absolute gate and then a relative one. SamplePeakDb uses the raw samples without
 * filtering.
 */
#include "tools/datagen/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
struct TBiquad {
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
  double Z1 = 0, Z2 = 0;
  // Transposed direct form II: Z1 and Z2 carry state from one sample to the next, so a TBiquad
  // must see a channel's samples in order.
  double Run(double x) {
    const double y = B0 * x + Z1;
    Z1 = B1 * x - A1 * y + Z2;
    Z2 = B2 * x - A2 * y;
    return y;
  }
};

// The two K-weighting stages, re-derived for any rate from their analogue definitions.
void KWeighting(int sampleRate, TBiquad& shelf, TBiquad& highPass) {
  const double pi = 3.14159265358979323846;
  {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(pi * f0 / sampleRate);
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf.B0 = (vh + vb * k / q + k * k) / a0;
    shelf.B1 = 2.0 * (k * k - vh) / a0;
    shelf.B2 = (vh - vb * k / q + k * k) / a0;
    shelf.A1 = 2.0 * (k * k - 1.0) / a0;
    shelf.A2 = (1.0 - k / q + k * k) / a0;
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(pi * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    highPass.B0 = 1.0;
    highPass.B1 = -2.0;
    highPass.B2 = 1.0;
    highPass.A1 = 2.0 * (k * k - 1.0) / a0;
    highPass.A2 = (1.0 - k / q + k * k) / a0;
  }
}
}  // namespace

double IntegratedLoudness(const std::vector<float>& left, const std::vector<float>& right, int sampleRate) {
  const size_t length = std::min(left.size(), right.size());
  // Squared K-weighted samples summed over channels, accumulated per 100 ms step.
  const size_t step = size_t(sampleRate) / 10;
  // Trailing samples that do not fill a whole step are ignored, and so is the excess of the longer
  // channel. At 48000 Hz a step is 4800 samples, so 1 s of audio makes 10 steps.
  std::vector<double> steps(length / step, 0.0);
  const std::vector<float>* channels[2] = {&left, &right};
  for (const auto* channel : channels) {
    // Fresh filters for each channel keep the left channel's state out of the right's.
    TBiquad shelf, highPass;
    KWeighting(sampleRate, shelf, highPass);
    for (size_t i = 0; i < steps.size() * step; ++i) {
      const double y = highPass.Run(shelf.Run((*channel)[i]));
      steps[i / step] += y * y;
    }
  }
  std::vector<double> blocks;  // mean square of each 400 ms block
  // Blocks start one step apart, so 10 steps give 7 blocks, and fewer than four steps give none
  // and a result of minus infinity. Dividing by 4 * step, not twice that, adds the two channels'
  // powers rather than averaging them.
  for (size_t i = 0; i + 4 <= steps.size(); ++i)
    blocks.push_back((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / double(4 * step));
  auto loudness = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
  auto gatedMean = [&](double gate) {
    double sum = 0;
    size_t count = 0;
    for (double block : blocks)
      if (block > 0 && loudness(block) > gate) {
        sum += block;
        ++count;
      }
    return count ? sum / double(count) : 0.0;
  };
  const double absolute = gatedMean(-70.0);
  if (absolute <= 0) return -std::numeric_limits<double>::infinity();
  // The second gate sits 10 below the loudness of the blocks that passed the first.
  const double relative = gatedMean(loudness(absolute) - 10.0);
  return relative > 0 ? loudness(relative) : -std::numeric_limits<double>::infinity();
}

double SamplePeakDb(const std::vector<float>& left, const std::vector<float>& right) {
  float peak = 0;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  for (float v : right) peak = std::max(peak, std::fabs(v));
  // Full scale 1.0 is 0 dB, so a peak of 0.5 gives about -6.02, and all-zero input gives minus
  // infinity.
  return peak > 0 ? 20.0 * std::log10(double(peak)) : -std::numeric_limits<double>::infinity();
}
