// CiA profile databases (.codb): loading alone and on top of a base database, and the
// lookups of every object the input defines.
#include <cstddef>
#include <cstdint>

#include "eds/CiaProfileDatabase.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path = FuzzWide(FuzzFile("input.codb", data, size));
  CiaProfileDatabase base;
  if (!CiaProfileDatabase::LoadFile(path.c_str(), &base, nullptr)) return 0;
  CiaProfileDatabase derived;
  CiaProfileDatabase::LoadFile(path.c_str(), &derived, &base);
  for (int32_t index = 0; index < derived.myEntries.Count(); ++index) {
    if (!derived.myEntries[index]) continue;
    for (int32_t sub = -1; sub < 4; ++sub) CiaProfileDatabase::GetEntry(uint32_t(index), sub, &derived);
  }
  return 0;
}
