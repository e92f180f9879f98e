// Loudness: programme loudness after ITU-R BS.1770-4 and sample peaks, for mastering.
//
// Integrated loudness in LUFS: K-weighting (the standard's shelf and high-pass, derived
// for the given rate), 400 ms blocks with 75 % overlap, absolute gate -70 LUFS, relative
// gate -10 LU. Stereo channels weigh 1 each.
// Does not: measure true (inter-sample) peaks; the mastering leaves room for them.
#pragma once

#include <vector>

double IntegratedLoudness(const std::vector<float>& left, const std::vector<float>& right, int sampleRate);
// Largest absolute sample of both channels in dBFS (-inf for silence).
double SamplePeakDb(const std::vector<float>& left, const std::vector<float>& right);
