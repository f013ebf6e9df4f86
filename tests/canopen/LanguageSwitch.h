// LanguageSwitch: a second language for the online tests, and the language change that every
// OK of the options view makes, run by the GUI thread while a worker words its failure. A
// folder of the test's own holds the program's English table and a table of LCID 1031 that
// words the online operations' failure lines and their end otherwise (the error texts inside
// a line stay English, so a line is whole in one language or the other); the language list is
// built over it and freed again, and the program's English table put back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/RIV_ApplicationDataManager.h"
#include "app/RIV_Language.h"
#include "app/RIV_LocString.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "tests/app/AppTestSupport.h"

class LanguageSwitch {
 public:
  static constexpr uint32_t kEnglish = 1033;
  static constexpr uint32_t kOther = 1031;

  LanguageSwitch() = default;
  ~LanguageSwitch() { Remove(); }
  LanguageSwitch(const LanguageSwitch&) = delete;
  LanguageSwitch& operator=(const LanguageSwitch&) = delete;

  // After the application's fixture is set up.
  void Install(RIV_ApplicationDataManager* application) {
    myApplication = application;
    myFolder = NewTestFolder("languages");
    std::filesystem::create_directory(myFolder + "/Languages");
    std::filesystem::copy_file(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc",
                               myFolder + "/Languages/English.loc");
    std::ofstream(myFolder + "/Languages/Other.loc", std::ios::binary) << kOtherTable;
    char saved[DYX_PathCapacity];
    std::memcpy(saved, DYX_BaseDirectory, sizeof saved);
    ASSERT_TRUE(DYX_SetBaseDirectory(myFolder.c_str()));
    DYX_Localization::Destroy();
    bool initialised = RIV_Language::InitLanguages();
    // The list holds the tables' whole paths: the program's folder is needed no more.
    std::memcpy(DYX_BaseDirectory, saved, sizeof saved);
    ASSERT_TRUE(initialised) << std::hex << DYX_GetLastError();
    ASSERT_EQ(gLanguageList->myLanguages.Count(), 2);
    myInstalled = true;
  }
  // Before the application's fixture is torn down; every worker has ended.
  void Remove() {
    if (!myInstalled) return;
    myInstalled = false;
    RIV_Language::FreeLanguages();
    ASSERT_TRUE(DYX_Localization::Create());
    std::string english = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(english.c_str()));
    RIV_LocString::RefreshAll();
    std::filesystem::remove_all(myFolder);
  }

  // The options view's OK: the tables are loaded again, the handles and views follow.
  void Set(uint32_t lcid) {
    myLcid = lcid;
    myApplication->SetLanguage(lcid);
  }
  void Change() { Set(myLcid == kEnglish ? kOther : kEnglish); }

  // Changes the language again and again while busy() holds, with tick() between; false
  // when it still held after the deadline.
  bool ChangeWhile(const std::function<bool()>& busy, const std::function<void()>& tick) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (busy()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Change();
      tick();
    }
    return true;
  }

 private:
  static constexpr const char* kOtherTable =
      "LANGUAGE_NAME\tDeutsch\n"
      "LCID\t1031\n"
      "LOC_FAILED_TO_DOWNLOAD_SUBOBJECT\tKnoten %1: Schreiben von Objekt %2 Sub %3 fehlgeschlagen: %4\n"
      "LOC_FAILED_TO_UPLOAD_SUBOBJECT\tKnoten %1: Lesen von Objekt %2 Sub %3 fehlgeschlagen: %4\n"
      "LOC_FAILED_TO_UPLOAD_OBJECT\tKnoten %1: Lesen von Objekt %2 fehlgeschlagen: %3\n"
      "LOC_PROGRESS_ERROR\tMit Fehlern beendet.\n"
      "LOC_PROGRESS_USERABORT\tVom Benutzer abgebrochen.\n"
      "LOC_ERROR_RESET_NETWORK_SCAN_IN_PROGRESS\tNicht m\xC3\xB6glich, solange ein Netzwerk-Scan l\xC3\xA4uft.\n";

  RIV_ApplicationDataManager* myApplication = nullptr;
  std::string myFolder;
  uint32_t myLcid = kEnglish;
  bool myInstalled = false;
};
