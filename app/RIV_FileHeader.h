// RIV_FileHeader: the four bytes both files of the program start with: two magic letters
// ("Q" and the file's own), the format version and the file type; and the Adler-32 that
// both files keep of their content.
#pragma once

#include <cstdint>

class DYX_BinaryStream;
class DYX_ReflectionRegistry;

bool RIV_WriteFileHeader(DYX_BinaryStream* stream, char magic, uint8_t version, uint8_t fileType);
// Reads and checks the header, in this order: the magic letters (RIV_LOC_ERR_CFG_NOT_VALID),
// the type (RIV_LOC_ERR_CFG_NOT_FOR_THIS_CONFIGURATOR), a version from oldest to newest
// (RIV_LOC_ERR_UNSUPPORTED_VERSION). A stream of fewer than four bytes fails as the stream
// does. The version read goes to *version.
bool RIV_ReadFileHeader(DYX_BinaryStream* stream, char magic, uint8_t fileType, uint8_t oldest, uint8_t newest,
                        uint8_t* version);
// Adler-32 with the start value 1.
uint32_t RIV_Adler32(const uint8_t* data, uint32_t size);

// The registry's switch for the legacy object-stream layout (older versions of both files,
// without the format number), set for one read and cleared again in every case.
class RIV_LegacyLayoutScope {
 public:
  RIV_LegacyLayoutScope(DYX_ReflectionRegistry* registry, bool legacy);
  ~RIV_LegacyLayoutScope();
  RIV_LegacyLayoutScope(const RIV_LegacyLayoutScope&) = delete;
  RIV_LegacyLayoutScope& operator=(const RIV_LegacyLayoutScope&) = delete;

 private:
  DYX_ReflectionRegistry* myRegistry;
};
