// ObjectAccessValue: the typing test of value texts and the DOMAIN files.
#include "views/ObjectAccessValue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_SaveFile.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/ValueText.h"
#include "gui/GOW_Edit.h"

namespace {

enum : uint32_t {
  kReal32 = 8,
  kVisibleString = 9,
  kOctetString = 10,
  kUnicodeString = 11,
  kDomain = 15,
  kReal64 = 17,
};

bool IsReal(uint32_t t) { return t == kReal32 || t == kReal64; }
// The types whose text is a number: BOOLEAN, the integers and the reals.
bool IsNumeric(uint32_t t) { return (t >= 1 && t <= 8) || (t >= 16 && t <= 22) || (t >= 24 && t <= 27); }
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

bool Parses(uint32_t dataType, const char16_t* text) {
  uint8_t bytes[kObjectAccessMaxValueBits / 8];
  uint32_t bits = kObjectAccessMaxValueBits;
  return ParseValueText(dataType, text, bytes, &bits);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigitOf(char16_t c, int base) { return DigitValue(c) < base; }
bool HasPrefix(std::u16string_view text, size_t at, char16_t lower) {
  return text.size() >= at + 2 && text[at] == u'0' && (text[at + 1] == lower || text[at + 1] == lower - 32);
}

// Digits of the base from at on, then blanks only (blanks after at least one digit).
bool DigitsThenBlanks(std::u16string_view text, size_t at, int base) {
  bool digits = false, ended = false;
  for (; at < text.size(); ++at) {
    if (!ended && IsDigitOf(text[at], base)) {
      digits = true;
      continue;
    }
    if (!IsBlank(text[at]) || !digits) return false;
    ended = true;
  }
  return true;
}

// Whether an integer's text can go on from this beginning to one the commit reads: "0b" and
// binary digits with blanks; or blanks, a sign, then "0x" and hexadecimal digits, a leading 0
// and octal digits, or decimal digits; then blanks. Its size is the commit's business.
bool BeginsInteger(std::u16string_view text) {
  if (HasPrefix(text, 0, u'b')) {
    for (size_t at = 2; at < text.size(); ++at)
      if (text[at] != u'0' && text[at] != u'1' && !IsBlank(text[at])) return false;
    return true;
  }
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
  // "0" alone may still become "0x" or "0b" (the latter only at the very beginning).
  if (text.size() == at + 1 && text[at] == u'0') return true;
  if (HasPrefix(text, at, u'x')) return DigitsThenBlanks(text, at + 2, 16);
  if (at < text.size() && text[at] == u'0') return DigitsThenBlanks(text, at, 8);
  return DigitsThenBlanks(text, at, 10);
}

// The same for a real: "0x" and its bit pattern in hexadecimal digits; or blanks, a sign,
// digits with one point, an exponent letter (e, E, d or D) after a digit with a sign right
// after it and its digits, then blanks.
bool BeginsReal(std::u16string_view text) {
  if (HasPrefix(text, 0, u'x')) return DigitsThenBlanks(text, 2, 16);
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
  bool digits = false, point = false, exponent = false, exponentDigits = false, ended = false;
  for (; at < text.size(); ++at) {
    char16_t c = text[at];
    if (ended) {
      if (!IsBlank(c)) return false;
      continue;
    }
    if (IsDigitOf(c, 10)) {
      (exponent ? exponentDigits : digits) = true;
      continue;
    }
    if (c == u'.' && !point && !exponent) {
      point = true;
      continue;
    }
    bool letter = c == u'e' || c == u'E' || c == u'd' || c == u'D';
    if (letter && digits && !exponent) {
      exponent = true;
      if (at + 1 < text.size() && (text[at + 1] == u'+' || text[at + 1] == u'-')) ++at;
      continue;
    }
    if (IsBlank(c) && digits && (!exponent || exponentDigits)) {
      ended = true;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

bool ObjectAccessTextFits(uint32_t dataType, const char16_t* text) {
  std::u16string_view view(text ? text : u"");
  if (dataType == kOctetString) {
    for (char16_t c : view)
      if (!IsHexDigit(c) && c != u' ') return false;
    return true;
  }
  if (IsReal(dataType)) return BeginsReal(view);
  if (IsNumeric(dataType)) return BeginsInteger(view);
  if (view.empty()) return true;
  return Parses(dataType, text);
}

bool ObjectAccessKeyFits(uint32_t dataType, const char16_t* before, const char16_t* after, std::u16string* why) {
  int end = GOW_Edit::InsertedEnd(before, after);
  // Removing characters is always taken: the commit says what the rest is.
  if (end < 0) return true;
  std::u16string typed(after, size_t(end));
  if (ObjectAccessTextFits(dataType, typed.c_str())) return true;
  const char16_t* type = GetDataTypeName(dataType);
  *why = DYX_TextLine("LOC_VALUE_REFUSED_KEY", {GOW_Edit::TypedPart(before, after).c_str(), type ? type : u""});
  return false;
}

std::u16string ObjectAccessDefaultFileName(const char16_t* exportFolder, uint32_t nodeId, uint32_t index,
                                           uint32_t subIndex) {
  std::u16string folder = exportFolder ? exportFolder : u"";
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  char16_t name[64];
  DYX_FormatWide(name, 64, u"object%d_%04Xsub%02X.bin", int(nodeId), index, subIndex);
  return folder + name;
}

uint32_t ObjectAccessExpectedBits(uint32_t dataType) {
  if (dataType > 27) return 0;
  if (dataType == kVisibleString || dataType == kOctetString || dataType == kUnicodeString || dataType == kDomain)
    return 0;
  return DataTypeBitSize(dataType);
}

bool ReadDomainFile(const char16_t* path, std::vector<uint8_t>* bytes) {
  std::string name = DYX_ToUtf8(path);
  // Never waits on a named pipe: anything but a regular file is refused before it is read.
  int fd = DYX_OpenRegularFile(name.c_str());
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    int reason = errno;
    if (fd >= 0) close(fd);
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, path, reason, false);
    return false;
  }
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) {
    std::fclose(file);
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_READ_FILE, path, false);
    return false;
  }
  if (st.st_size > off_t(kObjectAccessMaxDomainBytes)) {
    std::fclose(file);
    DYX_ReportError(VALUE_ERR_INVALID_DATA_LENGTH);
    return false;
  }
  bytes->assign(size_t(st.st_size), 0);
  size_t got = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), file);
  // A file that grew meanwhile is still refused rather than cut.
  bool longer = std::fgetc(file) != EOF;
  std::fclose(file);
  if (got != bytes->size() || longer) {
    bytes->clear();
    DYX_SetFileError(longer ? RIV_LOC_ERR_FILE_TOO_LARGE : RIV_LOC_ERR_FAILED_TO_READ_FILE, path, false);
    return false;
  }
  return true;
}

bool WriteDomainFile(const char16_t* path, const uint8_t* bytes, uint32_t count) {
  std::u16string full = path;
  bool ok = full.size() > 1 && full[0] == u'/' ? DYX_CreateDirectories(u"/", full.c_str() + 1, true)
                                               : DYX_CreateDirectories(nullptr, full.c_str(), true);
  if (!ok) return false;
  DYX_SaveFile file;
  if (!file.Begin(DYX_ToUtf8(path))) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_CREATE_FILE, path, errno, false);
    return false;
  }
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(file.Descriptor(), bytes + done, count - done);
    if (n <= 0) {
      file.Abandon();
      DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, path, false);
      return false;
    }
    done += uint32_t(n);
  }
  if (!file.Commit()) {
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_WRITE_FILE, path, false);
    return false;
  }
  return true;
}
