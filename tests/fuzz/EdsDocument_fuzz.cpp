// EDS texts: tokenizing and every validation rule with the reference data (profile
// databases included); a text without errors must compile, and its dictionary is checked
// and looked up; some take the import's whole path, whose stored record must read back.
#include <cstddef>
#include <cstdint>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "eds/EdsStoredCopy.h"
#include "eds/EdsValidation.h"
#include "eds/MappableObjectTable.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  static EdsReferenceData reference;
  reference.LoadReferenceData();
  gEdsReferenceData = &reference;
  return 0;
}

namespace {

// What the compiler makes passes its own block check and answers every lookup.
void CheckDictionary(const EdsFile* eds) {
  if (!eds->ValidatePackedBlock()) __builtin_trap();
  MappableObjectTable table;
  eds->BuildMappableObjectTable(&table);
  for (uint32_t i = 0; i < eds->ObjectCount(); ++i) {
    EdsObjectInfo info;
    char16_t name[256];
    uint16_t index = eds->ObjectIndexAt(i);
    if (!eds->GetObjectInfo(&info, 5, index, -1, false, name)) continue;
    for (uint32_t p = 0; p < info.mySubNumber && p < 8; ++p) eds->GetObjectInfo(&info, 5, index, int32_t(p), true, name);
  }
}

// The import's own path, with the compressed text: the record written reads back as the
// same description.
void CheckImportRoundTrip(const uint8_t* data, size_t size) {
  std::u16string path = FuzzWide(FuzzFile("input.eds", data, size));
  EdsFile* eds = EdsCompileFile(path.c_str());
  if (!eds) __builtin_trap();  // the same text validated without errors
  uint32_t recordSize = 0;
  uint8_t* record = nullptr;
  {
    DYX_BinaryStream out;
    out.OpenMemory(DYX_STREAM_WRITE, &recordSize, &record);
    if (!eds->Write(&out)) __builtin_trap();
    out.Close();
  }
  {
    DYX_BinaryStream in;
    in.OpenMemory(DYX_STREAM_READ, &recordSize, &record);
    EdsFile back;
    if (!back.Read(&in, false) || !EdsSameDescription(eds, &back)) __builtin_trap();
  }
  DYX_Free(record);
  EdsFile::Delete(eds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFF0u) return 0;
  EdsDocument document;
  document.SetPath(u"/fuzz/input.eds");
  if (!document.SetText(reinterpret_cast<const char*>(data), uint32_t(size))) return 0;
  document.myCheckOptions = EDS_CHECK_ALL;
  if (!document.Tokenize(ValidateEds) || document.myErrorCount > 0) return 0;
  EdsFile* eds = EdsFile::CreateFromDocument(&document);
  if (!eds) __builtin_trap();  // a description without errors always compiles
  CheckDictionary(eds);
  EdsFile::Delete(eds);
  // Compressing the text for a stored record is slow under the sanitizers: one accepted
  // input in eight takes the whole import path.
  if (size % 8 == 0) CheckImportRoundTrip(data, size);
  return 0;
}
