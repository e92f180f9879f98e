/*
 * Parses a 3DS file held in memory into a tree of chunks, reads a chunk's data record only when
 * asked, and builds mesh records from the named objects. A single tag table serves two readers.
 * The walk uses it to learn how much of a chunk's own data to skip before its sub-chunks.
 * ReadRecord uses it to decide what record to build. ParseFile reads the root header, walks every
 * chunk recursively, then builds a temporary node list from the keyframer chunks to attach
 * parent-name chunks, and frees that list again. Each reader first sets limit_ and reading_, which
 * bound every following read and name the chunk in errors. TObjectList numbers the meshes through
 * UpdateObjectList and keeps each mesh after its first fetch.
 */
#include "model3ds/File3DS.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "model3ds/Const3DS.h"
#include "model3ds/Utils3DS.h"
#include "platform/Files.h"

namespace {
// What a tag's data record holds.
enum class TDataKind : uint8_t {
  Unlisted,     // raw block of Size - 6 bytes when Size >= 7
  Container,    // no record
  Fields,       // fixed layout, see TTagLayout::fields
  Raw,          // raw block with its length
  // Counted arrays: a 16-bit count, then that many fixed-size elements. SmoothGroups is the
  // exception: its count comes from the chunk size.
  Points, PointFlags, Faces, MaterialGroup, TexVerts, SmoothGroups,
  // A key track holds flags, two reserved 32-bit values and a key count, then a header per key,
  // followed by values whose number depends on the tag.
  Track,
  ParentName,   // nothing is read from the file; made in memory with one text
};

// How much own data comes before the sub-chunks.
enum class TSkip : uint8_t {
  Bytes,       // skipBytes
  Text,        // one text
  All,         // Size - 6: no sub-chunk is ever read
  // If fewer than 2 data bytes remain, there is no count, and the whole rest of the chunk is
  // skipped instead.
  FaceList,    // the count, then 8 per face
  KFHeader,    // 16-bit, text, 32-bit
  NodeHeader,  // text, then 6 bytes
};

// One entry of the tag table. The default (Unlisted, All) means a tag not listed gets a raw
// record, and the walk never looks for sub-chunks in it.
struct TTagLayout {
  TDataKind kind = TDataKind::Unlisted;
  TSkip skip = TSkip::All;
  // Only read when skip is Bytes.
  uint8_t skipBytes = 0;
  // ReadFields moves the three reals read last to the front. For "fp" the point's X, Y, Z
  // therefore come before the single real.
  bool pointFirst = false;  // views: the record holds the trailing point before the reals
  // 'p' adds three reals to Reals; b, h and i all go to Integers. InitChunkData gives every 's' an
  // empty slot in Texts.
  const char* fields = "";  // b byte, h 16-bit, i 32-bit, f real, p point, s text
};

// Groups the tags that share one layout, so the table below lists each layout once.
struct TTagEntry {
  std::initializer_list<uint16_t> tags;
  TTagLayout layout;
};

// Sub-chunks start skip bytes after the 6-byte header; with the default they start right after it.
constexpr TTagLayout Container(uint8_t skip = 0) { return {TDataKind::Container, TSkip::Bytes, skip}; }
// The skip passed is the byte total of the fields, e.g. "fff" with 12, so any sub-chunks follow
// the fields.
constexpr TTagLayout Fields(const char* fields, uint8_t skip) {
  return {TDataKind::Fields, TSkip::Bytes, skip, false, fields};
}
// The fields are the whole data; the walk never looks for sub-chunks.
constexpr TTagLayout FieldsAll(const char* fields) { return {TDataKind::Fields, TSkip::All, 0, false, fields}; }
// One text field. With TSkip::Text the walk reads past the text to reach sub-chunks; with
// TSkip::All there are none.
constexpr TTagLayout Text(TSkip skip = TSkip::Text) { return {TDataKind::Fields, skip, 0, false, "s"}; }
// The whole data is the array, so the walk never looks inside for sub-chunks.
constexpr TTagLayout Array(TDataKind kind) { return {kind, TSkip::All}; }
constexpr TTagLayout RawAll() { return {TDataKind::Raw, TSkip::All}; }

// The tag table: every tag the walk or the data reader treats specially.
const std::array<TTagLayout, 65536>& Layouts() {
  // Built once, on the first call. Its 65536 entries cover every 16-bit tag, so indexing by any
  // tag read from a file stays in range.
  static const std::array<TTagLayout, 65536> table = [] {
    std::array<TTagLayout, 65536> t;
    t.fill(TTagLayout{});  // unlisted: raw data, all of it own data
    // Tags missing from this list keep the default layout.
    const TTagEntry entries[] = {
        {{0x0002}, Fields("i", 4)},
        {{0x0010}, Fields("fff", 12)},
        {{0x0011}, Fields("bbb", 3)},
        {{0x0012}, FieldsAll("bbb")},
        {{0x0013}, FieldsAll("fff")},
        {{0x0030}, Fields("h", 2)},
        {{0x0031, 0x0100, 0x1300, 0x1400, 0x1410}, Fields("f", 4)},
        {{0x1100}, Text()},
        {{0x1200, 0x2100, 0x3000, 0x3D3D, 0x3DAA, 0x4100, 0x4D4D, 0x8000, 0xA010, 0xA020, 0xA030,
          0xA040, 0xA041, 0xA042, 0xA050, 0xA052, 0xA053, 0xA084, 0xA200, 0xA204, 0xA210,
          0xA220, 0xA230, 0xA33A, 0xA33C, 0xA33D, 0xA33E, 0xA340, 0xA342, 0xA344, 0xA346,
          0xA348, 0xA34A, 0xA34C, 0xAFFF, 0xB000, 0xB001, 0xB002, 0xB003, 0xB004, 0xB005,
          0xB006, 0xB007, 0xC23D},
         Container()},
        {{0x1420, 0x1430}, Fields("h", 2)},
        {{0x1440}, FieldsAll("i")},
        {{0x1450, 0x1460}, FieldsAll("f")},
        {{0x1500}, Fields("p", 12)},
        {{0x2200, 0x2300}, Fields("ffff", 16)},
        {{0x2302}, Fields("fffi", 16)},
        {{0x2D2D, 0x2D3D, 0x3DFF}, {TDataKind::Unlisted, TSkip::Bytes, 0}},
        {{0x3010, 0x3020, 0x3030, 0x3040, 0x3050, 0x3060}, {TDataKind::Fields, TSkip::Bytes, 16, true, "fp"}},
        {{0x3070}, {TDataKind::Fields, TSkip::Bytes, 28, true, "ffffp"}},
        {{0x3080, 0x4000, 0x4181, 0xA000, 0xA300, 0xB011}, Text()},
        {{0x3D3E}, Fields("i", 4)},
        {{0x4110}, Array(TDataKind::Points)},
        {{0x4111}, Array(TDataKind::PointFlags)},
        {{0x4120}, {TDataKind::Faces, TSkip::FaceList}},
        {{0x4130}, Array(TDataKind::MaterialGroup)},
        {{0x4140}, Array(TDataKind::TexVerts)},
        {{0x4150}, Array(TDataKind::SmoothGroups)},
        {{0x4160}, Fields("ffffffffffff", 48)},
        {{0x4165}, FieldsAll("b")},
        {{0x4170}, FieldsAll("hffpfffffffffffffffff")},
        {{0x4182, 0xA320, 0xA321, 0xA322, 0xA324, 0xA325, 0xA326, 0xA328, 0xA32A, 0xA32C,
          0xA32E, 0xA330, 0xA332, 0xA334, 0xA336, 0xA338},
         RawAll()},
        {{0x4190}, FieldsAll("ssssss")},
        {{0x4600}, Fields("p", 12)},
        {{0x4610}, Fields("pff", 20)},
        {{0x4641}, Fields("ffh", 10)},
        {{0x4653, 0x4654, 0x8002, 0x8003}, Text(TSkip::All)},
        {{0x4656, 0x4657, 0x4658, 0x4659, 0x465A, 0x465B, 0xA087, 0xA353, 0xA354, 0xA356,
          0xA358, 0xA35A, 0xA35C},
         FieldsAll("f")},
        {{0x4700}, Fields("ppff", 32)},
        {{0x4720}, FieldsAll("ff")},
        {{0x7001}, Fields("hhhhhhh", 14)},
        {{0x7011, 0x7012}, FieldsAll("hhhhhhhfpffs")},
        {{0x7020}, FieldsAll("hhhh")},
        {{0x8001}, {TDataKind::Raw, TSkip::Bytes, 0}},
        {{0x8009}, {TDataKind::Container, TSkip::All}},
        {{0x80F0}, {TDataKind::ParentName, TSkip::All}},
        {{0xA100, 0xA252, 0xA351}, FieldsAll("h")},
        {{0xA310}, Fields("bbhii", 12)},
        {{0xA360, 0xA362, 0xA364, 0xA366, 0xA368}, FieldsAll("bbb")},
        {{0xB008}, Fields("ii", 8)},
        {{0xB009}, Fields("i", 4)},
        {{0xB00A}, {TDataKind::Fields, TSkip::KFHeader, 0, false, "hsi"}},
        {{0xB010}, {TDataKind::Fields, TSkip::NodeHeader, 0, false, "shhh"}},
        {{0xB013}, Fields("p", 12)},
        {{0xB014}, Fields("pp", 24)},
        {{0xB015}, Fields("f", 4)},
        {{0xB020, 0xB021, 0xB022, 0xB023, 0xB024, 0xB025, 0xB026, 0xB027, 0xB028, 0xB029},
         {TDataKind::Track, TSkip::All}},
        {{0xB030}, Fields("h", 2)},
        {{0xD000}, {TDataKind::Unlisted, TSkip::Bytes, 4}},
    };
    // Entries are applied in order, so if a tag appeared twice the later layout would win.
    for (const TTagEntry& entry : entries)
      for (uint16_t tag : entry.tags) t[tag] = entry.layout;
    return t;
  }();
  return table;
}

// Deeper nesting than any real file uses; bounds recursion on hostile input.
constexpr int MaxDepth = 64;

// Formats a tag as "0x" plus four upper-case hex digits, e.g. 0x4D4D becomes "0x4D4D". Six
// characters and the terminating zero fit the 8-byte buffer.
std::string Hex(uint16_t tag) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04X", tag);
  return buffer;
}

// The prefix of most error texts, e.g. "Chunk 0x4110 at offset 123".
std::string ChunkAt(const TChunk3DS* chunk) {
  return "Chunk " + Hex(chunk->Tag) + " at offset " + std::to_string(chunk->Position);
}

// The range starts at OBJECT_NODE_TAG, so AMBIENT_NODE_TAG (0xB001) never enters the node list.
bool IsNodeTag(uint16_t tag) { return tag >= Tag3DS::OBJECT_NODE_TAG && tag <= Tag3DS::SPOTLIGHT_NODE_TAG; }

// The order in which the parent-name pass visits node tags.
constexpr uint16_t NodeTagOrder[] = {0xB004, 0xB002, 0xB003, 0xB005, 0xB006, 0xB007};

// Null when the chunk is null, has no record yet, or holds a record of another type.
template <class T>
T* DataAs(TChunk3DS* chunk) {
  return chunk ? dynamic_cast<T*>(chunk->Data) : nullptr;
}

// Searches from the first child with the same FindNextChunk the loaders use to step to the next
// chunk of a tag.
bool HasDirectChild(TChunk3DS* object, uint16_t tag) {
  return FindNextChunk(object->Children, tag) != nullptr;
}
}  // namespace

// Sizes MeshList with empty slots on the first call. A file with no meshes leaves the list empty,
// so it is counted again on every call.
int32_t TObjectList::MeshCount() {
  if (MeshList.empty()) MeshList.resize(size_t(CountMeshes(*Owner, Owner->Database)));
  return int32_t(MeshList.size());
}

// With no meshes this returns null for any index. Otherwise an index out of range throws.
TMesh3DS* TObjectList::GetMesh(int32_t index) {
  if (MeshCount() == 0) return nullptr;
  if (index < 0 || index >= int32_t(MeshList.size()))
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  std::unique_ptr<TMesh3DS>& slot = MeshList[size_t(index)];
  if (!slot) {
    auto mesh = std::make_unique<TMesh3DS>();
    // The slot is only filled after GetMeshByIndex returns. If it throws, the slot stays empty and
    // a later call tries again.
    GetMeshByIndex(*Owner, Owner->Database, index, *mesh);
    slot = std::move(mesh);
  }
  return slot.get();
}

void TObjectList::Clear() {
  // release() passes the raw pointer to ReleaseMesh, so the unique_ptr's deleter does not act on
  // it as well.
  for (std::unique_ptr<TMesh3DS>& slot : MeshList) {
    TMesh3DS* mesh = slot.release();
    ReleaseMesh(mesh);
  }
  MeshList.clear();
  OmniList.clear();
  SpotList.clear();
  CameraList.clear();
}

// Each list is given this file so that it can reach the chunk tree in Database.
TFile3DS::TFile3DS()
    : Materials(std::make_unique<TMaterialList>(this)),
      Objects(std::make_unique<TObjectList>(this)),
      KeyFramer(std::make_unique<TKeyFramer>(this)) {}

namespace {
// Max3DSFileBytes bounds the read. An errno of EFBIG tells an oversized file apart from one that
// could not be opened. The limit is reported in MiB, hence the shift by 20.
std::vector<uint8_t> ReadModelFile(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(fileName, bytes, Max3DSFileBytes)) {
    if (errno == EFBIG)
      throw E3DSError("File " + fileName + " is larger than " +
                      std::to_string(Max3DSFileBytes >> 20) + " MiB, the most a model may be");
    throw E3DSError("Cannot open file " + fileName);
  }
  return bytes;
}
}  // namespace

// Reads the whole file first, then parses it from memory like the byte-vector constructor.
TFile3DS::TFile3DS(const std::string& fileName) : TFile3DS(ReadModelFile(fileName), fileName) {}

// Delegates to the default constructor first, so the three lists exist before parsing. Open parses
// at once, so a bad file makes construction throw.
TFile3DS::TFile3DS(std::vector<uint8_t> bytes, const std::string& fileName) : TFile3DS() {
  FileName = fileName;
  Open(std::make_unique<TMemoryStream3DS>(std::move(bytes)));
}

// The lists are reset before the chunk tree and the stream they were built from. The stream goes
// last.
TFile3DS::~TFile3DS() {
  KeyFramer.reset();
  Objects.reset();
  Materials.reset();
  ReleaseChunk(Database.Root);
  ReleaseChunkList(Database.ObjectList);
  Stream.reset();
}

// A true ObjectListDirty makes the first UpdateObjectList build the object list.
void TFile3DS::Open(std::unique_ptr<TStream3DS> stream) {
  Stream = std::move(stream);
  Database.Root = nullptr;
  Database.ObjectList = nullptr;
  Database.ObjectListDirty = true;
  try {
    ParseFile();
  } catch (...) {
    // The constructor fails, so the destructor will not run: free what was built.
    ReleaseNodeList();
    ReleaseChunk(Database.Root);
    throw;
  }
}

// The root chunk is made before the size check, so Open's cleanup frees it even when the file is
// too short.
void TFile3DS::ParseFile() {
  Database.Root = NewChunk();
  Stream->Seek(0);
  if (Stream->Size() < 6)
    Raise3DSError("File " + FileName + " is too short for a chunk header (" +
                  std::to_string(Stream->Size()) + " bytes)");
  // Bounds the header read to the first 6 bytes.
  limit_ = 6;
  reading_ = Database.Root;
  ReadHeader(Database.Root);
  const uint16_t tag = Database.Root->Tag;
  // A root with any other tag ends parsing quietly after its header: there are no sub-chunks and
  // no node list, so nothing reads as a mesh later.
  if (tag != Tag3DS::M3DMAGIC && tag != Tag3DS::CMAGIC && tag != Tag3DS::MLIBMAGIC_ROOT) return;
  if (Database.Root->Size < 6)
    Raise3DSError(ChunkAt(Database.Root) + " has size " + std::to_string(Database.Root->Size) +
                  ", less than its header");
  // E.g. a 100-byte file whose root claims 200 bytes is refused here rather than during the walk.
  if (Database.Root->Size > Stream->Size())
    Raise3DSError(ChunkAt(Database.Root) + " of size " + std::to_string(Database.Root->Size) +
                  " runs past the end of the file (" + std::to_string(Stream->Size()) + " bytes)");
  // Order matters: the node list needs the keyframer chunks read by the walk, and parent names
  // need the ID lookup the node list builds. The list is freed once the names are attached.
  ReadChildren(Database.Root);
  BuildNodeList();
  AssignParentNames();
  ReleaseNodeList();
}

// Reports the chunk and limit set by the most recent reader.
void TFile3DS::RaiseOverrun(const char* what) {
  Raise3DSError(ChunkAt(reading_) + ": " + what + " at offset " + std::to_string(Stream->Position()) +
                " runs past the chunk's end (offset " + std::to_string(limit_) + ")");
}

void TFile3DS::ReadBytes(void* buffer, uint64_t count) {
  // The first test keeps the unsigned subtraction from wrapping when a seek left the position past
  // limit_. E.g. limit 20, position 18, count 4: 4 > 2, so the read is refused.
  if (Stream->Position() > limit_ || count > limit_ - Stream->Position()) RaiseOverrun("data");
  Stream->ReadExactly(buffer, size_t(count));
}

uint8_t TFile3DS::ReadByte() {
  uint8_t value;
  ReadBytes(&value, 1);
  return value;
}

int16_t TFile3DS::ReadWord() {
  uint8_t b[2];
  ReadBytes(b, 2);
  // Assembled byte by byte, so a little-endian file reads the same on any host.
  return int16_t(uint16_t(b[0] | b[1] << 8));
}

uint32_t TFile3DS::ReadInteger() {
  uint8_t b[4];
  ReadBytes(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float TFile3DS::ReadReal() {
  const uint32_t bits = ReadInteger();
  float value;
  // Any bit pattern is kept as it is, NaN and infinities included.
  std::memcpy(&value, &bits, 4);
  return value;
}

TPoint3DS TFile3DS::ReadPoint() {
  TPoint3DS p;
  p.X = ReadReal();
  p.Y = ReadReal();
  p.Z = ReadReal();
  return p;
}

// The limit is checked before every byte, so a text with no terminating zero inside the chunk
// raises instead of reading on. A zero first byte gives an empty text.
std::string TFile3DS::ReadString() {
  std::string text;
  for (;;) {
    if (Stream->Position() >= limit_) RaiseOverrun("a text");
    const uint8_t c = ReadByte();
    if (c == 0) return text;
    // At most 255 characters are kept; the rest is skipped up to the zero.
    if (text.size() < 255) text += char(c);
  }
}

// A header is 6 bytes: a 16-bit tag and a 32-bit size. The size counts the header itself, which is
// why sizes below 6 are refused elsewhere.
void TFile3DS::ReadHeader(TChunk3DS* chunk) {
  chunk->Tag = uint16_t(ReadWord());
  chunk->Size = ReadInteger();
}

// Leaves the stream at the chunk's first sub-chunk. Callers have already checked Size >= 6, so end
// - dataStart does not wrap.
void TFile3DS::SkipOwnData(TChunk3DS* chunk) {
  const TTagLayout& layout = Layouts()[chunk->Tag];
  const uint64_t end = uint64_t(chunk->Position) + chunk->Size;
  const uint64_t dataStart = uint64_t(chunk->Position) + 6;
  uint64_t skip = 0;
  switch (layout.skip) {
    case TSkip::Bytes: skip = layout.skipBytes; break;
    case TSkip::All: skip = end - dataStart; break;
    case TSkip::Text: ReadString(); break;
    case TSkip::FaceList:
      // E.g. a count of 3 skips 24 bytes after the 2-byte count, so sub-chunks start at Position +
      // 6 + 2 + 24.
      if (end - dataStart >= 2) skip = 8 * uint64_t(uint16_t(ReadWord()));
      else skip = end - dataStart;
      break;
    // A 16-bit value, a text and a 32-bit value, each read only to move past it.
    case TSkip::KFHeader:
      ReadWord();
      ReadString();
      ReadInteger();
      break;
    case TSkip::NodeHeader:
      ReadString();
      skip = 6;
      break;
  }
  // Own data longer than the chunk leaves no room for sub-chunks; the walk resumes at
  // the chunk's end either way.
  Stream->Seek(std::min(Stream->Position() + skip, end));
}

// Each recursive call resets limit_ to its own chunk's end. ReadSubChunkHeader therefore sets
// limit_ back to this chunk's end before each further header.
void TFile3DS::ReadChildren(TChunk3DS* parent, int depth, bool extraData) {
  if (depth > MaxDepth)
    Raise3DSError(ChunkAt(parent) + " is nested deeper than " + std::to_string(MaxDepth) + " levels");
  const uint64_t end = uint64_t(parent->Position) + parent->Size;
  Stream->Seek(uint64_t(parent->Position) + 6);
  limit_ = end;
  reading_ = parent;
  // Both the chunk's own data and the start of its sub-chunks are found through the tag table.
  SkipOwnData(parent);
  // Appending through the last link, not by walking the chain, keeps a parent with many
  // sub-chunks linear.
  TChunk3DS** last = &parent->Children;
  while (*last) last = &(*last)->Sibling;
  while (Stream->Position() < end) {
    std::unique_ptr<TChunk3DS> child = ReadSubChunkHeader(parent, end, extraData);
    // Only happens in extra-data mode; the rest of this chunk's sub-chunks are then not read.
    if (!child) break;
    TChunk3DS* node = child.release();
    *last = node;
    last = &node->Sibling;
    // Once a chunk of tag XDATA_ENTRY is met, everything below it is read in extra-data mode.
    ReadChildren(node, depth + 1, extraData || node->Tag == Tag3DS::XDATA_ENTRY);
  }
  // Lands exactly on this chunk's end, however the walk of its sub-chunks stopped.
  Stream->Seek(end);
}

std::unique_ptr<TChunk3DS> TFile3DS::ReadSubChunkHeader(TChunk3DS* parent, uint64_t end, bool extraData) {
  const uint64_t position = Stream->Position();
  // Fewer than 6 bytes left cannot hold a header. E.g. 4 stray bytes at the end of a parent are an
  // error outside extra data.
  if (end - position < 6) {
    if (extraData) return nullptr;
    Raise3DSError("Chunk header at offset " + std::to_string(position) + " runs past the end of " +
                  ChunkAt(parent) + " (offset " + std::to_string(end) + ")");
  }
  std::unique_ptr<TChunk3DS> child(NewChunk());
  child->Position = uint32_t(position);
  // The header read may not pass the parent's end. An overrun there names the parent, since the
  // child is not known yet.
  limit_ = end;
  reading_ = parent;
  ReadHeader(child.get());
  if (extraData) {
    // Extra data is never used; anything unexpected ends this entry, not the file.
    const bool foreign = child->Tag < Tag3DS::XDATA_APPNAME || child->Tag > Tag3DS::XDATA_LAST;
    if (foreign || child->Size < 6 || position + child->Size > end) return nullptr;
    return child;
  }
  if (child->Size < 6)
    Raise3DSError(ChunkAt(child.get()) + " has size " + std::to_string(child->Size) +
                  ", less than its header");
  if (position + child->Size > end)
    Raise3DSError(ChunkAt(child.get()) + " of size " + std::to_string(child->Size) +
                  " runs past the end of " + ChunkAt(parent) + " (offset " + std::to_string(end) + ")");
  return child;
}

// Makes an empty record without touching the file, for chunks built in memory.
void TFile3DS::InitChunkData(TChunk3DS* chunk) {
  if (chunk->Data) return;
  switch (Layouts()[chunk->Tag].kind) {
    case TDataKind::Container: break;
    case TDataKind::Fields:
    case TDataKind::ParentName: {
      auto* fields = new TFieldData3DS();
      for (const char* f = Layouts()[chunk->Tag].fields; *f; ++f)
        if (*f == 's') fields->Texts.emplace_back();
      // A ParentName layout has an empty fields string, so this gives it its single text,
      // Texts[0].
      if (Layouts()[chunk->Tag].kind == TDataKind::ParentName) fields->Texts.emplace_back();
      chunk->Data = fields;
      break;
    }
    case TDataKind::Points: chunk->Data = new TPointData3DS(); break;
    case TDataKind::PointFlags: chunk->Data = new TPointFlagData3DS(); break;
    case TDataKind::Faces: chunk->Data = new TFaceData3DS(); break;
    case TDataKind::MaterialGroup: chunk->Data = new TMaterialGroupData3DS(); break;
    case TDataKind::TexVerts: chunk->Data = new TTexVertData3DS(); break;
    case TDataKind::SmoothGroups: chunk->Data = new TSmoothGroupData3DS(); break;
    case TDataKind::Track: chunk->Data = new TKeyTrackData3DS(); break;
    case TDataKind::Unlisted:
    case TDataKind::Raw: chunk->Data = new TRawData3DS(); break;
  }
}

// A chunk that already has a record is not read again until its record is released.
void TFile3DS::ReadChunkData(TChunk3DS* chunk) {
  if (!chunk || chunk->Data) return;
  const TDataKind kind = Layouts()[chunk->Tag].kind;
  if (kind == TDataKind::Container || kind == TDataKind::ParentName) return;
  // An unlisted tag with fewer than 7 bytes has no data, so it gets no record at all.
  if (kind == TDataKind::Unlisted && chunk->Size < 7) return;
  if (chunk->Size < 6) return;  // made in memory: nothing in the file to read
  // limit_ is the chunk's end, so a record can never read into the next chunk.
  Stream->Seek(uint64_t(chunk->Position) + 6);
  limit_ = uint64_t(chunk->Position) + chunk->Size;
  reading_ = chunk;
  // The file is little-endian and so is every machine this builds for; blocks are
  // therefore used as read.
  static_assert(std::endian::native == std::endian::little, "3DS blocks are read in place");
  // The chunk owns the record from here on.
  chunk->Data = ReadRecord(chunk).release();
}

std::unique_ptr<TChunkData3DS> TFile3DS::ReadRecord(TChunk3DS* chunk) {
  switch (Layouts()[chunk->Tag].kind) {
    case TDataKind::Fields: return ReadFields(chunk);
    case TDataKind::Unlisted:
    case TDataKind::Raw: {
      auto raw = std::make_unique<TRawData3DS>();
      // For a Raw tag that also has sub-chunks, such as 0x8001, the block covers their bytes too,
      // since its length is all of the data.
      raw->Length = uint32_t(chunk->Size - 6);
      ReadBlock(chunk, raw->Length, raw->Block);
      return raw;
    }
    case TDataKind::Points: return ReadArray<TPoint3DS>(chunk, uint16_t(ReadWord()));
    case TDataKind::PointFlags: return ReadArray<uint16_t>(chunk, uint16_t(ReadWord()));
    case TDataKind::Faces: return ReadArray<TFace3DS>(chunk, uint16_t(ReadWord()));
    case TDataKind::TexVerts: return ReadArray<TTexVert3DS>(chunk, uint16_t(ReadWord()));
    // The file holds no count: the size gives it.
    case TDataKind::SmoothGroups: return ReadArray<uint32_t>(chunk, uint16_t((chunk->Size - 6) / 4));
    // The material name, a 16-bit count, then that many face entries.
    case TDataKind::MaterialGroup: {
      auto group = std::make_unique<TMaterialGroupData3DS>();
      group->MaterialName = ReadString();
      group->Count = uint16_t(ReadWord());
      ReadBlock(chunk, group->Count, group->Faces);
      return group;
    }
    case TDataKind::Track: {
      auto track = std::make_unique<TKeyTrackData3DS>();
      ReadTrack(chunk, *track);
      return track;
    }
    case TDataKind::Container:
    case TDataKind::ParentName: break;
  }
  return nullptr;
}

std::unique_ptr<TFieldData3DS> TFile3DS::ReadFields(TChunk3DS* chunk) {
  const TTagLayout& layout = Layouts()[chunk->Tag];
  auto fields = std::make_unique<TFieldData3DS>();
  for (const char* f = layout.fields; *f; ++f) {
    switch (*f) {
      case 'b': fields->Integers.push_back(ReadByte()); break;
      // The 16-bit value is read as signed, so 0xFFFF is stored as -1; bytes stay unsigned.
      case 'h': fields->Integers.push_back(ReadWord()); break;
      case 'i': fields->Integers.push_back(int32_t(ReadInteger())); break;
      case 'f': fields->Reals.push_back(ReadReal()); break;
      case 'p': {
        const TPoint3DS p = ReadPoint();
        fields->Reals.insert(fields->Reals.end(), {p.X, p.Y, p.Z});
        break;
      }
      case 's': fields->Texts.push_back(ReadString()); break;
    }
  }
  if (layout.pointFirst) {
    std::vector<float>& r = fields->Reals;
    // E.g. "ffffp" reads r0 to r3 then X, Y, Z; the rotation gives X, Y, Z, r0, r1, r2, r3.
    std::rotate(r.begin(), r.end() - 3, r.end());
  }
  return fields;
}

template <class T>
std::unique_ptr<TArrayData3DS<T>> TFile3DS::ReadArray(TChunk3DS* chunk, uint16_t count) {
  auto data = std::make_unique<TArrayData3DS<T>>();
  // The count is kept as stored in the file.
  data->Count = count;
  ReadBlock(chunk, count, data->Block);
  return data;
}

template <class T>
void TFile3DS::ReadBlock(TChunk3DS* chunk, uint64_t count, std::vector<T>& block) {
  const uint64_t available = limit_ - Stream->Position();
  // The fit is checked before resizing, so a large count cannot make a large allocation.
  if (count * sizeof(T) > available)
    Raise3DSError(ChunkAt(chunk) + ": " + std::to_string(count) + " elements of " + std::to_string(sizeof(T)) +
                  " bytes do not fit in its " + std::to_string(available) + " bytes of data");
  block.resize(size_t(count));
  // Skipped for an empty block, whose data() need not point anywhere.
  if (count) ReadBytes(block.data(), count * sizeof(T));
}

// Flag bits 0 to 4 each announce one real, in the order Tension, Continuity, Bias, EaseTo,
// EaseFrom. Absent ones stay 0 from the reset. E.g. Flags 0x0005 reads Tension and Bias, so the
// header takes 6 + 8 = 14 bytes.
void TFile3DS::ReadKeyHeader(TKeyHeader3DS& key) {
  key = {};
  key.Frame = int32_t(ReadInteger());
  key.Flags = uint16_t(ReadWord());
  float* spline[5] = {&key.Tension, &key.Continuity, &key.Bias, &key.EaseTo, &key.EaseFrom};
  for (int bit = 0; bit < 5; ++bit)
    if (key.Flags & (1u << bit)) *spline[bit] = ReadReal();
}

void TFile3DS::ReadTrack(TChunk3DS* chunk, TKeyTrackData3DS& track) {
  track.Flags = uint16_t(ReadWord());
  track.Reserved[0] = ReadInteger();
  track.Reserved[1] = ReadInteger();
  track.KeyCount = ReadInteger();
  size_t valueCount = 0;
  // Hide and morph tracks keep valueCount 0; morph keys carry a text instead.
  switch (chunk->Tag) {
    case Tag3DS::POS_TRACK_TAG: case Tag3DS::SCL_TRACK_TAG: case Tag3DS::COL_TRACK_TAG: valueCount = 3; break;
    case Tag3DS::ROT_TRACK_TAG: valueCount = 4; break;
    case Tag3DS::FOV_TRACK_TAG: case Tag3DS::ROLL_TRACK_TAG: case Tag3DS::HOT_TRACK_TAG:
    case Tag3DS::FALL_TRACK_TAG: valueCount = 1; break;
    default: break;
  }
  // Every key takes at least its 6-byte header: a larger count cannot be in the chunk.
  const uint64_t available = limit_ - Stream->Position();
  // E.g. a position track with 100 keys needs at least 100 × 18 = 1800 bytes. Keys with spline
  // reals are longer, and ReadBytes catches those overruns.
  if (uint64_t(track.KeyCount) * (6 + 4 * valueCount) > available)
    Raise3DSError(ChunkAt(chunk) + ": " + std::to_string(track.KeyCount) +
                  " keys do not fit in its " + std::to_string(available) + " bytes of data");
  track.Keys.resize(track.KeyCount);
  if (chunk->Tag != Tag3DS::HIDE_TRACK_TAG && chunk->Tag != Tag3DS::MORPH_TRACK_TAG)
    track.Values.resize(track.KeyCount * valueCount);
  for (uint32_t k = 0; k < track.KeyCount; ++k) {
    ReadKeyHeader(track.Keys[k]);
    if (chunk->Tag == Tag3DS::MORPH_TRACK_TAG)
      track.MorphNames.push_back(ReadString());
    else
      for (size_t v = 0; v < valueCount; ++v) track.Values[k * valueCount + v] = ReadReal();
  }
}

// Only direct children of the keyframer chunk with a node tag are used, in file order.
void TFile3DS::BuildNodeList() {
  TChunk3DS* keyFrames = FindChunk(Database.Root, Tag3DS::KFDATA);
  if (!keyFrames) return;
  for (TChunk3DS* chunk = keyFrames->Children; chunk; chunk = chunk->Sibling)
    if (IsNodeTag(chunk->Tag)) AddNodeFromChunk(chunk);
  RenumberNodes();
  // Backwards, so that the first entry of an ID wins; the lookups then stay linear in
  // the number of nodes.
  nodeByID_.assign(size_t(1) << 16, -1);
  // E.g. ID 5 at indices 7 and 2: 7 is written first, then 2 overwrites it, so the lookup finds
  // index 2.
  for (size_t i = NodeList.size(); i-- > 0;) nodeByID_[uint16_t(NodeList[i].ID)] = int32_t(i);
}

void TFile3DS::AddNodeFromChunk(TChunk3DS* chunk) {
  // The entry is added even without a header, so a node still takes its place in the list and in
  // the renumbering. Its fields are then left at their defaults.
  NodeList.emplace_back();
  TChunk3DS* header = FindChunk(chunk, Tag3DS::NODE_HDR);
  if (!header) return;
  ReadChunkData(header);
  auto* fields = DataAs<TFieldData3DS>(header);
  TNodeList& entry = NodeList.back();
  entry.Name = fields->Texts[0];
  entry.ID = GetNodeID(chunk);
  entry.Tag = chunk->Tag;
  // The third 'h' of "shhh". It is sign-extended, so 0xFFFF in the file reads as -1, meaning no
  // parent.
  entry.ParentID = int16_t(fields->Integers[2]);
  entry.InstanceName.clear();
  if (chunk->Tag == Tag3DS::OBJECT_NODE_TAG) {
    if (TChunk3DS* instance = FindChunk(chunk, Tag3DS::INSTANCE_NAME)) {
      ReadChunkData(instance);
      entry.InstanceName = DataAs<TFieldData3DS>(instance)->Texts[0];
      ReleaseChunkData(instance);
    }
  }
  // Only the copied values are kept; the records are freed again.
  ReleaseChunkData(header);
}

int16_t TFile3DS::GetNodeID(TChunk3DS* chunk) {
  TChunk3DS* idChunk = FindChunk(chunk, Tag3DS::NODE_ID);
  // -1 marks the node for renumbering.
  if (!idChunk) return -1;
  ReadChunkData(idChunk);
  const int16_t id = int16_t(DataAs<TFieldData3DS>(idChunk)->Integers[0]);
  ReleaseChunkData(idChunk);
  return id;
}

// If any node lacks an ID, every node is numbered afresh: 0, 1, 2 in list order, replacing the IDs
// read. Parent IDs are left as read.
void TFile3DS::RenumberNodes() {
  bool anyMissing = false;
  for (const TNodeList& entry : NodeList) anyMissing |= entry.ID == -1;
  if (!anyMissing) return;
  int16_t id = 0;
  for (TNodeList& entry : NodeList) entry.ID = id++;
}

// Empty before BuildNodeList has run, or after the list is freed.
const TNodeList* TFile3DS::FindNodeByID(int16_t id) const {
  if (nodeByID_.empty()) return nullptr;
  const int32_t index = nodeByID_[uint16_t(id)];
  return index < 0 ? nullptr : &NodeList[size_t(index)];
}

void TFile3DS::AssignParentNames() {
  TChunk3DS* keyFrames = FindChunk(Database.Root, Tag3DS::KFDATA);
  if (!keyFrames) return;
  // All target nodes are visited first, then object, camera, light, light-target and spotlight
  // nodes.
  for (uint16_t tag : NodeTagOrder) {
    for (TChunk3DS* chunk = FindChunk(keyFrames, tag); chunk; chunk = FindNextChunk(chunk->Sibling, tag)) {
      TChunk3DS* header = FindChunk(chunk, Tag3DS::NODE_HDR);
      TChunk3DS* idChunk = FindChunk(chunk, Tag3DS::NODE_ID);
      if (!header || !idChunk) continue;
      ReadChunkData(idChunk);
      auto* idData = DataAs<TFieldData3DS>(idChunk);
      if (!idData) continue;
      const TNodeList* entry = FindNodeByID(int16_t(idData->Integers[0]));
      if (!entry || entry->ParentID == -1) continue;
      const TNodeList* parent = FindNodeByID(entry->ParentID);
      if (!parent || parent->Name.empty()) continue;
      std::string parentName = parent->Name;
      // E.g. parent "Box" with instance "01" gives "Box.01".
      if (!parent->InstanceName.empty()) parentName += "." + parent->InstanceName;
      if (TChunk3DS* existing = FindChunk(header, Tag3DS::PARENT_NAME)) {
        ReadChunkData(existing);
        if (auto* text = DataAs<TFieldData3DS>(existing)) text->Texts[0] = parentName;
      } else {
        TChunk3DS* parentChunk = NewChunk();
        parentChunk->Tag = Tag3DS::PARENT_NAME;
        InitChunkData(parentChunk);
        DataAs<TFieldData3DS>(parentChunk)->Texts[0] = parentName;
        // A new chunk goes below the node header through AddChildOrdered.
        AddChildOrdered(header, parentChunk);
      }
    }
  }
}

void UpdateObjectList(TFile3DS& file, TDatabase3DS& database) {
  // Runs only when marked dirty, so repeated calls are cheap.
  if (!database.ObjectListDirty) return;
  ReleaseChunkList(database.ObjectList);
  database.MeshObjects.clear();
  TChunk3DS* meshData = FindChunk(database.Root, Tag3DS::MDATA);
  int32_t count = 0;
  for (TChunk3DS* object = FindChunk(meshData, Tag3DS::NAMED_OBJECT); object;
       object = FindNextChunk(object->Sibling, Tag3DS::NAMED_OBJECT))
    ++count;
  // Named objects are counted first, so the list can be sized before it is filled.
  InitChunkList(database.ObjectList, count);
  // With no mesh section this returns before clearing the dirty flag, so each later call builds
  // the empty list again.
  if (!meshData) return;
  int32_t i = 0;
  for (TChunk3DS* object = FindChunk(meshData, Tag3DS::NAMED_OBJECT); object;
       object = FindNextChunk(object->Sibling, Tag3DS::NAMED_OBJECT), ++i) {
    file.ReadChunkData(object);
    TFieldData3DS* data = DataAs<TFieldData3DS>(object);
    // An object with no record or no text gets an empty name.
    database.ObjectList->Entries[size_t(i)] = {data && !data->Texts.empty() ? data->Texts[0] : "",
                                              object};
    // Numbered once here, so that fetching every mesh stays linear in the objects.
    if (FindChunk(object, Tag3DS::N_TRI_OBJECT)) database.MeshObjects.push_back(object);
  }
  database.ObjectListDirty = false;
}

int32_t CountMeshes(TFile3DS& file, TDatabase3DS& database) {
  UpdateObjectList(file, database);
  // No object list means no meshes.
  return database.ObjectList ? int32_t(database.MeshObjects.size()) : 0;
}

void GetMeshByIndex(TFile3DS& file, TDatabase3DS& database, int32_t index, TMesh3DS& mesh) {
  // The mesh is reset first, so an out-of-range index returns an empty mesh without an error.
  mesh = TMesh3DS();
  if (!database.Root)
    Raise3DSError("The database passed as an argument has not be created yet.");
  // A library root (MLIBMAGIC_ROOT) parses, but is refused here.
  if (database.Root->Tag != Tag3DS::M3DMAGIC && database.Root->Tag != Tag3DS::CMAGIC)
    Raise3DSError("The database passed as an argument is the wrong kind of\rdatabase for this function.");
  UpdateObjectList(file, database);
  if (database.ObjectList && index >= 0 && size_t(index) < database.MeshObjects.size())
    ReadMeshEntry(file, database.MeshObjects[size_t(index)], mesh);
}

namespace {
// Reads chunk's counted array and hands its block to target; the count as stored.
template <class T>
uint16_t TakeArray(TFile3DS& file, TChunk3DS* chunk, std::vector<T>& target) {
  // The block is moved out, leaving the chunk's record empty; callers free it afterwards.
  file.ReadChunkData(chunk);
  auto* data = DataAs<TArrayData3DS<T>>(chunk);
  target = std::move(data->Block);
  return data->Count;
}

// The reference points into the chunk's record and stays valid until that record is released, so
// callers copy first.
const TFieldData3DS& FieldsOf(TFile3DS& file, TChunk3DS* chunk) {
  file.ReadChunkData(chunk);
  return *DataAs<TFieldData3DS>(chunk);
}

void TakeMaterialGroups(TFile3DS& file, TChunk3DS* first, TMesh3DS& mesh) {
  uint16_t groupCount = 0;
  // Groups are counted along the siblings first, so the vector can be sized before any is read.
  for (TChunk3DS* g = first; g; g = FindNextChunk(g->Sibling, Tag3DS::MSH_MAT_GROUP)) ++groupCount;
  mesh.NumMaterialGroups = groupCount;
  mesh.MaterialGroups.assign(groupCount, TObjMat3DS());
  TChunk3DS* group = first;
  for (TObjMat3DS& target : mesh.MaterialGroups) {
    file.ReadChunkData(group);
    auto* data = DataAs<TMaterialGroupData3DS>(group);
    target.Name = data->MaterialName;
    target.NumFaces = data->Count;
    target.GroupFaces = std::move(data->Faces);
    ReleaseChunkData(group);
    group = FindNextChunk(group->Sibling, Tag3DS::MSH_MAT_GROUP);
  }
}

// The face list and what hangs below it: material groups, smoothing groups, box map.
void TakeFaces(TFile3DS& file, TChunk3DS* faces, TMesh3DS& mesh) {
  // The face count is kept as stored; material, smoothing and box-map chunks are looked for only
  // among the face list's sub-chunks.
  mesh.NumFaces = TakeArray(file, faces, mesh.FaceList);
  if (!faces->Children) return;
  if (TChunk3DS* group = FindChunk(faces, Tag3DS::MSH_MAT_GROUP)) TakeMaterialGroups(file, group, mesh);
  if (TChunk3DS* smooth = FindNextChunk(faces->Children, Tag3DS::SMOOTH_GROUP)) {
    TakeArray(file, smooth, mesh.SmoothGroups);
    ReleaseChunkData(smooth);
  }
  if (TChunk3DS* boxMap = FindNextChunk(faces->Children, Tag3DS::MSH_BOXMAP)) {
    const TFieldData3DS& names = FieldsOf(file, boxMap);
    // The box-map layout has six texts. Fewer would leave the remaining names as InitMesh set
    // them.
    for (size_t i = 0; i < 6 && i < names.Texts.size(); ++i) mesh.BoxMapNames[i] = names.Texts[i];
    mesh.HasBoxMap = true;
    ReleaseChunkData(boxMap);
  }
}

void TakeMapping(const TFieldData3DS& data, TMesh3DS& mesh) {
  // Reals r[0] to r[20] are used: TileU, TileV, the centre (r[2] to r[4]), the scale, a 12-value
  // matrix (r[6] to r[17]), then planar width, planar height and cylinder height.
  const std::vector<float>& r = data.Reals;  // TileU, TileV, centre, scale, 12, 3
  TMapInfo3DS& map = mesh.Mapping;
  map.MapType = uint16_t(data.Integers[0]);
  map.TileU = r[0];
  map.TileV = r[1];
  map.Center = {r[2], r[3], r[4]};
  map.Scale = r[5];
  std::copy_n(r.begin() + 6, 12, map.Matrix);
  map.PlanarWidth = r[18];
  map.PlanarHeight = r[19];
  map.CylinderHeight = r[20];
  mesh.HasMapping = true;
}

// One direct sub-chunk of the triangle mesh into the record; false for a tag it ignores.
// A later sub-chunk of the same tag replaces the earlier one's values; the earlier
// blocks are freed by the assignment.
bool TakeMeshChunk(TFile3DS& file, TChunk3DS* sub, TMesh3DS& mesh) {
  switch (sub->Tag) {
    case Tag3DS::POINT_ARRAY: mesh.NumPoints = TakeArray(file, sub, mesh.Points); return true;
    case Tag3DS::POINT_FLAG_ARRAY: mesh.NumPointFlags = TakeArray(file, sub, mesh.PointFlags); return true;
    case Tag3DS::FACE_ARRAY: TakeFaces(file, sub, mesh); return true;
    case Tag3DS::TEX_VERTS: mesh.NumTexVerts = TakeArray(file, sub, mesh.TexVerts); return true;
    // The mesh chunk's 12 reals are copied into LocalMatrix in file order.
    case Tag3DS::MESH_MATRIX: std::copy_n(FieldsOf(file, sub).Reals.begin(), 12, mesh.LocalMatrix); return true;
    case Tag3DS::MESH_COLOR: mesh.ColorIndex = uint8_t(FieldsOf(file, sub).Integers[0]); return true;
    case Tag3DS::MESH_TEXTURE_INFO: TakeMapping(FieldsOf(file, sub), mesh); return true;
    case Tag3DS::PROC_NAME: mesh.ProcName = FieldsOf(file, sub).Texts[0]; return true;
    case Tag3DS::PROC_DATA: {
      file.ReadChunkData(sub);
      auto* data = DataAs<TRawData3DS>(sub);
      // The length of the raw block, i.e. the chunk's Size - 6.
      mesh.ProcDataSize = data->Length;
      mesh.ProcData = std::move(data->Block);
      return true;
    }
    // Ignored tags are never read, so they hold no record to free.
    default: return false;
  }
}

// The object flags: each is set by a chunk of its tag directly below the named object.
constexpr std::pair<uint16_t, bool TMesh3DS::*> ObjectFlags[] = {
    {Tag3DS::OBJ_HIDDEN, &TMesh3DS::Hidden},          {Tag3DS::OBJ_VIS_LOFTER, &TMesh3DS::LofterVisible},
    {Tag3DS::OBJ_DOESNT_CAST, &TMesh3DS::NoCastShadows}, {Tag3DS::OBJ_MATTE, &TMesh3DS::Matte},
    {Tag3DS::OBJ_FAST, &TMesh3DS::FastDisplay},       {Tag3DS::OBJ_PROCEDURAL, &TMesh3DS::Procedural},
    {Tag3DS::OBJ_FROZEN, &TMesh3DS::Frozen},          {Tag3DS::OBJ_DONT_RCVSHADOW, &TMesh3DS::NoReceiveShadows},
};
}  // namespace

void ReadMeshEntry(TFile3DS& file, TChunk3DS* namedObject, TMesh3DS& mesh) {
  // The triangle mesh is looked for among the named object's sub-chunks.
  TChunk3DS* triMesh = FindNextChunk(namedObject->Children, Tag3DS::N_TRI_OBJECT);
  if (!triMesh)
    Raise3DSError(
        "The Name passed to the functions exists but is not the type of object asked for.\r"
        "For example asking for a mesh object with the GetCameraByName3DS function.");
  // Clears the record before it is filled from the sub-chunks.
  InitMesh(0, 0, 0, mesh);
  file.ReadChunkData(namedObject);
  if (TFieldData3DS* name = DataAs<TFieldData3DS>(namedObject); name && !name->Texts.empty())
    mesh.Name = name->Texts[0];
  for (TChunk3DS* sub = triMesh->Children; sub; sub = sub->Sibling)
    if (TakeMeshChunk(file, sub, mesh)) ReleaseChunkData(sub);
  // Every flag is written, false when its chunk is absent.
  for (const auto& [tag, flag] : ObjectFlags) mesh.*flag = HasDirectChild(namedObject, tag);
}
