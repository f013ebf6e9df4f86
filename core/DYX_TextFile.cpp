// DYX_TextFile: reading a text file whole into lines, writing lines back through a
// temporary file, and the encoders and decoders of the five text encodings.
#include "core/DYX_TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

namespace {

std::atomic<bool> gFailWrites{false};

// Line lists and cursors are signed 32-bit and byte counts unsigned 32-bit: a bigger file
// could not be held, so it is refused before anything is allocated.
constexpr uint64_t kMaxTextFileSize = 0x7FFFFFF0u;

// Longest line AppendLineFormat produces, plus the terminator.
constexpr int kFormatLineCapacity = 8192;

const uint8_t kBomUtf8[] = {0xEF, 0xBB, 0xBF};
const uint8_t kBomUtf16Le[] = {0xFF, 0xFE};
const uint8_t kBomUtf16Be[] = {0xFE, 0xFF};

char16_t* CopyLine(const char16_t* begin, const char16_t* end) {
  size_t n = size_t(end - begin);
  auto* line = static_cast<char16_t*>(DYX_Alloc((n + 1) * sizeof(char16_t)));
  if (!line) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) line[i] = begin[i];
  line[n] = 0;
  return line;
}

bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

const char16_t* FindComment(const char16_t* begin, const char16_t* end) {
  for (const char16_t* p = begin; p + 1 < end; ++p)
    if (p[0] == u'/' && p[1] == u'/') return p;
  return end;
}

// Reads the whole file behind fd into a buffer with two zero bytes behind the data, so the
// BOM detection never looks past the data.
bool ReadWhole(int fd, const char16_t* name, uint8_t** data, uint32_t* count) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, name, S_ISDIR(st.st_mode) ? EISDIR : errno, true);
    return false;
  }
  if (uint64_t(st.st_size) > kMaxTextFileSize) {
    DYX_SetFileError(RIV_LOC_ERR_FILE_TOO_LARGE, name, true);
    return false;
  }
  uint32_t size = uint32_t(st.st_size);
  auto* buffer = static_cast<uint8_t*>(DYX_Alloc(size_t(size) + 2));
  if (!buffer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  uint32_t got = 0;
  int reason = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = errno;
    if (n <= 0) break;
    got += uint32_t(n);
  }
  if (got < size) {
    DYX_Free(buffer);
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_READ_FILE, name, reason, true);
    return false;
  }
  buffer[size] = 0;
  buffer[size + 1] = 0;
  *data = buffer;
  *count = size;
  return true;
}

}  // namespace

void DYX_TestFailTextFileWrites(bool fail) { gFailWrites = fail; }

// A writer that was not closed is abandoned: its lines may be a half-written export, and
// only Close commits them.
DYX_TextFile::~DYX_TextFile() { Discard(); }

bool DYX_TextFile::Open(const char16_t* name, DYX_TextEncodingType encoding, uint32_t flags) {
  if (!Close()) Discard();
  const char16_t* absolute = DYX_AbsolutePathW(name ? name : u"");
  if (!absolute) return false;  // reported the path failure
  char16_t absoluteName[DYX_PathCapacity];
  DYX_WCopy(absoluteName, DYX_PathCapacity, absolute);

  bool ok = false;
  if (flags & DYX_TEXT_OPEN_READ)
    ok = OpenRead(absoluteName, encoding);
  else if (flags & DYX_TEXT_OPEN_WRITE)
    ok = OpenWrite(absoluteName, encoding,
                   (flags & DYX_TEXT_OPEN_OWN_FILE) ? DYX_SaveLinks::Replace : DYX_SaveLinks::Follow);
  else
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, true);
  if (!ok) Discard();
  return ok;
}

bool DYX_TextFile::OpenReadA(const char* name, DYX_TextEncodingType detection) {
  // 8-bit names are UTF-8 on Linux; widening them byte by byte would garble any non-ASCII name.
  std::u16string wide = DYX_FromUtf8(name ? name : "");
  if (wide.size() > size_t(DYX_PathCapacity - 1)) wide.resize(DYX_PathCapacity - 1);
  return Open(wide.c_str(), detection, DYX_TEXT_OPEN_READ);
}

bool DYX_TextFile::OpenRead(const char16_t* absoluteName, DYX_TextEncodingType encoding) {
  std::string path = DYX_ToUtf8(absoluteName);
  int fd = DYX_OpenRegularFile(path.c_str());
  if (fd < 0) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, errno, true);
    return false;
  }
  uint8_t* data = nullptr;
  uint32_t count = 0;
  bool ok = ReadWhole(fd, absoluteName, &data, &count);
  close(fd);
  if (!ok) return false;

  const uint8_t* cursor = data;
  bool utf8WithoutBom = encoding == DYX_TEXT_DETECT_UTF8;
  if (encoding == DYX_TEXT_DETECT || utf8WithoutBom) DYX_DetectBom(&cursor, count, &encoding);
  uint32_t rest = count - uint32_t(cursor - data);
  char16_t* text = nullptr;
  if (utf8WithoutBom && encoding == DYX_TEXT_8BIT) {
    // Bytes that are no UTF-8 are still read, as the 8-bit text they were before.
    DYX_QuietScope quiet;
    if (DYX_DecodeText(DYX_TEXT_UTF8, cursor, rest, &text)) encoding = DYX_TEXT_UTF8;
  }
  myEncoding = encoding;
  ok = text || DYX_DecodeText(encoding, cursor, rest, &text);
  DYX_Free(data);
  if (!ok) return false;
  ok = SplitLines(text);
  DYX_Free(text);
  return ok;
}

bool DYX_TextFile::OpenWrite(const char16_t* absoluteName, DYX_TextEncodingType encoding, DYX_SaveLinks links) {
  // Detection has nothing to detect when writing, so it is refused here rather than at Close.
  if (uint32_t(encoding) > DYX_TEXT_UTF16BE) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // The file is replaced at Close, so a target that could not be written is refused now;
  // a symbolic link leads to the file that is replaced (the program's own: gives way).
  if (!mySave.Begin(DYX_ToUtf8(absoluteName), links)) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, absoluteName, errno, true);
    return false;
  }
  myFile = mySave.Descriptor();
  myEncoding = encoding;
  myFailed = false;
  return true;
}

bool DYX_TextFile::SplitLines(const char16_t* text) {
  const char16_t* start = text;
  const char16_t* p = text;
  for (; *p; ++p) {
    if (*p != u'\r' && *p != u'\n') continue;
    if (!AppendCopy(start, p)) return false;
    if (p[0] == u'\r' && p[1] == u'\n') ++p;
    start = p + 1;
  }
  // A last line without a line end is a line too; a line end at the very end adds none.
  return p == start || AppendCopy(start, p);
}

bool DYX_TextFile::AppendCopy(const char16_t* begin, const char16_t* end) {
  char16_t* copy = CopyLine(begin, end);
  if (!copy) return false;
  if (!myLines.Append(copy)) {
    DYX_Free(copy);
    return false;  // reported by the array
  }
  return true;
}

bool DYX_TextFile::Close() {
  if (mySave.IsOpen()) {
    // An append that failed left the lines incomplete: they never replace the file.
    if (myFailed) {
      Discard();
      DYX_ReportError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
      return false;
    }
    if (!WriteLines()) return false;  // the temporary file stays open for another try
    myFile = -1;
  }
  DropLines();
  return true;
}

bool DYX_TextFile::ReportWriteFailure() {
  int reason = errno;
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, DYX_FromUtf8(mySave.Target().c_str()).c_str(), reason,
                         true);
  return false;
}

bool DYX_TextFile::WriteLines() {
  errno = 0;
  if (lseek(myFile, 0, SEEK_SET) != 0) return ReportWriteFailure();
  if (uint32_t(myEncoding) > DYX_TEXT_DETECT) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  bool ok = true;
  if (myEncoding == DYX_TEXT_UTF8) ok = DYX_WriteAll(kBomUtf8, myFile, sizeof kBomUtf8);
  if (myEncoding == DYX_TEXT_UTF16LE_BOM) ok = DYX_WriteAll(kBomUtf16Le, myFile, sizeof kBomUtf16Le);
  if (myEncoding == DYX_TEXT_UTF16BE) ok = DYX_WriteAll(kBomUtf16Be, myFile, sizeof kBomUtf16Be);
  if (!ok) return ReportWriteFailure();

  std::u16string line;
  for (int32_t i = 0; i < myLines.Count(); ++i) {
    line.assign(myLines[i]);
    line += u"\r\n";
    uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (!DYX_EncodeText(line.c_str(), myEncoding, &bytes, &count)) return false;
    ok = DYX_WriteAll(bytes, myFile, count);
    DYX_Free(bytes);
    if (!ok) return ReportWriteFailure();
  }
  off_t end = lseek(myFile, 0, SEEK_CUR);
  if (end < 0 || ftruncate(myFile, end) != 0 || !mySave.Commit()) {
    int reason = errno;
    myFile = mySave.Descriptor();
    errno = reason;
    return ReportWriteFailure();
  }
  return true;
}

void DYX_TextFile::Discard() {
  mySave.Abandon();
  myFile = -1;
  myFailed = false;
  DropLines();
}

void DYX_TextFile::DropLines() {
  for (char16_t* line : myLines) DYX_Free(line);
  myLines.Clear();
  myCursor = 0;
}

bool DYX_TextFile::TakeLine(uint32_t options, const char16_t** begin, const char16_t** end) {
  while (myCursor < myLines.Count()) {
    const char16_t* b = myLines[myCursor++];
    const char16_t* e = b + DYX_WLen(b);
    if (options & DYX_LINE_SKIP_LEADING)
      while (b < e && IsBlank(*b)) ++b;
    if (options & DYX_LINE_CUT_COMMENT) e = FindComment(b, e);
    if (options & DYX_LINE_TRIM_TRAILING)
      while (e > b && e[-1] <= 32) --e;
    // The last line is returned even when it is empty.
    if ((options & DYX_LINE_SKIP_EMPTY) && b == e && myCursor < myLines.Count()) continue;
    *begin = b;
    *end = e;
    return true;
  }
  DYX_ReportError(RIV_LOC_ERR_FILE_EOF);
  return false;
}

int32_t DYX_TextFile::ReadLine(char16_t* buffer, int32_t size, uint32_t options) {
  if (size > 0) buffer[0] = 0;
  const char16_t* p;
  const char16_t* e;
  if (!TakeLine(options, &p, &e)) return 0;
  if (size <= 0) return 0;
  int32_t n = 0;
  while (p < e && n < size - 1) {
    char16_t c = *p++;
    if (!(options & DYX_LINE_UNESCAPE) || c != u'\\' || p == e) {
      buffer[n++] = c;
      continue;
    }
    char16_t next = *p++;
    if (next == u'0')
      buffer[n++] = 0;
    else if (next == u'n')
      buffer[n++] = 10;
    else if (next == u't')
      buffer[n++] = 9;
    else {
      // An unknown escape keeps both characters: "\x" stays "\x".
      buffer[n++] = c;
      if (n < size - 1) buffer[n++] = next;
    }
  }
  buffer[n] = 0;
  return n;
}

int32_t DYX_TextFile::ReadLineA(char* buffer) {
  constexpr int32_t kMax = 255;  // the caller's buffer holds 256 bytes
  buffer[0] = 0;
  const char16_t* p;
  const char16_t* e;
  if (!TakeLine(DYX_LINE_SKIP_EMPTY | DYX_LINE_CUT_COMMENT | DYX_LINE_SKIP_LEADING | DYX_LINE_TRIM_TRAILING, &p, &e))
    return 0;
  int32_t n = 0;
  while (p < e && n < kMax) {
    char16_t c = *p++;
    if (c == u'\\' && p < e) {
      char16_t next = *p++;
      if (next == u'0' || next == u'\\' || next == u'n' || next == u't') {
        buffer[n++] = next == u'0' ? 0 : next == u'n' ? 10 : next == u't' ? 9 : '\\';
        continue;
      }
      buffer[n++] = '\\';
      if (next <= 255 && n < kMax) buffer[n++] = char(next);
      continue;
    }
    if (c > 255) continue;  // no 8-bit form
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  return n;
}

bool DYX_TextFile::AppendLine(const char16_t* line) {
  if (!line) line = u"";
  if (AppendCopy(line, line + DYX_WLen(line))) return true;
  if (mySave.IsOpen()) myFailed = true;
  return false;
}

bool DYX_TextFile::AppendLineA(const char* line) {
  std::u16string wide;
  for (const char* p = line ? line : ""; *p; ++p) wide += char16_t(static_cast<unsigned char>(*p));
  return AppendLine(wide.c_str());
}

bool DYX_TextFile::AppendLineFormat(const char16_t* format, ...) {
  char16_t text[kFormatLineCapacity];
  va_list args;
  va_start(args, format);
  // Too long: the formatter reports RIV_LOC_ERR_BUFFER_TOO_SMALL and leaves the text empty.
  if (!DYX_FormatWideV(text, kFormatLineCapacity, format, args)) text[0] = 0;
  va_end(args);
  return AppendLine(text);
}

void DYX_DetectBom(const uint8_t** cursor, uint32_t count, DYX_TextEncodingType* encoding) {
  const uint8_t* p = *cursor;
  if (count >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    *encoding = DYX_TEXT_UTF8;
    *cursor = p + 3;
    return;
  }
  if (count >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    *encoding = DYX_TEXT_UTF16BE;
    *cursor = p + 2;
    return;
  }
  // FF FE 00 00 is taken for 8-bit text. Only zeros of the data count: a file holding just
  // the BOM FF FE is an empty UTF-16 text, not the two characters of an 8-bit one.
  if (count >= 2 && p[0] == 0xFF && p[1] == 0xFE && !(count >= 4 && p[2] == 0 && p[3] == 0)) {
    *encoding = DYX_TEXT_UTF16LE_BOM;
    *cursor = p + 2;
    return;
  }
  *encoding = DYX_TEXT_8BIT;
}

bool DYX_EncodeText(const char16_t* text, DYX_TextEncodingType encoding, uint8_t** out, uint32_t* outCount) {
  if (uint32_t(encoding) > DYX_TEXT_UTF16BE) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  size_t n = DYX_WLen(text);
  size_t perUnit = encoding == DYX_TEXT_8BIT ? 1 : encoding == DYX_TEXT_UTF8 ? 3 : 2;
  auto* bytes = static_cast<uint8_t*>(DYX_Alloc(n * perUnit + 1));
  if (!bytes) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  uint8_t* q = bytes;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    switch (encoding) {
      case DYX_TEXT_8BIT:
        *q++ = uint8_t(c);
        break;
      case DYX_TEXT_UTF8:
        if (c < 0x80) {
          *q++ = uint8_t(c);
        } else if (c < 0x800) {
          *q++ = uint8_t(0xC0 | (c >> 6));
          *q++ = uint8_t(0x80 | (c & 0x3F));
        } else {
          *q++ = uint8_t(0xE0 | (c >> 12));
          *q++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
          *q++ = uint8_t(0x80 | (c & 0x3F));
        }
        break;
      case DYX_TEXT_UTF16BE:
        *q++ = uint8_t(c >> 8);
        *q++ = uint8_t(c);
        break;
      default:  // both UTF-16LE forms
        DYX_WriteLe16(q, c);
        q += 2;
        break;
    }
  }
  *out = bytes;
  *outCount = uint32_t(q - bytes);
  return true;
}

namespace {

// UTF-8 of at most three bytes per unit; false on anything else.
bool DecodeUtf8(const uint8_t* p, uint32_t count, char16_t* out) {
  const uint8_t* end = p + count;
  while (p < end) {
    uint8_t b = *p++;
    if (b < 0x80) {
      *out++ = b;
      continue;
    }
    int follow = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
    if (follow < 0 || end - p < follow) return false;
    uint32_t unit = follow == 1 ? (b & 0x1Fu) : (b & 0x0Fu);
    for (int i = 0; i < follow; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      unit = (unit << 6) | (p[i] & 0x3Fu);
    }
    p += follow;
    *out++ = char16_t(unit);
  }
  *out = 0;
  return true;
}

}  // namespace

bool DYX_DecodeText(DYX_TextEncodingType encoding, const uint8_t* bytes, uint32_t count, char16_t** out) {
  if (uint32_t(encoding) > DYX_TEXT_UTF16BE) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  auto* text = static_cast<char16_t*>(DYX_Alloc((size_t(count) + 1) * sizeof(char16_t)));
  if (!text) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  uint32_t n = 0;
  switch (encoding) {
    case DYX_TEXT_8BIT:
      for (; n < count; ++n) text[n] = bytes[n];
      text[n] = 0;
      break;
    case DYX_TEXT_UTF8:
      if (!DecodeUtf8(bytes, count, text)) {
        DYX_Free(text);
        DYX_ReportError(RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT);
        return false;
      }
      break;
    case DYX_TEXT_UTF16BE:
      for (; n < count / 2; ++n) text[n] = char16_t((bytes[2 * n] << 8) | bytes[2 * n + 1]);
      text[n] = 0;
      break;
    default:
      for (; n < count / 2; ++n) text[n] = DYX_ReadLe16(bytes + 2 * n);
      text[n] = 0;
      break;
  }
  *out = text;
  return true;
}

bool DYX_WriteAll(const void* buffer, int file, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count && !gFailWrites) {
    ssize_t n = write(file, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += uint32_t(n);
  }
  if (done < count || gFailWrites) {
    int reason = errno;  // the report may log, and logging may change errno
    DYX_ReportError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
    errno = reason;
    return false;
  }
  return true;
}
