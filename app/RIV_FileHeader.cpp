// RIV_FileHeader: the header and checksum of the project and settings files.
#include "app/RIV_FileHeader.h"

#include <zlib.h>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Reflection.h"

namespace {

// Writes and checks the four bytes that open a file: 'Q', the caller's magic, the version, the
// file type. Reading tests them in the order magic, type, version, and the first mismatch decides
// the error.
constexpr uint8_t kFirstMagic = 'Q';

}  // namespace

bool RIV_WriteFileHeader(DYX_BinaryStream* stream, char magic, uint8_t version, uint8_t fileType) {
  return stream->WriteU8(kFirstMagic) && stream->WriteU8(uint8_t(magic)) && stream->WriteU8(version) &&
         stream->WriteU8(fileType);
}

bool RIV_ReadFileHeader(DYX_BinaryStream* stream, char magic, uint8_t fileType, uint8_t oldest, uint8_t newest,
                        uint8_t* version) {
  uint8_t header[4];
  if (!stream->Read(header, 4)) return false;
  if (header[0] != kFirstMagic || header[1] != uint8_t(magic)) {
    DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
    return false;
  }
  if (header[3] != fileType) {
    DYX_ReportError(RIV_LOC_ERR_CFG_NOT_FOR_THIS_CONFIGURATOR);
    return false;
  }
  // Both bounds are inclusive: with oldest 2 and newest 5, version 5 passes and 6 is refused,
  // leaving *version untouched.
  if (header[2] < oldest || header[2] > newest) {
    DYX_ReportError(RIV_LOC_ERR_UNSUPPORTED_VERSION);
    return false;
  }
  *version = header[2];
  return true;
}

// The inner call with a null buffer yields Adler-32's starting value 1, so size 0 returns 1.
uint32_t RIV_Adler32(const uint8_t* data, uint32_t size) {
  return uint32_t(adler32(adler32(0, nullptr, 0), data, uInt(size)));
}

RIV_LegacyLayoutScope::RIV_LegacyLayoutScope(DYX_ReflectionRegistry* registry, bool legacy) : myRegistry(registry) {
  if (myRegistry) myRegistry->myLegacyFlag = legacy ? 1 : 0;
}

// Sets the flag to 0 rather than its former value, so scopes on one registry must not nest.
RIV_LegacyLayoutScope::~RIV_LegacyLayoutScope() {
  if (myRegistry) myRegistry->myLegacyFlag = 0;
}
