/*
 * Encodes two float channels as a constant-bit-rate joint-stereo MP3 with LAME. Samples go in
 * blocks of 8192 per channel, LAME's pending output is flushed, and the Info tag frame is then
 * written over the start of the output. Every failure path closes the encoder before throwing.
 */
#include "tools/datagen/Mp3Writer.h"

#include <algorithm>
#include <stdexcept>

#include <lame/lame.h>

std::vector<uint8_t> EncodeMp3(const std::vector<float>& left, const std::vector<float>& right,
                               int sampleRate, int bitRate) {
  // Checked first because the blocks below read both channels at the same offsets.
  if (left.size() != right.size()) throw std::invalid_argument("mp3: channel lengths differ");
  lame_global_flags* lame = lame_init();
  if (!lame) throw std::runtime_error("mp3: lame_init failed");
  lame_set_in_samplerate(lame, sampleRate);
  lame_set_out_samplerate(lame, sampleRate);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_brate(lame, bitRate);
  lame_set_VBR(lame, vbr_off);
  lame_set_quality(lame, 2);
  lame_set_bWriteVbrTag(lame, 1);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    throw std::runtime_error("mp3: lame_init_params failed");
  }

  std::vector<uint8_t> out;
  constexpr size_t Block = 8192;
  // Sized at 1.25 times a block plus 7200 bytes, the worst case LAME can emit for one call of 8192
  // samples.
  std::vector<unsigned char> buffer(Block * 5 / 4 + 7200);
  for (size_t start = 0; start < left.size(); start += Block) {
    const size_t count = std::min(Block, left.size() - start);
    const int written = lame_encode_buffer_ieee_float(lame, left.data() + start, right.data() + start,
                                                      int(count), buffer.data(), int(buffer.size()));
    if (written < 0) {
      lame_close(lame);
      throw std::runtime_error("mp3: encoding failed");
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  const int flushed = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
  if (flushed > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

  // The Info tag replaces the placeholder frame LAME put first.
  std::vector<unsigned char> tag(2880);
  const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
  // The tag is copied only when it fits inside the encoded bytes, so a very short output keeps its
  // placeholder frame.
  if (tagSize > 0 && tagSize <= out.size()) std::copy(tag.begin(), tag.begin() + long(tagSize), out.begin());
  lame_close(lame);
  return out;
}
