// Language tables (.loc): the header reader, loading on top of another table and
// unloading, lookups and placeholder formatting of the keys the input defines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/DYX_Localization.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// The table the input loads on top of, written once.
std::string theBase;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  theBase = FuzzFile("base.loc", reinterpret_cast<const uint8_t*>("A\tfirst %1\r\nB\tsecond\r\n"), 23);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzFile("input.loc", data, size);
  uint32_t lcid = 0;
  char16_t name[64];
  DYX_Localization::ReadTableHeader(path.c_str(), &lcid, name);

  DYX_Localization table;
  table.LoadTable(theBase.c_str());
  if (!table.LoadTable(path.c_str())) return 0;
  const char16_t* args[] = {u"one", u"two", u"three", u"four", u"five", u"six"};
  char16_t buffer[64];
  // The formatter meets the same few kinds of text in every table: a table's first keys
  // show them, and a large table does not spend its run formatting thousands.
  std::shared_ptr<const DYX_LocIndex> index = table.Index();
  for (int32_t i = 0; i < index->mySlots.Count() && i < 64; ++i) {
    const char* key = index->mySlots[i]->myKey.Str();
    for (int32_t count = 0; count <= 6; count += 3) table.FormatText(key, args, count, buffer, 64);
  }
  table.UnloadTable(path.c_str());
  table.FindEntry("A");
  return 0;
}
