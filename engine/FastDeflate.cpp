#include "engine/FastDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// The bit writer stores its 64-bit buffer as it is in memory; deflate's bit order is the
// buffer's low bits first, which is memory order only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "FastDeflate writes little-endian");

namespace {
// Input bytes per block, chosen on demo frames (bench-EncodePNG): 256 KB made files about
// 1% larger, 64 KB took about twice the time.
constexpr size_t BlockSize = size_t(1) << 17;
constexpr size_t StoredMax = 65535;  // a stored block's length field
constexpr int LiteralLengthSymbols = 286;
constexpr int EndOfBlock = 256;
constexpr int DistanceSymbols = 30;
constexpr int CodeLengthSymbols = 19;
constexpr int MaxCodeLength = 15;
constexpr int MaxCodeLengthCodeLength = 7;
constexpr size_t MinMatch = 3, MaxMatch = 258;

// Length 3..258 to its symbol (257..285) and extra bits.
struct TLengthCodes {
  std::array<uint16_t, MaxMatch + 1> symbol{};
  std::array<uint8_t, MaxMatch + 1> extraBits{};
  std::array<uint8_t, MaxMatch + 1> extra{};
  std::array<uint8_t, LiteralLengthSymbols> symbolExtraBits{};
};

constexpr TLengthCodes MakeLengthCodes() {
  TLengthCodes codes;
  size_t length = MinMatch;
  for (int code = 0; code < 28; ++code) {
    const int bits = code < 8 ? 0 : code / 4 - 1;
    codes.symbolExtraBits[size_t(257 + code)] = uint8_t(bits);
    for (int extra = 0; extra < (1 << bits) && length < MaxMatch; ++extra, ++length) {
      codes.symbol[length] = uint16_t(257 + code);
      codes.extraBits[length] = uint8_t(bits);
      codes.extra[length] = uint8_t(extra);
    }
  }
  // 258 has a symbol of its own; 284 with all extra bits set would mean 258 too, and some
  // decoders refuse that.
  codes.symbol[MaxMatch] = 285;
  return codes;
}
constexpr TLengthCodes LengthCodes = MakeLengthCodes();

// The order in which the code-length code's lengths are sent.
constexpr uint8_t CodeLengthOrder[CodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

uint64_t Load64(const uint8_t* at) {
  uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// Low bits go out first. The owner flushes often enough that count stays below 64.
struct TBitWriter {
  uint64_t buffer = 0;
  uint32_t count = 0;
  uint8_t* at = nullptr;
};

inline void PutBits(TBitWriter& writer, uint64_t bits, uint32_t count) {
  writer.buffer |= bits << writer.count;
  writer.count += count;
}

// Writes all 8 bytes (the output has room) and keeps the unfinished byte; count < 64, so
// the shift is less than 64.
inline void FlushBits(TBitWriter& writer) {
  std::memcpy(writer.at, &writer.buffer, 8);
  const uint32_t bytes = writer.count >> 3;
  writer.at += bytes;
  writer.buffer >>= bytes * 8;
  writer.count &= 7;
}

// Pads to a whole byte, for a stored block's length fields.
void AlignBits(TBitWriter& writer) {
  FlushBits(writer);
  if (writer.count > 0) {
    std::memcpy(writer.at, &writer.buffer, 1);
    ++writer.at;
  }
  writer.buffer = 0;
  writer.count = 0;
}

// Huffman code lengths of at most maxLength bits for symbolCount symbols. Unused symbols get 0;
// fewer than two used symbols are made two, so every code is complete (some decoders refuse
// an incomplete one).
void BuildLengths(const uint32_t* frequencies, int symbolCount, int maxLength, uint8_t* lengths) {
  std::array<uint16_t, LiteralLengthSymbols> sorted;  // used symbols, rarest first
  int used = 0;
  for (int symbol = 0; symbol < symbolCount; ++symbol) {
    lengths[symbol] = 0;
    if (frequencies[symbol] > 0) sorted[size_t(used++)] = uint16_t(symbol);
  }
  if (used < 2) {
    if (used == 1) lengths[sorted[0]] = 1;
    lengths[used == 1 && sorted[0] == 0 ? 1 : 0] = 1;
    if (used == 0) lengths[1] = 1;
    return;
  }
  std::stable_sort(sorted.begin(), sorted.begin() + used,
                   [&](uint16_t a, uint16_t b) { return frequencies[a] < frequencies[b]; });
  // Leaves are nodes 0..used-1 in rising weight, inner nodes follow in the order they are
  // made, which is also rising weight: two queues instead of a heap.
  std::array<uint64_t, 2 * LiteralLengthSymbols> weight;
  std::array<uint16_t, 2 * LiteralLengthSymbols> parent;
  for (int i = 0; i < used; ++i) weight[size_t(i)] = frequencies[sorted[size_t(i)]];
  int nextLeaf = 0, nextInner = used, end = used;
  auto takeSmallest = [&]() {
    if (nextLeaf < used &&
        (nextInner == end || weight[size_t(nextLeaf)] <= weight[size_t(nextInner)]))
      return nextLeaf++;
    return nextInner++;
  };
  while (end < 2 * used - 1) {
    const int a = takeSmallest(), b = takeSmallest();
    weight[size_t(end)] = weight[size_t(a)] + weight[size_t(b)];
    parent[size_t(a)] = parent[size_t(b)] = uint16_t(end);
    ++end;
  }
  // A parent comes after its children, so depths fill in from the root down.
  std::array<uint16_t, 2 * LiteralLengthSymbols> depth;
  depth[size_t(end - 1)] = 0;
  std::array<uint32_t, 64> lengthCount{};
  for (int node = end - 2; node >= 0; --node) {
    depth[size_t(node)] = uint16_t(depth[parent[size_t(node)]] + 1);
    if (node < used) ++lengthCount[std::min<size_t>(depth[size_t(node)], size_t(maxLength))];
  }
  // Codes cut to maxLength over-fill the code space; lengthen the longest shorter codes one
  // step at a time until the Kraft sum is exactly full again (miniz's way).
  uint64_t kraft = 0;
  for (int length = maxLength; length > 0; --length)
    kraft += uint64_t(lengthCount[size_t(length)]) << (maxLength - length);
  while (kraft != (uint64_t(1) << maxLength)) {
    --lengthCount[size_t(maxLength)];
    for (int length = maxLength - 1; length > 0; --length)
      if (lengthCount[size_t(length)] > 0) {
        --lengthCount[size_t(length)];
        lengthCount[size_t(length + 1)] += 2;
        break;
      }
    --kraft;
  }
  // The commonest symbols get the shortest codes.
  int next = used;
  for (int length = 1; length <= maxLength; ++length)
    for (uint32_t n = lengthCount[size_t(length)]; n > 0; --n)
      lengths[sorted[size_t(--next)]] = uint8_t(length);
}

// Canonical codes for the lengths, bit-reversed because deflate sends codes from their top
// bit while the writer sends low bits first.
void BuildCodes(const uint8_t* lengths, int symbolCount, uint16_t* codes) {
  std::array<uint16_t, MaxCodeLength + 2> count{}, next{};
  for (int symbol = 0; symbol < symbolCount; ++symbol) ++count[lengths[symbol]];
  count[0] = 0;
  uint32_t code = 0;
  for (int length = 1; length <= MaxCodeLength; ++length) {
    code = (code + count[size_t(length - 1)]) << 1;
    next[size_t(length)] = uint16_t(code);
  }
  for (int symbol = 0; symbol < symbolCount; ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) {
      codes[symbol] = 0;
      continue;
    }
    const uint32_t value = next[size_t(length)]++;
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
    codes[symbol] = uint16_t(reversed);
  }
}

// Literals, then a match (length 0: none), the block's tokens in order.
struct TSequence {
  uint32_t literals;
  uint16_t length;
  uint16_t distance;
};

// How far the bytes at at repeat those distance bytes earlier, up to limit.
inline size_t MatchLength(const uint8_t* at, size_t distance, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    const uint64_t differ = Load64(at + length) ^ Load64(at + length - distance);
    if (differ != 0) return length + size_t(std::countr_zero(differ) >> 3);
    length += 8;
  }
  while (length < limit && at[length] == at[length - distance]) ++length;
  return length;
}

// The code-length alphabet's run-length form of the two trees' lengths: symbol, and extra
// bits above bit 8.
int RunLengthLengths(const uint8_t* lengths, int count, uint16_t* items) {
  int itemCount = 0;
  for (int i = 0; i < count;) {
    const uint8_t value = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      while (run >= 11) {
        const int take = std::min(run, 138);
        items[itemCount++] = uint16_t(18 | ((take - 11) << 8));
        run -= take;
      }
      if (run >= 3) {
        items[itemCount++] = uint16_t(17 | ((run - 3) << 8));
        run = 0;
      }
    } else {
      items[itemCount++] = value;
      --run;
      while (run >= 3) {
        const int take = std::min(run, 6);
        items[itemCount++] = uint16_t(16 | ((take - 3) << 8));
        run -= take;
      }
    }
    while (run-- > 0) items[itemCount++] = value;
  }
  return itemCount;
}

constexpr uint32_t CodeLengthExtraBits(uint32_t symbol) {
  return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

void WriteStored(TBitWriter& writer, const uint8_t* data, size_t size, bool last) {
  do {
    const size_t take = std::min(size, StoredMax);
    PutBits(writer, last && take == size ? 1 : 0, 3);
    AlignBits(writer);
    const uint8_t lengths[4] = {uint8_t(take), uint8_t(take >> 8), uint8_t(~take),
                                uint8_t(~take >> 8)};
    std::memcpy(writer.at, lengths, 4);
    std::memcpy(writer.at + 4, data, take);
    writer.at += 4 + take;
    data += take;
    size -= take;
  } while (size > 0);
}

// One block: tokens, then either Huffman codes and tokens or the stored bytes, whichever is
// smaller. data is the whole input (matches may reach into earlier blocks).
void WriteBlock(const uint8_t* data, size_t start, size_t end, size_t pixelBytes, bool last,
                std::vector<TSequence>& sequences, TBitWriter& writer) {
  std::array<uint32_t, LiteralLengthSymbols> literalFrequency{};
  std::array<uint32_t, DistanceSymbols> distanceFrequency{};
  sequences.clear();
  // Probing every eighth position still finds every repeat of 16 bytes or more (it covers
  // a whole probe), and most shorter ones; literal bytes cost almost nothing to pass over.
  // A hit is walked back to where the repeat starts.
  size_t at = start, literalStart = start;
  while (at + 16 <= end) {
    const size_t probe = at + 8;
    const uint64_t here = Load64(data + probe);
    size_t distance = 0;
    if (here == Load64(data + probe - 1))
      distance = 1;
    else if (here == Load64(data + probe - pixelBytes))
      distance = pixelBytes;
    if (distance == 0) {
      at = probe;
      continue;
    }
    size_t from = probe;
    while (from > literalStart && from > distance && data[from - 1] == data[from - 1 - distance])
      --from;
    const size_t length = MatchLength(data + from, distance, std::min(MaxMatch, end - from));
    sequences.push_back({uint32_t(from - literalStart), uint16_t(length), uint16_t(distance)});
    ++literalFrequency[LengthCodes.symbol[length]];
    ++distanceFrequency[distance - 1];
    at = literalStart = from + length;
  }
  sequences.push_back({uint32_t(end - literalStart), 0, 0});
  literalFrequency[EndOfBlock] = 1;
  // Literal counts from every fifth literal byte (five shares no factor with a pixel's 3 or
  // 4 bytes, so every channel is seen), each counted five times, and one more for every
  // byte value, so a byte the sample missed still has a code. Counting every byte took
  // about 15% more time on demo frames for files 0.5% smaller.
  std::array<std::array<uint32_t, 256>, 2> counts{};
  size_t position = start, skip = 0;
  for (const TSequence& sequence : sequences) {
    const size_t literalEnd = position + sequence.literals;
    size_t sample = position + skip;
    for (; sample + 5 < literalEnd; sample += 10) {
      ++counts[0][data[sample]];
      ++counts[1][data[sample + 5]];
    }
    for (; sample < literalEnd; sample += 5) ++counts[0][data[sample]];
    skip = sample - literalEnd;
    position = literalEnd + sequence.length;
  }
  for (size_t i = 0; i < 256; ++i) literalFrequency[i] += 5 * (counts[0][i] + counts[1][i]) + 1;

  uint8_t literalLengths[LiteralLengthSymbols];
  BuildLengths(literalFrequency.data(), LiteralLengthSymbols, MaxCodeLength, literalLengths);
  int literalCount = LiteralLengthSymbols;
  while (literalLengths[literalCount - 1] == 0) --literalCount;
  uint8_t distanceLengths[DistanceSymbols];
  BuildLengths(distanceFrequency.data(), DistanceSymbols, MaxCodeLength, distanceLengths);
  int distanceCount = DistanceSymbols;
  while (distanceLengths[distanceCount - 1] == 0) --distanceCount;
  // Both trees' lengths are sent as one sequence; runs may cross from one to the other.
  uint8_t lengths[LiteralLengthSymbols + DistanceSymbols];
  std::memcpy(lengths, literalLengths, size_t(literalCount));
  std::memcpy(lengths + literalCount, distanceLengths, size_t(distanceCount));

  uint16_t items[LiteralLengthSymbols + DistanceSymbols];
  const int itemCount = RunLengthLengths(lengths, literalCount + distanceCount, items);
  std::array<uint32_t, CodeLengthSymbols> codeLengthFrequency{};
  for (int i = 0; i < itemCount; ++i) ++codeLengthFrequency[items[i] & 0xFF];
  uint8_t codeLengthLengths[CodeLengthSymbols];
  BuildLengths(codeLengthFrequency.data(), CodeLengthSymbols, MaxCodeLengthCodeLength,
               codeLengthLengths);
  int codeLengthCount = CodeLengthSymbols;
  while (codeLengthCount > 4 && codeLengthLengths[CodeLengthOrder[codeLengthCount - 1]] == 0)
    --codeLengthCount;

  uint64_t bits = 3 + 5 + 5 + 4 + 3 * uint64_t(codeLengthCount);
  for (int symbol = 0; symbol < CodeLengthSymbols; ++symbol)
    bits += uint64_t(codeLengthFrequency[size_t(symbol)]) *
            (codeLengthLengths[symbol] + CodeLengthExtraBits(uint32_t(symbol)));
  for (int symbol = 0; symbol < LiteralLengthSymbols; ++symbol)
    bits += uint64_t(literalFrequency[size_t(symbol)]) *
            (literalLengths[symbol] + LengthCodes.symbolExtraBits[size_t(symbol)]);
  for (int symbol = 0; symbol < DistanceSymbols; ++symbol)
    bits += uint64_t(distanceFrequency[size_t(symbol)]) * distanceLengths[symbol];
  const size_t storedBlocks = (end - start + StoredMax - 1) / StoredMax;
  if (bits > 8 * (end - start + 5 * storedBlocks)) {
    WriteStored(writer, data + start, end - start, last);
    return;
  }

  // The counts were a sample: should the block come out larger than stored after all, it
  // is written again, stored.
  const TBitWriter blockStart = writer;
  PutBits(writer, last ? 5 : 4, 3);  // final flag, then type 2 (dynamic Huffman)
  PutBits(writer, uint64_t(literalCount - 257), 5);
  PutBits(writer, uint64_t(distanceCount - 1), 5);
  PutBits(writer, uint64_t(codeLengthCount - 4), 4);
  for (int i = 0; i < codeLengthCount; ++i) {
    PutBits(writer, codeLengthLengths[CodeLengthOrder[i]], 3);
    FlushBits(writer);
  }
  uint16_t codeLengthCodes[CodeLengthSymbols];
  BuildCodes(codeLengthLengths, CodeLengthSymbols, codeLengthCodes);
  for (int i = 0; i < itemCount; ++i) {
    const uint32_t symbol = items[i] & 0xFF;
    PutBits(writer, codeLengthCodes[symbol], codeLengthLengths[symbol]);
    PutBits(writer, uint64_t(items[i] >> 8), CodeLengthExtraBits(symbol));
    FlushBits(writer);
  }

  uint16_t literalCodes[LiteralLengthSymbols], distanceCodes[DistanceSymbols];
  BuildCodes(literalLengths, LiteralLengthSymbols, literalCodes);
  BuildCodes(distanceLengths, DistanceSymbols, distanceCodes);
  // One table lookup per literal: the code above bit 8, its length below.
  std::array<uint32_t, 256> literalBits;
  for (size_t i = 0; i < 256; ++i)
    literalBits[i] = uint32_t(literalCodes[i]) << 8 | literalLengths[i];
  const uint8_t* literal = data + start;
  for (const TSequence& sequence : sequences) {
    uint32_t n = sequence.literals;
    // Three 15-bit codes fit between flushes.
    for (; n >= 3; n -= 3, literal += 3) {
      const uint32_t a = literalBits[literal[0]], b = literalBits[literal[1]],
                     c = literalBits[literal[2]];
      PutBits(writer, a >> 8, a & 0xFF);
      PutBits(writer, b >> 8, b & 0xFF);
      PutBits(writer, c >> 8, c & 0xFF);
      FlushBits(writer);
    }
    for (; n > 0; --n, ++literal) {
      const uint32_t a = literalBits[literal[0]];
      PutBits(writer, a >> 8, a & 0xFF);
    }
    FlushBits(writer);
    if (sequence.length == 0) continue;
    const size_t length = sequence.length;
    const uint16_t symbol = LengthCodes.symbol[length];
    PutBits(writer, literalCodes[symbol], literalLengths[symbol]);
    PutBits(writer, LengthCodes.extra[length], LengthCodes.extraBits[length]);
    PutBits(writer, distanceCodes[sequence.distance - 1], distanceLengths[sequence.distance - 1]);
    FlushBits(writer);
    literal += length;
  }
  PutBits(writer, literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
  FlushBits(writer);
  if (size_t(writer.at - blockStart.at) > end - start + 5 * storedBlocks) {
    writer = blockStart;
    WriteStored(writer, data + start, end - start, last);
  }
}
}  // namespace

void FastDeflate(const uint8_t* data, size_t size, int32_t pixelBytes, std::vector<uint8_t>& out) {
  const size_t distance = size_t(std::clamp(pixelBytes, 1, 4));
  const size_t begin = out.size();
  out.resize(begin + FastDeflateBound(size));
  TBitWriter writer;
  writer.at = out.data() + begin;
  if (size == 0) {
    PutBits(writer, 3, 3);  // final, fixed codes, and the end-of-block code: seven zero bits
    PutBits(writer, 0, 7);
  }
  std::vector<TSequence> sequences;
  for (size_t start = 0; start < size; start += BlockSize) {
    const size_t end = std::min(size, start + BlockSize);
    WriteBlock(data, start, end, distance, end == size, sequences, writer);
  }
  AlignBits(writer);
  out.resize(size_t(writer.at - out.data()));
}

size_t FastDeflateBound(size_t size) {
  // Stored blocks are the worst case, with a byte of padding each, but a block may first
  // come out up to 15 bits a byte before it is written again, stored; then room for the
  // writer's 8-byte stores.
  return size + 6 * (size / StoredMax + size / BlockSize + 2) + std::min(size, BlockSize) + 1024;
}
