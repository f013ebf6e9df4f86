// DYX_BinaryStream: reads a file (or takes a memory block) whole on open, works on the
// buffer, and writes it whole on close; length-prefixed chunks; whole-file scrambling.
#pragma once

#include <cstdint>
#include <string>

#include "core/DYX_SaveFile.h"

class DYX_String;
class DYX_AsciiString;

// Stream modes (flags).
enum DYX_StreamModeType : uint32_t {
  DYX_STREAM_READ = 1,            // the file (or block) is read whole at open
  DYX_STREAM_WRITE = 2,           // the buffer is written to the file (or handed back) at close
  DYX_STREAM_MEMORY = 4,          // memory block (set by OpenMemory)
  DYX_STREAM_SCRAMBLED = 8,       // unscrambled after reading, scrambled before writing
  DYX_STREAM_CREATE_FOLDERS = 0x10,  // with write: create the missing folders of the path
  DYX_STREAM_OWN_FILE = 0x20,     // with write: a file the program keeps for itself, never
                                  // written through a link (DYX_SaveLinks::Replace)
};

// Obfuscation constant of the scrambled file formats (project files, settings.dat). Not a
// secret; it must never change once files exist, or no file written before can be read.
inline constexpr uint8_t DYX_ScrambleKey[4] = {0x5A, 0xC3, 0x17, 0x8E};

// Scrambles or unscrambles (the same call) a whole file's bytes in place: byte i becomes
// byte XOR ((DYX_ScrambleKey[i mod 4] + i) mod 256), i counted from the start of the file.
void DYX_Scramble(uint8_t* buffer, uint32_t length);

// Files of more than this many bytes are refused by a read open: it bounds the memory a
// damaged or foreign file can claim.
inline constexpr uint32_t DYX_StreamMaxFileSize = 0x6400000;  // 100 MiB

class DYX_BinaryStream {
 public:
  DYX_BinaryStream() = default;
  // Closes the stream (writing a write stream).
  virtual ~DYX_BinaryStream();
  DYX_BinaryStream(const DYX_BinaryStream&) = delete;
  DYX_BinaryStream& operator=(const DYX_BinaryStream&) = delete;

  // Closes first, then opens the file (through DYX_AbsolutePathW) in the mode. A write
  // stream never touches the file before Close: it writes a temporary file beside it and
  // renames it over the file, so a failed save leaves the last good copy in place. Saving
  // through a symbolic link replaces the file the link names (DYX_SaveFile), unless
  // DYX_STREAM_OWN_FILE says the file is the program's own: then the link gives way.
  bool Open(const char16_t* name, uint32_t mode);
  // Opens an 8-bit (UTF-8) name with DYX_STREAM_READ.
  bool OpenReadA(const char* name);
  // Closes first, then reads the file already open at fd (a regular file, from its start)
  // as Open with DYX_STREAM_READ does; the stream takes fd and closes it, also on failure.
  // name is the file's absolute name for the error details.
  bool OpenReadDescriptor(int fd, const char16_t* name);
  // Closes first. Without DYX_STREAM_READ: an empty stream whose buffer (DYX_Alloc'ed, the
  // caller frees it with DYX_Free) and size go to the slots at Close. With READ: the
  // caller's block (*callerSize bytes at *callerData) is the content; with READ alone it is
  // used in place and never freed; with READ|WRITE it is copied and the rewritten copy goes
  // back to the slots at Close. DYX_STREAM_SCRAMBLED: RIV_LOC_ERR_NOT_IMPLEMENTED.
  bool OpenMemory(uint32_t mode, uint32_t* callerSize, uint8_t** callerData);
  // Writes a write stream (file or slots), then releases everything. False when writing
  // the file failed (RIV_LOC_ERR_FAILED_TO_WRITE_FILE); the file is then unchanged.
  bool Close();
  // Closes without writing: a write stream's file stays as it was. For a save that failed
  // half-way.
  void Discard();

  // n bytes to dest. Fewer left: copies what is left, position unchanged,
  // RIV_LOC_ERR_FILE_EOF, false.
  bool Read(void* dest, uint32_t n);
  // n bytes at the position; the buffer grows in multiples of 64 KiB, at least doubling.
  // Out of memory: stream unchanged, RIV_LOC_ERR_OUT_OF_MEMORY, false.
  bool Write(uint32_t n, const void* source);
  // origin 0 start, 1 current, 2 end. Another origin: RIV_LOC_ERR_ILLEGAL. A position
  // outside 0..size becomes the size: RIV_LOC_ERR_FILE_EOF, false.
  bool Seek(int origin, int32_t offset);

  // Stream strings: u16 length, then the bytes / UTF-16LE units; no terminator. A text of
  // more than 65535 bytes / units cannot be stored whole: RIV_LOC_ERR_BUFFER_TOO_SMALL,
  // false, nothing written (never a length cut modulo 65536).
  bool WriteAscii(const char* text);
  bool WriteWide(const char16_t* text);
  bool ReadAscii(DYX_AsciiString* text);
  bool ReadWide(DYX_String* text);
  // Reads a stored 8-bit string into a buffer of capacity bytes with its terminator. A
  // string that does not fit: position back before the length, RIV_LOC_ERR_BUFFER_TOO_SMALL.
  bool ReadAsciiInto(char* buffer, uint32_t capacity);

  // Little-endian values.
  bool WriteU8(uint8_t v) { return Write(1, &v); }
  bool WriteU16(uint16_t v);
  bool WriteU32(uint32_t v);
  bool WriteU64(uint64_t v);
  bool ReadU8(uint8_t* v) { return Read(v, 1); }
  bool ReadU16(uint16_t* v);
  bool ReadU32(uint32_t* v);
  bool ReadU64(uint64_t* v);

  uint32_t Position() const { return myPosition; }
  uint32_t Size() const { return mySize; }
  // Bytes left behind the position.
  uint32_t Remaining() const { return mySize - myPosition; }
  const uint8_t* Data() const { return myData; }
  uint32_t Mode() const { return myMode; }
  bool IsOpen() const { return myMode != 0; }

  uint8_t* myData = nullptr;        // the buffer
  uint32_t mySize = 0;              // bytes of valid data
  uint32_t myCapacity = 0;          // bytes allocated
  uint32_t myPosition = 0;          // offset of the next read or write
  uint32_t myMode = 0;              // DYX_StreamModeType flags as opened, 0 when closed
  int myFile = -1;                  // a read stream's open file
  uint8_t** myCallerData = nullptr; // memory streams: where the buffer goes at Close
  uint32_t* myCallerSize = nullptr; // memory streams: where the size goes at Close

 private:
  bool OpenFile(const char16_t* absoluteName, uint32_t mode);
  bool ReadWholeFile(int fd, const char16_t* absoluteName);
  // After a save that could not begin: with DYX_STREAM_CREATE_FOLDERS and a missing folder,
  // the folders made and the save begun again; otherwise the failure with its reason.
  bool BeginInNewFolders(const char16_t* absoluteName, const std::string& path, uint32_t mode);
  static DYX_SaveLinks LinksOf(uint32_t mode) {
    return (mode & DYX_STREAM_OWN_FILE) ? DYX_SaveLinks::Replace : DYX_SaveLinks::Follow;
  }
  bool Reserve(uint64_t end);
  bool WriteFileAtClose();
  void Release();

  bool myBorrowed = false;          // the buffer is the caller's (memory read in place)
  std::u16string myName;            // absolute file name, for error details
  DYX_SaveFile mySave;              // write streams: the save of the file, begun at open
};

// A length-prefixed chunk being written: a u32 prefix that End fills with the number of
// bytes written behind it.
class DYX_StreamChunk {
 public:
  // A chunk with a 4-byte prefix, begun at once.
  explicit DYX_StreamChunk(DYX_BinaryStream* stream);
  // Remembers the position and writes 4 zero bytes. Already open: RIV_LOC_ERR_INTERNAL.
  bool Begin();
  // Stores the byte count behind the prefix at the prefix and moves the position to the
  // end of the data. Not open: RIV_LOC_ERR_INTERNAL.
  bool End();

  uint8_t myOpen = 0;               // 1 between Begin and End
  uint8_t myPrefixWidth = 4;        // bytes of the length prefix
  uint32_t myStart = 0;             // position of the prefix
  DYX_BinaryStream* myStream = nullptr;
};

// Test hook: makes the file write at Close fail (as a full disk would) until cleared.
void DYX_TestFailStreamFileWrites(bool fail);
