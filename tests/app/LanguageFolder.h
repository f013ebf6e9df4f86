// A private program folder for language tests: a fresh folder made the base directory,
// with a Languages folder into which the tests write small .loc tables. The tables the test
// program loaded for every test are put aside meanwhile; on tear-down the language list is
// freed, and the base directory and the program's English table are restored.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/RIV_Language.h"
#include "app/RIV_LocString.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "tests/app/AppTestSupport.h"

class LanguageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    myFolder = NewTestFolder("program");
    std::filesystem::create_directory(Languages());
    std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
    ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));
    myHadTables = DYX_GlobalLocalization != nullptr;
    DYX_Localization::Destroy();
  }
  void TearDown() override {
    RIV_Language::FreeLanguages();
    std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
    std::filesystem::remove_all(myFolder);
    if (!myHadTables) return;
    ASSERT_TRUE(DYX_Localization::Create());
    std::string english = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(english.c_str()));
    RIV_LocString::RefreshAll();
  }

  std::string Languages() const { return myFolder + "/Languages"; }

  // Writes a table with the header of the language and the given entry lines.
  std::string Table(const char* name, const char* languageName, uint32_t lcid, const std::string& entries) const {
    return Write(name, std::string("LANGUAGE_NAME\t") + languageName + "\nLCID\t" + std::to_string(lcid) + "\n" + entries);
  }
  // Writes a file into the Languages folder as it stands and returns its path.
  std::string Write(const char* name, const std::string& bytes) const {
    std::string path = Languages() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }

  static std::u16string Text(const char* key) {
    DYX_QuietScope quiet;
    return DYX_GetText(key);
  }

  std::string myFolder;
  char mySavedBase[DYX_PathCapacity] = {};
  bool myHadTables = false;   // the test program keeps the English table loaded
};
