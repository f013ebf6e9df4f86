// Every reader of outside input in the framework over doubling sizes of the inputs that used
// to take quadratic time: empty text lines, CSV rows, language keys in descending order,
// object streams of many objects, and appends to an array. Doubling the input must about
// double the time: each benchmark reports its fitted complexity (expect "N").
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Csv.h"
#include "core/DYX_Error.h"
#include "core/DYX_GrowingArray.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"

namespace {

// A private folder for the input files, removed at exit.
const std::string& Folder() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* folder = [] {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array. If it
    // fails, the substitute path lets the later opens fail and the benchmarks report that.
    char pattern[] = "/tmp/zek_reader_bench_XXXXXX";
    auto* made = new std::string(mkdtemp(pattern) ? pattern : "/nonexistent");
    // The handler takes a plain function pointer, so the lambda captures nothing and asks Folder()
    // again for the path.
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return made;
  }();
  return *folder;
}

// Returns the path even when the file could not be written; the reader that opens it then reports
// the failure. Binary mode keeps the line ends as given.
std::string WriteInput(const char* name, const std::string& bytes) {
  std::string path = Folder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

void BM_TextFileOfEmptyLines(benchmark::State& state) {
  const int64_t lines = state.range(0);
  std::string text;
  text.reserve(size_t(lines) * 2);
  for (int64_t i = 0; i < lines; ++i) text += "\r\n";
  std::string path = WriteInput("lines.txt", text);
  std::u16string wide = DYX_FromUtf8(path.c_str());
  for (auto _ : state) {
    // A new object per pass, so opening, splitting into lines and freeing them are all timed,
    // while writing the input is not.
    DYX_TextFile file;
    if (!file.Open(wide.c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_READ)) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(file.myLines.myCount);
  }
  state.SetComplexityN(lines);
}
// Range takes both ends and the powers of two between them: 100000, 131072, 262144, 524288 and
// 800000. The steps are uneven, so the fit relies on the count given to SetComplexityN.
BENCHMARK(BM_TextFileOfEmptyLines)->RangeMultiplier(2)->Range(100000, 800000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CsvRows(benchmark::State& state) {
  const int64_t rows = state.range(0);
  std::string text;
  text.reserve(size_t(rows) * 16);
  // Row 7 reads 7;"vendor";x, so each row takes the parser through both plain and quoted fields.
  for (int64_t i = 0; i < rows; ++i) text += std::to_string(i) + ";\"vendor\";x\r\n";
  for (auto _ : state) {
    DYX_CsvFile csv;
    if (!csv.ParseBytes(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), ';'))
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(csv.myRowCount);
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_CsvRows)->RangeMultiplier(2)->Range(100000, 800000)->Unit(benchmark::kMillisecond)->Complexity();

// Keys in descending order: each one sorts before every key read so far.
void BM_LanguageTableOfDescendingKeys(benchmark::State& state) {
  const int64_t keys = state.range(0);
  std::string text = "LANGUAGE_NAME\tBench\r\nLCID\t1033\r\n";
  char line[64];
  for (int64_t i = keys; i > 0; --i) {
    // Eight padded digits make text order equal number order: KEY_00000009 sorts before
    // KEY_00000010, whereas an unpadded 9 would sort after 10 and the keys would no longer
    // descend.
    std::snprintf(line, sizeof line, "KEY_%08lld\tText %lld\r\n", static_cast<long long>(i), static_cast<long long>(i));
    text += line;
  }
  std::string path = WriteInput("keys.loc", text);
  for (auto _ : state) {
    DYX_Localization table;
    if (!table.LoadTable(path.c_str())) state.SkipWithError("load failed");
    // The shared pointer lives for the whole if statement and so keeps the index alive while its
    // slots are counted.
    if (std::shared_ptr<const DYX_LocIndex> index = table.Index()) benchmark::DoNotOptimize(index->mySlots.Count());
  }
  state.SetComplexityN(keys);
}
BENCHMARK(BM_LanguageTableOfDescendingKeys)
    ->RangeMultiplier(2)
    ->Range(50000, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// An object stream of many small objects through shared pointers, as project files hold
// devices, groups and values.
struct Item {
  uint32_t myId = 0;
  DYX_String myName;
};
// The array owns the items and deletes them; myFavourite only points at one of them and must not
// be deleted as well.
struct ItemList {
  ~ItemList() { myItems.DeleteAll(); }
  DYX_GrowingArray<Item*, 16> myItems;
  Item* myFavourite = nullptr;
};

// Describes the two structs to the registry once for all sizes, from the inside out: Item, the
// pointer to it, the array of those pointers, then the list that uses both. Members are tied to
// the structs by type name and offset alone, so a changed field must be changed here too; the
// array's step of 16, for one, stands in the field, in the template argument and in the type name.
DYX_ReflectionClassType* ItemListType() {
  static DYX_ReflectionClassType* type = [] {
    DYX_ReflectionRegistry::Create();
    auto* item = DYX_RegisterClassType<Item>("Item");
    item->AddMemberOfType("unsigned int", "myId", int32_t(offsetof(Item, myId)));
    item->AddMemberOfType("DYX_String", "myName", int32_t(offsetof(Item, myName)));
    DYX_RegisterPointerType("Item *", "Item", false);
    DYX_RegisterGrowingArrayType<Item*, 16>("Item *");
    auto* list = DYX_RegisterClassType<ItemList>("ItemList");
    list->AddMemberOfType("DYX_GrowingArray<Item *,16>", "myItems", int32_t(offsetof(ItemList, myItems)));
    list->AddMemberOfType("Item *", "myFavourite", int32_t(offsetof(ItemList, myFavourite)));
    return list;
  }();
  return type;
}

// Writes the stream once, untimed, then times reading it back into a new list on each pass,
// including the deletion of the items read.
void BM_ObjectStreamOfSharedObjects(benchmark::State& state) {
  const int64_t count = state.range(0);
  DYX_ReflectionClassType* type = ItemListType();
  DYX_ReflectionRegistry* registry = DYX_ReflectionRegistry::Instance();
  uint32_t size = 0;
  uint8_t* data = nullptr;
  {
    // The inner scope frees the written list before the timed loop, so only the objects being read
    // are alive there.
    ItemList list;
    for (int64_t i = 0; i < count; ++i) {
      auto* item = new Item;
      item->myId = uint32_t(i);
      item->myName.Assign(u"Node");
      list.myItems.Append(item);
    }
    // A second pointer to an object already in the array, so the stream has to express sharing. It
    // needs at least one item, which the smallest size of 50000 guarantees.
    list.myFavourite = list.myItems[0];
    DYX_BinaryStream out;
    out.OpenMemory(DYX_STREAM_WRITE, &size, &data);
    if (!DYX_Serialize(DYX_REFLECT_FILE, &out, registry, &list, type)) state.SkipWithError("write failed");
    out.Close();
  }
  for (auto _ : state) {
    ItemList back;
    DYX_BinaryStream in;
    in.OpenMemory(DYX_STREAM_READ, &size, &data);
    if (!DYX_Deserialize(DYX_REFLECT_FILE, &in, registry, &back, type)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back.myItems.myCount);
  }
  // The buffer was allocated by the writing stream and serves every pass as input, so it is freed
  // only after the last one.
  DYX_Free(data);
  state.SetComplexityN(count);
  state.counters["stream_bytes"] = double(size);
}
BENCHMARK(BM_ObjectStreamOfSharedObjects)
    ->RangeMultiplier(2)
    ->Range(50000, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A step of one is the hardest case for growth: making room for one element at a time and copying
// the rest would move n(n-1)/2 elements, about 31 billion for 250000 appends, and the fit would
// show N^2.
void BM_AppendToAnArrayOfStepOne(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    // Starts empty on each pass, so that all of the growth is repeated and timed.
    DYX_GrowingArray<uint32_t, 1> array;
    for (int64_t i = 0; i < count; ++i) array.Append(uint32_t(i));
    benchmark::DoNotOptimize(array.myItems);
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_AppendToAnArrayOfStepOne)->RangeMultiplier(2)->Range(250000, 2000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
