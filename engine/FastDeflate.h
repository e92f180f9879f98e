// FastDeflate: a raw deflate stream (RFC 1951) made only of literals and short-distance runs,
// for filtered PNG rows of capture frames, where encoding competes with drawing for the CPU.
//
// Each block of input gets its own Huffman codes (dynamic blocks), or is stored when that
// would come out smaller. Matches are only repeats at distance 1 (a run of one byte, such as
// the zeros the Up filter leaves where a picture does not change) and at distance
// pixelBytes (a repeated pixel): no hash table, no search, so it costs a few cycles a byte.
// Does not: write the zlib or gzip wrapper, keep any state between calls, or compress as
// well as a real match finder on general data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the deflate stream of size bytes at data (data may be null when size is 0) to out.
// pixelBytes (1 to 4) is the second match distance tried; 1 tries distance 1 only. The same
// input always gives the same bytes.
void FastDeflate(const uint8_t* data, size_t size, int32_t pixelBytes, std::vector<uint8_t>& out);

// The room FastDeflate needs at the end of out while it works (more than it keeps), so a
// caller that reserves it first saves a copy.
size_t FastDeflateBound(size_t size);
