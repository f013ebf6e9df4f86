// DYX_TextFile: a whole text file held as a list of UTF-16 lines, read at open and written
// at close, in 8-bit, UTF-8, UTF-16LE or UTF-16BE, chosen by the caller or by the BOM.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_SaveFile.h"
#include "core/DYX_String.h"

enum DYX_TextEncodingType : uint32_t {
  DYX_TEXT_8BIT = 0,          // one byte per unit (the low byte on writing)
  DYX_TEXT_UTF16LE = 1,       // no BOM
  DYX_TEXT_UTF8 = 2,          // the BOM EF BB BF is written first
  DYX_TEXT_UTF16LE_BOM = 3,   // the BOM FF FE is written first
  DYX_TEXT_UTF16BE = 4,       // the BOM FE FF is written first
  DYX_TEXT_DETECT = 5,        // reading only: chosen by the BOM
  // Reading only: chosen by the BOM; without one UTF-8, or 8-bit when the bytes are no
  // UTF-8 ("\xC2\xB5" is one µ, a lone "\xB5" stays the 8-bit µ).
  DYX_TEXT_DETECT_UTF8 = 6,
};

// Flags of DYX_TextFile::ReadLine, applied in the order listed below.
enum DYX_LineOptionType : uint32_t {
  DYX_LINE_SKIP_EMPTY = 1,        // pass over lines that are empty after processing
  DYX_LINE_CUT_COMMENT = 2,       // cut the line at the first "//"
  DYX_LINE_SKIP_LEADING = 4,      // skip leading characters 1..32
  DYX_LINE_TRIM_TRAILING = 8,     // trim trailing characters up to 32
  DYX_LINE_UNESCAPE = 0x20,       // "\0", "\n", "\t" become 0, 10, 9
};

// Open flags.
inline constexpr uint32_t DYX_TEXT_OPEN_READ = 1;
inline constexpr uint32_t DYX_TEXT_OPEN_WRITE = 2;
// With write: a file the program keeps for itself, never written through a symbolic link
// (DYX_SaveLinks::Replace).
inline constexpr uint32_t DYX_TEXT_OPEN_OWN_FILE = 4;

class DYX_TextFile {
 public:
  DYX_TextFile() = default;
  // Drops the lines. A writer that was not closed is abandoned (Discard): only Close
  // writes the file, so a writer given up half-way never replaces it.
  ~DYX_TextFile();
  DYX_TextFile(const DYX_TextFile&) = delete;
  DYX_TextFile& operator=(const DYX_TextFile&) = delete;

  // Closes first. Read (flag 1): reads the file whole and splits it into lines; with
  // DYX_TEXT_DETECT the encoding is taken from the BOM and kept in myEncoding. Write
  // (flag 2): the line list starts empty and the file is written at Close. Failure:
  // RIV_LOC_ERR_FAILED_TO_OPEN_FILE / _FAILED_TO_READ_FILE with the absolute name.
  bool Open(const char16_t* name, DYX_TextEncodingType encoding, uint32_t flags);
  // Opens a UTF-8 name for reading with encoding detection (DYX_TEXT_DETECT or
  // DYX_TEXT_DETECT_UTF8).
  bool OpenReadA(const char* name, DYX_TextEncodingType detection = DYX_TEXT_DETECT);
  // Read mode: drops the lines. Write mode: writes every line followed by CR LF into a
  // temporary file beside the target and renames it over the target (a symbolic link's
  // target; the file's permission bits are kept). A failed write returns false and leaves
  // the target untouched (the file stays open for another try). After an append failed,
  // the writer is discarded instead: RIV_LOC_ERR_FAILED_TO_WRITE_FILE, false.
  bool Close();
  // Abandons a write: removes the temporary file and drops the lines; the target stays as
  // it was. For a save given up half-way.
  void Discard();

  // The next line processed by the DYX_LineOptionType options, cut to size-1 units and
  // terminated; returns the units written. No line left: RIV_LOC_ERR_FILE_EOF, 0.
  int32_t ReadLine(char16_t* buffer, int32_t size, uint32_t options);
  // The next non-empty line, blanks skipped and trimmed, cut at "//", escapes resolved, as
  // 8-bit text in a buffer of 256 bytes (at most 255 characters; units above 255 dropped).
  int32_t ReadLineA(char* buffer);

  // Appends a heap copy of the line. Out of memory: RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool AppendLine(const char16_t* line);
  // Appends the 8-bit line widened byte by byte.
  bool AppendLineA(const char* line);
  // Formats at most 8191 characters; a longer text appends an empty line after reporting
  // RIV_LOC_ERR_BUFFER_TOO_SMALL.
  bool AppendLineFormat(const char16_t* format, ...);

  bool HasMoreLines() const { return myCursor < myLines.Count(); }
  bool IsWriting() const { return myFile >= 0; }

  DYX_GrowingArray<char16_t*, 256> myLines;     // heap copies, without line ends
  int32_t myCursor = 0;                         // index of the next line to read
  int myFile = -1;                              // write mode: the temporary file
  DYX_TextEncodingType myEncoding = DYX_TEXT_8BIT;  // after a detecting open, the detected one

 private:
  bool OpenRead(const char16_t* absoluteName, DYX_TextEncodingType encoding);
  bool OpenWrite(const char16_t* absoluteName, DYX_TextEncodingType encoding, DYX_SaveLinks links);
  bool SplitLines(const char16_t* text);
  bool AppendCopy(const char16_t* begin, const char16_t* end);
  bool WriteLines();
  // Records the failed write of the file with errno as the system's reason; false.
  bool ReportWriteFailure();
  void DropLines();
  // The line at the cursor with the options before copying applied: [*begin, *end).
  bool TakeLine(uint32_t options, const char16_t** begin, const char16_t** end);

  DYX_SaveFile mySave;            // write mode: the save of the target, begun at open
  bool myFailed = false;          // write mode: an append failed, the lines are incomplete
};

// Looks at the first bytes for a BOM: EF BB BF UTF-8, FE FF UTF-16BE, FF FE UTF-16LE
// unless two zero bytes of the data follow (FF FE 00 00 is 8-bit text); anything else is
// 8-bit. The cursor is moved past the BOM found. count is the number of data bytes.
void DYX_DetectBom(const uint8_t** cursor, uint32_t count, DYX_TextEncodingType* encoding);
// A new buffer (DYX_Alloc) with the text in encoding 0..4, without a BOM. A surrogate unit
// becomes three UTF-8 bytes of its own. Encoding above 4: RIV_LOC_ERR_ILLEGAL.
bool DYX_EncodeText(const char16_t* text, DYX_TextEncodingType encoding, uint8_t** out, uint32_t* outCount);
// A new zero-terminated wide text (DYX_Alloc) from count bytes in encoding 0..4. UTF-8
// sequences of more than three bytes, stray or missing continuation bytes:
// RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT. An odd last byte of UTF-16 is dropped.
bool DYX_DecodeText(DYX_TextEncodingType encoding, const uint8_t* bytes, uint32_t count, char16_t** out);
// Writes the whole buffer. An error or short write: RIV_LOC_ERR_FAILED_TO_WRITE_FILE.
bool DYX_WriteAll(const void* buffer, int file, uint32_t count);

// Test hook: makes the file writes of DYX_TextFile::Close fail (as a full disk would).
void DYX_TestFailTextFileWrites(bool fail);
