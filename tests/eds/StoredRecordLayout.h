// StoredRecordLayout: stored description records taken apart and put together again by
// the tests: the offsets of their fields, a record sealed again after a change, and records
// whose dictionary block or text was swapped or padded.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Lzma.h"
#include "core/DYX_Text.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsFile.h"
#include "eds/EdsStoredCopy.h"

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return DYX_ReadLe32(b.data() + at); }
inline void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) { DYX_WriteLe32(b.data() + at, v); }

// Field offsets of a record of the current version, found by walking it.
struct Layout {
  size_t myAdler = 0, myTextSize = 0, myPackedText = 0, myModuleName = 0, myRxCount = 0, myDummyCount = 0;
  size_t myObjectCount = 0, mySuppliedCount = 0, mySuppliedTable = 0, myNamesCount = 0, myNamesTable = 0;
  size_t myBlockSize = 0, myPackedBlockSize = 0, myPackedBlock = 0;
};

inline Layout Walk(const std::vector<uint8_t>& b) {
  Layout l;
  size_t at = 4;
  auto wide = [&] { at += 2 + 2 * size_t(DYX_ReadLe16(b.data() + at)); };
  auto list = [&] { at += 4 + 2 * size_t(Le32(b, at)); };
  wide();
  l.myAdler = at;
  l.myTextSize = at + 4;
  l.myPackedText = at + 8;
  at += 12 + Le32(b, at + 8);
  wide();
  wide();
  at += 16;
  l.myModuleName = at;
  at += 128 + 4;
  wide();
  at += 4;
  l.myRxCount = at;
  list();
  list();
  at += 8 + 3;
  l.myDummyCount = at;
  list();
  l.myObjectCount = at;
  l.mySuppliedCount = at + 4;
  l.mySuppliedTable = at + 8;
  l.myNamesCount = at + 12;
  l.myNamesTable = at + 16;
  l.myBlockSize = at + 20;
  l.myPackedBlockSize = at + 24;
  l.myPackedBlock = at + 28;
  return l;
}

// A record whose bytes a test changed, sealed again with the checksum of the current
// version, so that the change meets the reader's own checks of that field.
inline std::vector<uint8_t> Sealed(std::vector<uint8_t> record) {
  if (record.size() < 8 || record[3] != EDS_STORED_FORMAT_VERSION) return record;
  SetLe32(record, record.size() - 4, uint32_t(adler32(1, record.data(), uInt(record.size() - 4))));
  return record;
}

// Replaces the dictionary block of a record with another block.
inline std::vector<uint8_t> WithBlock(const std::vector<uint8_t>& record, const std::vector<uint8_t>& block) {
  Layout l = Walk(record);
  std::vector<uint8_t> packed(DYX_LzmaBound(uint32_t(block.size())));
  uint32_t packedSize = uint32_t(packed.size());
  DYX_LzmaCompress(block.data(), uint32_t(block.size()), packed.data(), &packedSize);
  std::vector<uint8_t> out(record.begin(), record.begin() + long(l.myPackedBlock));
  SetLe32(out, l.myBlockSize, uint32_t(block.size()));
  SetLe32(out, l.myPackedBlockSize, packedSize);
  out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
  out.resize(out.size() + 4);  // the checksum
  return Sealed(out);
}


// The record with its dictionary block followed by padding zero bytes (packed anew).
inline std::vector<uint8_t> WithPaddedBlock(const std::vector<uint8_t>& record, const EdsFile* eds, size_t padding) {
  std::vector<uint8_t> block(eds->myDictionary, eds->myDictionary + eds->myDictionarySize);
  block.resize(block.size() + padding, 0);
  return WithBlock(record, block);
}

// The record with its EDS text followed by padding line ends: the text size, its Adler-32
// and the packed text are those of the padded text, so that only its size gives it away.
inline std::vector<uint8_t> WithPaddedText(const std::vector<uint8_t>& record, const EdsFile* eds, size_t padding) {
  const EdsCompressedText& original = eds->myCompressedText;
  std::vector<uint8_t> text(original.myTextSize);
  uint32_t produced = original.myTextSize;
  DYX_LzmaDecompress(original.myPackedSize, original.myBuffer, &produced, text.data());
  text.resize(text.size() + padding, '\n');
  std::vector<uint8_t> packed(DYX_LzmaBound(uint32_t(text.size())));
  uint32_t packedSize = uint32_t(packed.size());
  DYX_LzmaCompress(text.data(), uint32_t(text.size()), packed.data(), &packedSize);
  Layout l = Walk(record);
  std::vector<uint8_t> out(record.begin(), record.begin() + long(l.myAdler));
  std::vector<uint8_t> words(12);
  DYX_WriteLe32(words.data(), uint32_t(adler32(1, text.data(), uInt(text.size()))));
  DYX_WriteLe32(words.data() + 4, uint32_t(text.size()));
  DYX_WriteLe32(words.data() + 8, packedSize);
  out.insert(out.end(), words.begin(), words.end());
  out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
  out.insert(out.end(), record.begin() + long(l.myPackedText + 4 + Le32(record, l.myPackedText)), record.end());
  return Sealed(out);
}

// A record of an older format version (11) holding the text: only its first fields (magic,
// version, base name, the text's Adler-32, size and packed bytes), which every version shares.
inline std::vector<uint8_t> OlderRecord(const std::u16string& baseName, const std::string& text) {
  std::vector<uint8_t> packed(DYX_LzmaBound(uint32_t(text.size())));
  uint32_t packedSize = uint32_t(packed.size());
  DYX_LzmaCompress(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), packed.data(), &packedSize);
  std::vector<uint8_t> out = {'Q', 'E', 'D', 11, uint8_t(baseName.size()), uint8_t(baseName.size() >> 8)};
  for (char16_t unit : baseName) {
    out.push_back(uint8_t(unit));
    out.push_back(uint8_t(unit >> 8));
  }
  std::vector<uint8_t> words(12);
  DYX_WriteLe32(words.data(), uint32_t(adler32(1, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));
  DYX_WriteLe32(words.data() + 4, uint32_t(text.size()));
  DYX_WriteLe32(words.data() + 8, packedSize);
  out.insert(out.end(), words.begin(), words.end());
  out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
  return out;
}
