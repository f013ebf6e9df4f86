// ObjectAccessValue: the typing test of value texts and the DOMAIN files.
#include "views/ObjectAccessValue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Path.h"
#include "core/DYX_SaveFile.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/ValueText.h"

namespace {

enum : uint32_t {
  kReal32 = 8,
  kVisibleString = 9,
  kOctetString = 10,
  kUnicodeString = 11,
  kDomain = 15,
  kReal64 = 17,
};

bool IsSigned(uint32_t t) { return t == 2 || t == 3 || t == 4 || t == 8 || (t >= 16 && t <= 21); }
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

// The character test of a number; *complete is false for a text that only begins one
// ("", "-", "0x", "1e-").
bool NumberFits(uint32_t dataType, std::u16string_view text, bool* complete) {
  *complete = true;
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && text[at] == u'-') {
    if (!IsSigned(dataType)) return false;
    negative = true;
    ++at;
  }
  int base = 10;
  bool real = IsReal(dataType);
  if (text.size() - at >= 2 && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X')) {
    base = 16;
    at += 2;
  } else if (text.size() - at >= 2 && text[at] == u'0' && (text[at + 1] == u'b' || text[at + 1] == u'B')) {
    base = 2;
    at += 2;
  } else if (text.size() - at >= 2 && text[at] == u'0' && !real) {
    base = 8;
  }
  // A minus goes with decimal numbers only.
  if (negative && base != 10 && !(real && base == 8)) return false;
  bool digits = false;
  bool point = false;
  bool exponent = false;
  for (size_t i = at; i < text.size(); ++i) {
    char16_t c = text[i];
    if (base == 2 && c == u' ') continue;
    if (real && base == 10 && c == u'.' && !point && !exponent) {
      point = true;
      continue;
    }
    if (real && base == 10 && digits && !exponent && (c == u'e' || c == u'E' || c == u'd' || c == u'D')) {
      exponent = true;
      if (i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) ++i;
      if (i + 1 == text.size()) *complete = false;
      continue;
    }
    if (DigitValue(c) >= base) return false;
    digits = true;
  }
  if (!digits) *complete = false;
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
  if (IsNumeric(dataType)) {
    bool complete = false;
    if (!NumberFits(dataType, view, &complete)) return false;
    // A number still being begun cannot parse yet.
    if (!complete) return true;
    // Reals are read in decimal only: "0" followed by digits parses there as decimal.
    return Parses(dataType, text);
  }
  if (view.empty()) return true;
  return Parses(dataType, text);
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
