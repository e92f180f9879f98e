// Mp3Writer: MPEG-1 Layer III through libmp3lame.
//
// Constant bit rate, joint stereo, LAME quality 2; the first frame carries the Info tag so
// that decoders which honour it drop the encoder's start-up delay. No ID3 tags.
// Same samples in, same bytes out.
#pragma once

#include <cstdint>
#include <vector>

// left and right: equal lengths, samples in [-1, 1]; sampleRate in Hz; bitRate in kbit/s.
std::vector<uint8_t> EncodeMp3(const std::vector<float>& left, const std::vector<float>& right,
                               int sampleRate, int bitRate);
