// Writes the seed inputs of every fuzz target from the project's own test fixtures:
// zek_fuzz_seeds FOLDER makes FOLDER/<target>/ for each target. The language tables, CSV
// tables and profile databases that ship in data/ are seeds too; the fuzz run adds them.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ProjectSchema.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "eds/EdsFile.h"
#include "eds/EdsStoredCopy.h"
#include "eds/EdsRepository.h"
#include "tests/eds/EdsTestSupport.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string theRoot;
int theFailures = 0;

void Seed(const char* target, const std::string& name, const void* bytes, size_t size) {
  std::string folder = theRoot + "/" + target;
  mkdir(folder.c_str(), 0755);
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f || (size && std::fwrite(bytes, 1, size, f) != size)) {
    std::fprintf(stderr, "cannot write seed %s/%s\n", target, name.c_str());
    ++theFailures;
  }
  if (f) std::fclose(f);
}
void Seed(const char* target, const std::string& name, const std::string& text) {
  Seed(target, name, text.data(), text.size());
}

template <class Write>
std::vector<uint8_t> Written(Write write) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  stream.OpenMemory(DYX_STREAM_WRITE, &size, &data);
  if (!write(&stream)) ++theFailures;
  stream.Close();
  std::vector<uint8_t> bytes(data, data + size);
  DYX_Free(data);
  return bytes;
}

// The fixture descriptions as texts, compiled descriptions, stored records and a project.
void DescriptionSeeds() {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const FixtureDescription& fixture : FixtureDescriptions()) texts.push_back({fixture.myName, fixture.myText});
  texts.push_back({"pdo", PdoEds()});
  texts.push_back({"minimal", Eds({}, "")});
  std::vector<EdsFile*> compiled;
  for (const auto& [name, text] : texts) {
    Seed("EdsDocument", name + ".eds", text);
    std::string path = FuzzFile((name + ".eds").c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EdsFile* eds = EdsCompileFile(FuzzWide(path).c_str());
    if (!eds) {
      std::fprintf(stderr, "fixture %s does not compile\n", name.c_str());
      ++theFailures;
      continue;
    }
    compiled.push_back(eds);
    std::vector<uint8_t> record = Written([eds](DYX_BinaryStream* s) { return eds->Write(s); });
    Seed("EdsStoredCopy", name + ".qeds", record.data(), record.size());
    // The same record in the older version without a checksum, so that changed fields
    // reach the reader's own checks rather than stopping at the checksum.
    if (record.size() > 8 && record[3] == EDS_STORED_FORMAT_VERSION) {
      std::vector<uint8_t> older(record.begin(), record.end() - 4);
      older[3] = EDS_STORED_FORMAT_VERSION_UNSEALED;
      Seed("EdsStoredCopy", name + "_unsealed.qeds", older.data(), older.size());
    }
  }

  // A project of a few nodes over the fixtures, as a file and as a snapshot; the first byte
  // tells the target which.
  CanOpenConfig project;
  uint32_t nodeId = 2;
  for (EdsFile* eds : compiled)
    if (!project.AddNode(nullptr, eds, nodeId++, nullptr)) ++theFailures;
  for (uint8_t undo : {0, 1}) {
    std::vector<uint8_t> stream = Written([&](DYX_BinaryStream* s) {
      return WriteProjectObject(undo ? DYX_REFLECT_UNDO : DYX_REFLECT_FILE, s, &project);
    });
    stream.insert(stream.begin(), undo);
    Seed("ProjectStream", undo ? "snapshot.bin" : "project.bin", stream.data(), stream.size());
  }
  project.Clear(false);
  for (EdsFile* eds : compiled) EdsFile::Delete(eds);
}

void TextSeeds() {
  Seed("LanguageTable", "small.loc",
       "LANGUAGE_NAME\tTest\r\nLCID\t1033\r\n// comment\r\nKEY_ONE\tOne %1 of %2\r\nKEY_TWO\tTab\\tand\\nline\r\n"
       "KEY_ONE\tAgain\r\n");
  Seed("Csv", "vendors.csv", "0x00000001;\"Vendor \"\"A\"\"\";x\r\n0x00000002;B;\"semi;colon\"\r\n");
  Seed("Csv", "order.txt", "1000\t0\r\n1018\t1\n\n2000\t\"q\"\r");
  // The first byte chooses the encoding the file is opened with: 0 detects it.
  Seed("TextFile", "ascii.txt", std::string("\0first\r\n\r\n  spaced // comment \\t\r\nlast", 38));
  Seed("TextFile", "utf8.txt", std::string("\0\xEF\xBB\xBFh\xC3\xA9llo\r\nw\xE2\x82\xACrld\n", 20));
  Seed("TextFile", "utf16le.txt", std::string("\0\xFF\xFE" "a\0\r\0\n\0b\0", 11));
  Seed("TextFile", "utf16be.txt", std::string("\0\xFE\xFF\0a\0\r\0\n\0b", 11));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zek_fuzz_seeds FOLDER\n");
    return 2;
  }
  theRoot = argv[1];
  mkdir(theRoot.c_str(), 0755);
  FuzzEnvironment();
  if (!EdsRepository::Create() || !DYX_ReflectionRegistry::Create() || !RegisterProjectSchema()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  DescriptionSeeds();
  TextSeeds();
  EdsRepository::Destroy();
  return theFailures ? 1 : 0;
}
