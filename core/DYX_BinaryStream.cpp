// DYX_BinaryStream: whole-file and memory streams, stream strings, length-prefixed chunks
// and whole-file scrambling.
#include "core/DYX_BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"

namespace {

// The buffer of a write stream grows in multiples of this step, doubling at least.
constexpr uint32_t kGrowthStep = 0x10000;

// Atomic, so one thread can switch it while another is saving. WriteAll reads it once per call,
// before the first byte.
std::atomic<bool> theFailFileWrites{false};

// Writes all bytes, resuming after interruptions; false on an error or a short write.
bool WriteAll(int fd, const uint8_t* data, uint32_t size) {
  if (theFailFileWrites) return false;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= uint32_t(n);
  }
  return true;
}

}  // namespace

void DYX_TestFailStreamFileWrites(bool fail) { theFailFileWrites = fail; }

// XOR makes this its own inverse: the same call scrambles and restores. The mask depends on the
// byte's index from the start of the buffer, so a buffer must be processed whole from index 0,
// never in pieces. The sum is cut to 8 bits, so the mask repeats every 256 bytes: byte 256 gets
// the mask of byte 0.
void DYX_Scramble(uint8_t* buffer, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) buffer[i] ^= uint8_t(DYX_ScrambleKey[i % 4] + i);
}

// Destroying an open write stream saves it, with no way to return a failure. Call Close first to
// learn the result, or Discard to drop the data.
DYX_BinaryStream::~DYX_BinaryStream() { Close(); }

// A stream still open is closed first, which commits its pending data; a caller that needs the
// result of that save calls Close itself. Opening for writing changes nothing at the target yet:
// the bytes collect in memory until Close.
bool DYX_BinaryStream::Open(const char16_t* name, uint32_t mode) {
  Close();
  const char16_t* absolute = DYX_AbsolutePathW(name);
  if (!absolute) return false;
  std::u16string absoluteName(absolute);  // the path buffer is shared: copy at once
  if (!(mode & (DYX_STREAM_READ | DYX_STREAM_WRITE))) {
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName.c_str(), true);
    return false;
  }
  myName = absoluteName;
  // The memory flag is stripped because Close would otherwise hand the buffer to caller slots that
  // a file stream does not have. On failure myMode is still 0 and Close would return at once, so
  // Release is called directly to free what OpenFile had acquired.
  if (!OpenFile(absoluteName.c_str(), mode & ~uint32_t(DYX_STREAM_MEMORY))) {
    Release();
    return false;
  }
  return true;
}

bool DYX_BinaryStream::OpenReadA(const char* name) {
  std::u16string wide = DYX_FromUtf8(name ? name : "");
  // Cut to the longest name that fits a path buffer with its terminator.
  if (wide.size() > DYX_PathCapacity - 1) wide.resize(DYX_PathCapacity - 1);
  return Open(wide.c_str(), DYX_STREAM_READ);
}

// Takes ownership of fd once it is valid, including on failure. The name serves only for messages
// and myName. The contents are taken as they are, without unscrambling.
bool DYX_BinaryStream::OpenReadDescriptor(int fd, const char16_t* name) {
  Close();
  if (fd < 0) {
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, name, true);
    return false;
  }
  myName = name;
  myFile = fd;  // Release closes it whatever happens
  // The descriptor may have been read already, and ReadWholeFile reads from the current offset
  // while expecting the full file size.
  if (lseek(fd, 0, SEEK_SET) < 0) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, name, errno, true);
    Release();
    return false;
  }
  if (!ReadWholeFile(fd, name)) {
    Release();
    return false;
  }
  myPosition = 0;
  myMode = DYX_STREAM_READ;
  return true;
}

// Sets myMode only as its last step, so a stream counts as open only when everything has
// succeeded. After a failure the caller must call Release.
bool DYX_BinaryStream::OpenFile(const char16_t* absoluteName, uint32_t mode) {
  const std::string path = DYX_ToUtf8(absoluteName);
  if (mode & DYX_STREAM_READ) {
    int fd = DYX_OpenRegularFile(path.c_str());
    // Read and write together opens or creates: a missing file is an empty stream.
    bool missingIsEmpty = (mode & DYX_STREAM_WRITE) && fd < 0 && errno == ENOENT;
    if (fd < 0 && !missingIsEmpty) {
      DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, errno, true);
      return false;
    }
    if (fd >= 0) {
      myFile = fd;  // Release closes it whatever happens
      if (!ReadWholeFile(fd, absoluteName)) return false;
      if (mode & DYX_STREAM_SCRAMBLED) DYX_Scramble(myData, mySize);
    }
  }
  if (mode & DYX_STREAM_WRITE) {
    // The old contents are in memory by now, so the read descriptor is no longer needed. Writing
    // goes through mySave's own descriptor.
    if (myFile >= 0) {
      close(myFile);
      myFile = -1;
    }
    if (!mySave.Begin(path, LinksOf(mode)) && !BeginInNewFolders(absoluteName, path, mode)) return false;
  }
  myPosition = 0;
  myMode = mode;
  return true;
}

bool DYX_BinaryStream::BeginInNewFolders(const char16_t* absoluteName, const std::string& path, uint32_t mode) {
  // Saved at once, because the calls below can overwrite errno and the message must give the
  // reason the first attempt failed.
  int reason = errno;
  if ((mode & DYX_STREAM_CREATE_FOLDERS) && reason == ENOENT) {
    if (DYX_CreateDirectories(nullptr, absoluteName, true)) {
      if (mySave.Begin(path, LinksOf(mode))) return true;
      reason = errno;
    } else if (DYX_GetLastSystemError()) {
      reason = DYX_GetLastSystemError();  // why the folder could not be made
    }
  }
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, reason, true);
  return false;
}

// Leaves myFile open and sets mySize only after the last byte has arrived. myData is assigned
// before reading starts, so the caller's Release frees it after a failure. An empty file succeeds
// with myData null.
bool DYX_BinaryStream::ReadWholeFile(int fd, const char16_t* absoluteName) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, errno, true);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName,
                           S_ISDIR(st.st_mode) ? EISDIR : DYX_NotRegularFileError, true);
    return false;
  }
  // Compared in off_t, before the size is narrowed to 32 bits; a narrowed size could wrap and
  // pass.
  if (st.st_size > off_t(DYX_StreamMaxFileSize)) {
    DYX_SetFileError(RIV_LOC_ERR_FILE_TOO_LARGE, absoluteName, true);
    return false;
  }
  uint32_t size = uint32_t(st.st_size);
  if (size == 0) return true;
  myData = static_cast<uint8_t*>(DYX_Alloc(size));
  if (!myData) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  myCapacity = size;
  uint32_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, myData + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // an error, or the file shrank while it was read
      DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_READ_FILE, absoluteName, n < 0 ? errno : 0, true);
      return false;
    }
    done += uint32_t(n);
  }
  mySize = size;
  return true;
}

// Read only borrows the caller's block, which must outlive the stream. Read and write works on a
// copy, and write only starts empty. With the write flag, Close stores the new block and its size
// in the two slots, so both must stay valid until then. The caller's original block is not freed
// here, and its pointer in the slot is overwritten at Close.
bool DYX_BinaryStream::OpenMemory(uint32_t mode, uint32_t* callerSize, uint8_t** callerData) {
  Close();
  if (mode & DYX_STREAM_SCRAMBLED) {
    DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
    return false;
  }
  bool needsSlots = mode & (DYX_STREAM_READ | DYX_STREAM_WRITE);
  if (needsSlots && (!callerSize || !callerData)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (mode & DYX_STREAM_READ) {
    if (!*callerData && *callerSize > 0) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
    uint32_t size = *callerSize;
    if (!(mode & DYX_STREAM_WRITE)) {
      myData = *callerData;
      myBorrowed = true;
    } else if (size > 0) {
      myData = static_cast<uint8_t*>(DYX_Alloc(size));
      if (!myData) {
        DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
        return false;
      }
      std::memcpy(myData, *callerData, size);
    }
    mySize = myCapacity = size;
  }
  myCallerSize = callerSize;
  myCallerData = callerData;
  myPosition = 0;
  myMode = mode | DYX_STREAM_MEMORY;
  return true;
}

// Returns true on a stream that is not open, so a repeated call is harmless. False means the file
// could not be saved; the stream is released and its data gone even then.
bool DYX_BinaryStream::Close() {
  if (!myMode) return true;
  bool ok = true;
  if (myMode & DYX_STREAM_WRITE) {
    if (myMode & DYX_STREAM_MEMORY) {
      *myCallerData = myData;
      *myCallerSize = mySize;
      // Without this, Release would free the block just handed over.
      myData = nullptr;  // the caller owns it now
    } else {
      ok = WriteFileAtClose();
    }
  }
  Release();
  return ok;
}

// Drops the data without saving: a file keeps its old contents, and the slots of a memory stream
// stay untouched.
void DYX_BinaryStream::Discard() { Release(); }

bool DYX_BinaryStream::WriteFileAtClose() {
  if (myMode & DYX_STREAM_SCRAMBLED) DYX_Scramble(myData, mySize);
  // Only a complete copy replaces the file; until then the old one stays untouched.
  errno = 0;
  // errno was cleared above so that a failure that sets none is reported with 0 and not with the
  // reason of some earlier call.
  if (WriteAll(mySave.Descriptor(), myData, mySize) && mySave.Commit()) return true;
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, myName.c_str(), errno, true);
  return false;  // Release removes the temporary file
}

void DYX_BinaryStream::Release() {
  if (myFile >= 0) close(myFile);
  mySave.Abandon();
  if (!myBorrowed) DYX_Free(myData);
  myData = nullptr;
  mySize = myCapacity = myPosition = 0;
  myMode = 0;
  myFile = -1;
  myCallerData = nullptr;
  myCallerSize = nullptr;
  myBorrowed = false;
  myName.clear();
}

// Makes room up to the byte offset end, without changing mySize or myPosition. The block can move,
// so pointers into myData do not survive the call. On failure the old block and its contents
// remain. The argument is 64 bits wide so that position plus length cannot wrap in the callers.
bool DYX_BinaryStream::Reserve(uint64_t end) {
  if (end <= myCapacity) return true;
  // At least one step, and at least double: writing n bytes then copies O(n) bytes in all,
  // where growing by a fixed step copied n^2 / 128 KiB (20 MB: 3 GB of copying).
  uint64_t wanted = end > 2 * uint64_t(myCapacity) ? end : 2 * uint64_t(myCapacity);
  // Rounded up to whole steps: from capacity 65536, an end of 65537 gives 131072, and an end of
  // 200000 gives 262144. Near the 32-bit limit doubling is capped, and an end beyond the limit
  // fails.
  uint64_t capacity = (wanted + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  if (capacity > UINT32_MAX) capacity = UINT32_MAX;
  uint8_t* data = end > UINT32_MAX ? nullptr : static_cast<uint8_t*>(DYX_Alloc(size_t(capacity)));
  if (!data) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (mySize) std::memcpy(data, myData, mySize);
  if (!myBorrowed) DYX_Free(myData);
  myBorrowed = false;  // a borrowed block is copied, never freed or grown in place
  myData = data;
  myCapacity = uint32_t(capacity);
  return true;
}

// Overwrites at the position and extends the size only when it passes the old end; it never
// truncates. The source must not lie in this stream's own buffer, because Reserve may free that
// block before the copy.
bool DYX_BinaryStream::Write(uint32_t n, const void* source) {
  if (n == 0) return true;
  if (!source) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (!Reserve(uint64_t(myPosition) + n)) return false;
  std::memcpy(myData + myPosition, source, n);
  myPosition += n;
  if (myPosition > mySize) mySize = myPosition;
  return true;
}

// On a short read the bytes left are still copied, but the position does not move: with 3 left, a
// request for 4 copies 3 and returns false.
bool DYX_BinaryStream::Read(void* dest, uint32_t n) {
  uint32_t left = Remaining();
  if (n > left) {
    if (left) std::memcpy(dest, myData + myPosition, left);
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
    return false;
  }
  if (n) std::memcpy(dest, myData + myPosition, n);
  myPosition += n;
  return true;
}

// Origins are 0 start, 1 current position, 2 end. The end itself is a valid target, but nothing
// past it, so a later write cannot leave a gap of unset bytes.
bool DYX_BinaryStream::Seek(int origin, int32_t offset) {
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = myPosition; break;
    case 2: base = mySize; break;
    default:
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
  }
  // 64 bits hold any 32-bit base plus a negative or positive offset without wrapping.
  int64_t position = base + offset;
  // Before the start counts as beyond the end: at 5, (1, -10) ends at the size.
  if (position < 0 || position > int64_t(mySize)) {
    myPosition = mySize;
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
    return false;
  }
  myPosition = uint32_t(position);
  return true;
}

// Stored low byte first whatever the host's byte order, so 0x1234 becomes 34 12. The wider writers
// and the readers follow the same order.
bool DYX_BinaryStream::WriteU16(uint16_t v) {
  uint8_t bytes[2];
  DYX_WriteLe16(bytes, v);
  return Write(2, bytes);
}

bool DYX_BinaryStream::WriteU32(uint32_t v) {
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, v);
  return Write(4, bytes);
}

bool DYX_BinaryStream::WriteU64(uint64_t v) {
  uint8_t bytes[8];
  DYX_WriteLe64(bytes, v);
  return Write(8, bytes);
}

// On failure neither *v nor the position changes; the same holds for the wider readers.
bool DYX_BinaryStream::ReadU16(uint16_t* v) {
  uint8_t bytes[2];
  if (!Read(bytes, 2)) return false;
  *v = DYX_ReadLe16(bytes);
  return true;
}

bool DYX_BinaryStream::ReadU32(uint32_t* v) {
  uint8_t bytes[4];
  if (!Read(bytes, 4)) return false;
  *v = DYX_ReadLe32(bytes);
  return true;
}

bool DYX_BinaryStream::ReadU64(uint64_t* v) {
  uint8_t bytes[8];
  if (!Read(bytes, 8)) return false;
  *v = DYX_ReadLe64(bytes);
  return true;
}

namespace {

// The length is stored in 16 bits: a longer text cannot be stored whole, and a length cut
// modulo 65536 would lose the rest silently and leave a stream that reads back wrong.
bool FitsStoredLength(size_t length) {
  if (length <= 0xFFFF) return true;
  DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
  return false;
}

}  // namespace

// Stores a 16-bit byte count and then the text without terminator: "abc" becomes 03 00 61 62 63.
// Null is stored as an empty text.
bool DYX_BinaryStream::WriteAscii(const char* text) {
  size_t stored = text ? std::strlen(text) : 0;
  if (!FitsStoredLength(stored)) return false;
  uint16_t length = uint16_t(stored);
  // Room for prefix and text together, so that running out of memory cannot leave a length without
  // its text.
  if (!Reserve(uint64_t(myPosition) + 2 + length)) return false;
  return WriteU16(length) && Write(length, text);
}

// The count is in 16-bit units, not bytes, so a surrogate pair counts as two.
bool DYX_BinaryStream::WriteWide(const char16_t* text) {
  size_t units = DYX_WLen(text ? text : u"");
  if (!FitsStoredLength(units)) return false;
  uint16_t count = uint16_t(units);
  if (!Reserve(uint64_t(myPosition) + 2 + 2 * uint64_t(count))) return false;
  WriteU16(count);  // room reserved: cannot fail
  for (uint16_t i = 0; i < count; ++i) DYX_WriteLe16(myData + myPosition + 2 * i, uint16_t(text[i]));
  myPosition += 2 * uint32_t(count);
  if (myPosition > mySize) mySize = myPosition;
  return true;
}

// If the text is cut short, the string still receives the part that was there, terminated by the
// zero fill, and false is returned; the position then stays behind the length. The old text
// survives only when the length cannot be read or memory runs out.
bool DYX_BinaryStream::ReadAscii(DYX_AsciiString* text) {
  uint16_t length;
  if (!ReadU16(&length)) return false;
  char* buffer = static_cast<char*>(DYX_Alloc(size_t(length) + 1));
  if (!buffer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memset(buffer, 0, size_t(length) + 1);
  bool ok = Read(buffer, length);
  DYX_Free(text->myText);
  text->myText = buffer;
  return ok;
}

bool DYX_BinaryStream::ReadWide(DYX_String* text) {
  uint16_t count;
  if (!ReadU16(&count)) return false;
  char16_t* buffer = static_cast<char16_t*>(DYX_Alloc((size_t(count) + 1) * sizeof(char16_t)));
  if (!buffer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memset(buffer, 0, (size_t(count) + 1) * sizeof(char16_t));
  uint32_t start = myPosition;
  // Only whole units are taken: a count of 5 with 7 bytes left yields 3 units and a failure, and
  // the odd byte is ignored.
  uint32_t units = Remaining() / 2 < count ? Remaining() / 2 : count;
  for (uint32_t i = 0; i < units; ++i) buffer[i] = char16_t(DYX_ReadLe16(myData + start + 2 * i));
  bool ok = units == count;
  if (ok)
    myPosition += 2 * uint32_t(count);
  else
    DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
  DYX_Free(text->myText);
  text->myText = buffer;
  return ok;
}

bool DYX_BinaryStream::ReadAsciiInto(char* buffer, uint32_t capacity) {
  uint16_t length;
  if (!ReadU16(&length)) return false;
  // The terminator needs a byte too: capacity 64 holds 63 characters.
  if (uint32_t(length) + 1 > capacity) {
    // Back to the length, with the buffer untouched, so the caller can retry with a larger one.
    myPosition -= 2;
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  uint32_t available = Remaining();
  bool ok = Read(buffer, length);
  // On a short read the terminator follows what arrived: length 10 with 4 bytes left puts it at
  // index 4. That index is below length, hence inside the buffer.
  buffer[ok ? length : available] = 0;
  return ok;
}

// A constructor cannot return Begin's failure; it shows later, when End finds the chunk not open.
DYX_StreamChunk::DYX_StreamChunk(DYX_BinaryStream* stream) : myStream(stream) { Begin(); }

bool DYX_StreamChunk::Begin() {
  if (myOpen) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // Kept as an offset, since the buffer can move while the chunk is filled. The zero written next
  // holds the place of the length until End.
  myStart = myStream->Position();
  if (!myStream->WriteU32(0)) return false;
  myOpen = 1;
  return true;
}

// The length runs from behind the prefix to the current position, so call this with the position
// at the end of the chunk's data. With a start of 100, a prefix of 4 and a position of 150 it
// stores 46.
bool DYX_StreamChunk::End() {
  uint32_t end = myStream->Position();
  if (!myOpen || end < myStart + myPrefixWidth) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  DYX_WriteLe32(myStream->myData + myStart, end - myStart - myPrefixWidth);
  // Writing continues at the end of the stream.
  myStream->myPosition = myStream->mySize;
  myOpen = 0;
  return true;
}
