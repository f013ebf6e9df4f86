// Stored description records (repository copies and the descriptions in project files):
// reading a record, and for one that reads, every lookup and writing it again.
#include <cstddef>
#include <cstdint>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "eds/MappableObjectTable.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  EdsRepository::Create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  uint32_t blockSize = uint32_t(size);
  uint8_t* block = const_cast<uint8_t*>(data);
  DYX_BinaryStream in;
  in.OpenMemory(DYX_STREAM_READ, &blockSize, &block);
  EdsFile* eds = new EdsFile;
  if (eds->Read(&in, false)) {
    MappableObjectTable table;
    eds->BuildMappableObjectTable(&table);
    for (uint32_t i = 0; i < eds->ObjectCount(); ++i) {
      EdsObjectInfo info;
      char16_t name[256];
      uint16_t index = eds->ObjectIndexAt(i);
      if (!eds->GetObjectInfo(&info, 1, index, -1, false, name)) continue;
      for (uint32_t p = 0; p < info.mySubNumber && p < 8; ++p) eds->GetObjectInfo(&info, 1, index, int32_t(p), true, name);
    }
    uint32_t size2 = 0;
    uint8_t* written = nullptr;
    DYX_BinaryStream out;
    out.OpenMemory(DYX_STREAM_WRITE, &size2, &written);
    eds->Write(&out);
    out.Close();
    DYX_Free(written);
  }
  EdsFile::Delete(eds);
  return 0;
}
