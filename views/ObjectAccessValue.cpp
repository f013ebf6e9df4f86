// ObjectAccessValue: the cache keys, the default DOMAIN file name and the DOMAIN files.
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
#include "eds/ValueText.h"

namespace {

// Builds a DOMAIN's default file path, gives the bit size an upload must have, and moves a
// DOMAIN's bytes between memory and disk. The functions share no state and need no order of calls.
// Both file functions work on a whole file and return false when any step fails.
enum : uint32_t {
  kVisibleString = 9,
  kOctetString = 10,
  kUnicodeString = 11,
  kDomain = 15,
};

}  // namespace

std::u16string ObjectAccessDefaultFileName(const char16_t* exportFolder, uint32_t nodeId, uint32_t index,
                                           uint32_t subIndex) {
  // A null or empty folder leaves a bare relative name. With folder "/tmp/out", node 5, index
  // 0x1018 and sub-index 1 the result is "/tmp/out/object5_1018sub01.bin".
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
    // Saved first, because close may overwrite errno before the error is built from it.
    int reason = errno;
    // When fdopen fails it leaves the descriptor open; once it succeeds, fclose closes both.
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
  // An empty file skips fread, since data() of an empty vector may be null, and counts as read.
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
  // An absolute path is split at its root: "/a/b.bin" goes in as "a/b.bin" below "/".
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
    // write may take fewer bytes than asked, so the loop goes on from what was taken. With count 0
    // it never runs and an empty file is committed.
    ssize_t n = write(file.Descriptor(), bytes + done, count - done);
    // Zero counts as failure too, otherwise the loop could repeat without end.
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
