// GOW_TextStore: the memory behind a text list's rows. Cell arrays come from blocks of
// rows and texts are packed into large chunks, so that filling 100,000 rows costs a few
// hundred allocations and the rows lie together in memory for sorting and painting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GOW_TextCell;

class GOW_TextStore {
 public:
  explicit GOW_TextStore(int cellsPerRow);
  ~GOW_TextStore();
  GOW_TextStore(const GOW_TextStore&) = delete;
  GOW_TextStore& operator=(const GOW_TextStore&) = delete;

  // A row of empty cells; null when memory runs out. It stays where it is until freed.
  GOW_TextCell* NewRow();
  // The row's cells go back to the store; their texts become waste.
  void FreeRow(GOW_TextCell* row);
  // Copies length units and a terminator; the cell's previous text becomes waste. False
  // when memory runs out (the cell keeps its text).
  bool SetText(GOW_TextCell& cell, const char16_t* text, int length);
  // The same for a terminated text, copied and measured in one pass.
  bool SetText(GOW_TextCell& cell, const char16_t* text);
  // Every row handed out is gone. The memory stays for the next rows: a list emptied and
  // filled again (a trace fetched anew) does not pay for fresh pages each time.
  void Clear();
  // Calls f (row) for every row in use, in the order the rows lie in memory: sorting reads
  // its keys this way, so that the reads follow each other instead of jumping.
  template <typename F>
  void ForEachRow(F f) const {
    for (size_t b = 0; b < myBlocksInUse; ++b) {
      int rows = b + 1 == myBlocksInUse ? myBlockRowsUsed : kRowsPerBlock;
      for (int r = 0; r < rows; ++r) {
        GOW_TextCell* row = myBlocks[b] + size_t(r) * size_t(myCellsPerRow);
        if (!IsFreeRow(row)) f(row);
      }
    }
  }
  // When the waste outweighs the live texts, moves every live row's texts into fresh
  // chunks and frees the old ones. rows are all rows not freed.
  void CompactIfWasteful(const std::vector<GOW_TextCell*>& rows);
  // Whether CompactIfWasteful might do anything (the check a filling list makes per cell).
  bool MayCompact() const { return myWasteUnits >= kMinWasteToCompact && myWasteUnits >= myLiveUnits; }

 private:
  static constexpr int kRowsPerBlock = 1024;
  // Compaction waits until the waste is at least this large, so that a small log that keeps
  // dropping its oldest line does not copy its texts again and again.
  static constexpr int64_t kMinWasteToCompact = 256 * 1024;
  // A row handed back is marked by a length of -1 in its first cell.
  static bool IsFreeRow(const GOW_TextCell* row);
  // A cell's text (when it has one) stops counting as live and becomes waste.
  void RetireText(const GOW_TextCell& cell);

  struct Chunk {
    char16_t* myUnits = nullptr;
    int mySize = 0;
  };
  char16_t* Allocate(int units);
  // Takes a chunk of at least units (a spare one of the standard size when it fits).
  bool NewChunk(int units);
  // The chunks in use become spares (the standard ones, at most keep of them) or are freed.
  void ReleaseChunks(size_t keep);

  int myCellsPerRow = 1;
  std::vector<GOW_TextCell*> myBlocks;     //: blocks of rows, each kRowsPerBlock rows
  size_t myBlocksInUse = 0;                //: blocks handed out from; the last is being filled
  int myBlockRowsUsed = 0;                 //: rows taken from the last block in use
  std::vector<GOW_TextCell*> myFreeRows;   //: rows handed back, reused first
  std::vector<Chunk> myChunks;             //: text chunks in use; the last one is being filled
  std::vector<Chunk> mySpareChunks;        //: emptied chunks of the standard size
  int myChunkUsed = 0;                     //: units used in the last chunk
  int64_t myLiveUnits = 0;                 //: units of texts that cells hold
  int64_t myWasteUnits = 0;                //: units of texts no cell holds any more
};
