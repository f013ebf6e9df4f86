// GOW_TextStore: row blocks, text chunks and their compaction.
#include "gui/GOW_TextStore.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/DYX_Memory.h"
#include "gui/GOW_TextList.h"

namespace {

constexpr int kChunkUnits = 64 * 1024;
constexpr size_t kSpareChunksAfterCompaction = 4;

}  // namespace

GOW_TextStore::GOW_TextStore(int cellsPerRow) : myCellsPerRow(cellsPerRow < 1 ? 1 : cellsPerRow) {}

GOW_TextStore::~GOW_TextStore() {
  for (GOW_TextCell* block : myBlocks) DYX_Free(block);
  for (const Chunk& chunk : myChunks) DYX_Free(chunk.myUnits);
  for (const Chunk& chunk : mySpareChunks) DYX_Free(chunk.myUnits);
}

void GOW_TextStore::Clear() {
  myFreeRows.clear();
  myBlocksInUse = 0;
  myBlockRowsUsed = 0;
  ReleaseChunks(SIZE_MAX);
  myLiveUnits = 0;
  myWasteUnits = 0;
}

void GOW_TextStore::ReleaseChunks(size_t keep) {
  for (const Chunk& chunk : myChunks) {
    bool spare = chunk.mySize == kChunkUnits && mySpareChunks.size() < keep;
    if (spare) {
      try {
        mySpareChunks.push_back(chunk);
        continue;
      } catch (const std::bad_alloc&) {
      }
    }
    DYX_Free(chunk.myUnits);
  }
  myChunks.clear();
  myChunkUsed = 0;
}

GOW_TextCell* GOW_TextStore::NewRow() {
  GOW_TextCell* row = nullptr;
  try {
    if (!myFreeRows.empty()) {
      row = myFreeRows.back();
      myFreeRows.pop_back();
    } else {
      if (myBlocksInUse == 0 || myBlockRowsUsed == kRowsPerBlock) {
        if (myBlocksInUse == myBlocks.size()) {
          void* block = DYX_Alloc(sizeof(GOW_TextCell) * size_t(myCellsPerRow) * kRowsPerBlock);
          if (!block) return nullptr;
          myBlocks.push_back(static_cast<GOW_TextCell*>(block));
        }
        ++myBlocksInUse;
        myBlockRowsUsed = 0;
      }
      row = myBlocks[myBlocksInUse - 1] + size_t(myBlockRowsUsed) * size_t(myCellsPerRow);
      ++myBlockRowsUsed;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (int i = 0; i < myCellsPerRow; ++i) new (row + i) GOW_TextCell();
  return row;
}

bool GOW_TextStore::IsFreeRow(const GOW_TextCell* row) { return row->myLength < 0; }

void GOW_TextStore::RetireText(const GOW_TextCell& cell) {
  if (!cell.myText) return;
  myLiveUnits -= cell.myLength + 1;
  myWasteUnits += cell.myLength + 1;
}

void GOW_TextStore::FreeRow(GOW_TextCell* row) {
  if (!row) return;
  for (int i = 0; i < myCellsPerRow; ++i) {
    if (!row[i].myText) continue;
    RetireText(row[i]);
    row[i].myText = nullptr;
    row[i].myLength = 0;
  }
  row[0].myLength = -1;
  try {
    myFreeRows.push_back(row);
  } catch (const std::bad_alloc&) {
    // The row is lost to reuse until the store is cleared; nothing else goes wrong.
  }
}

bool GOW_TextStore::NewChunk(int units) {
  Chunk chunk;
  if (units <= kChunkUnits && !mySpareChunks.empty()) {
    chunk = mySpareChunks.back();
    mySpareChunks.pop_back();
  } else {
    // A text larger than a chunk gets a chunk of its own size.
    chunk.mySize = units > kChunkUnits ? units : kChunkUnits;
    chunk.myUnits = static_cast<char16_t*>(DYX_Alloc(sizeof(char16_t) * size_t(chunk.mySize)));
    if (!chunk.myUnits) return false;
  }
  try {
    myChunks.push_back(chunk);
  } catch (const std::bad_alloc&) {
    DYX_Free(chunk.myUnits);
    return false;
  }
  myChunkUsed = 0;
  return true;
}

char16_t* GOW_TextStore::Allocate(int units) {
  if (myChunks.empty() || myChunks.back().mySize - myChunkUsed < units) {
    // The rest of the previous chunk is never filled.
    if (!myChunks.empty()) myWasteUnits += myChunks.back().mySize - myChunkUsed;
    if (!NewChunk(units)) return nullptr;
  }
  char16_t* text = myChunks.back().myUnits + myChunkUsed;
  myChunkUsed += units;
  return text;
}

bool GOW_TextStore::SetText(GOW_TextCell& cell, const char16_t* text) {
  if (!text || !text[0]) return SetText(cell, text, 0);
  // Copied into the rest of the chunk being filled as far as it holds the text; a text that
  // does not fit there is measured and placed as any other.
  if (!myChunks.empty()) {
    Chunk& chunk = myChunks.back();
    char16_t* at = chunk.myUnits + myChunkUsed;
    const int room = chunk.mySize - myChunkUsed;
    int n = 0;
    while (n < room && text[n]) {
      at[n] = text[n];
      ++n;
    }
    if (n < room) {
      at[n] = 0;
      myChunkUsed += n + 1;
      myLiveUnits += n + 1;
      RetireText(cell);
      cell.myText = at;
      cell.myLength = n;
      return true;
    }
  }
  size_t length = 0;
  while (text[length]) ++length;
  if (length >= size_t(INT32_MAX)) return false;
  return SetText(cell, text, int(length));
}

bool GOW_TextStore::SetText(GOW_TextCell& cell, const char16_t* text, int length) {
  char16_t* copy = nullptr;
  if (length > 0) {
    copy = Allocate(length + 1);
    if (!copy) return false;
    std::memcpy(copy, text, sizeof(char16_t) * size_t(length));
    copy[length] = 0;
    myLiveUnits += length + 1;
  }
  RetireText(cell);
  cell.myText = copy;
  cell.myLength = length;
  return true;
}

void GOW_TextStore::CompactIfWasteful(const std::vector<GOW_TextCell*>& rows) {
  if (!MayCompact()) return;
  // One chunk takes every live text; without the memory for it nothing changes.
  int64_t live = 0;
  for (GOW_TextCell* row : rows) {
    for (int i = 0; i < myCellsPerRow; ++i) {
      if (row[i].myText) live += row[i].myLength + 1;
    }
  }
  if (live > INT32_MAX) return;
  Chunk packed;
  packed.mySize = int(live);
  packed.myUnits = live > 0 ? static_cast<char16_t*>(DYX_Alloc(sizeof(char16_t) * size_t(live))) : nullptr;
  if (live > 0 && !packed.myUnits) return;
  char16_t* next = packed.myUnits;
  for (GOW_TextCell* row : rows) {
    for (int i = 0; i < myCellsPerRow; ++i) {
      GOW_TextCell& cell = row[i];
      if (!cell.myText) continue;
      std::memcpy(next, cell.myText, sizeof(char16_t) * size_t(cell.myLength + 1));
      cell.myText = next;
      next += cell.myLength + 1;
    }
  }
  // A few emptied chunks stay for the texts to come; the rest of the waste is given back.
  ReleaseChunks(kSpareChunksAfterCompaction);
  myWasteUnits = 0;
  myLiveUnits = live;
  if (!packed.myUnits) return;
  // clear() kept the vector's capacity, so this cannot fail.
  myChunks.push_back(packed);
  myChunkUsed = packed.mySize;
}
