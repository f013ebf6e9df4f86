// Language changes while other threads look texts up: every lookup sees the tables before a
// change or after it, whole, without waiting for the change; what a reader found stays
// readable; and switching back and forth between two languages builds nothing new.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "tests/support/WaitFor.h"

namespace {

class LanguageChangeWithReaderThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    char pattern[] = "/tmp/zek_lang_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
    myDefault = Table("English.loc", "LOC_GREETING\thello %1\nLOC_FRUIT\tapple\nLOC_ONLY_DEFAULT\tkept\n");
    myOther = Table("Deutsch.loc", "LOC_GREETING\thallo %1\nLOC_FRUIT\tApfel\n");
    ASSERT_TRUE(DYX_Localization::Create());
  }
  void TearDown() override {
    DYX_Localization::Destroy();
    std::filesystem::remove_all(myFolder);
  }

  std::string Table(const char* name, const std::string& bytes) const {
    std::string path = myFolder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static DYX_Localization& Loc() { return *DYX_GlobalLocalization; }

  // What a language change does: the default table, then the chosen one over it, reaching
  // the lookups together.
  void ChangeTo(bool other) {
    Loc().BeginUpdate();
    Loc().UnloadAll();
    EXPECT_TRUE(Loc().LoadTable(myDefault.c_str()));
    if (other) {
      EXPECT_TRUE(Loc().LoadTable(myOther.c_str()));
    }
    Loc().EndUpdate();
  }

  std::string myFolder;
  std::string myDefault;
  std::string myOther;
};

TEST_F(LanguageChangeWithReaderThreadsTest, ReadersSeeOneWholeLanguageWhileItChanges) {
  ChangeTo(false);
  constexpr int kReaders = 3;
  constexpr int kChanges = 200;
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::atomic<long>> lookups(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      const char16_t* args[] = {u"you"};
      char16_t line[64];
      while (!stop.load()) {
        // Each text of one language or the other, never none or a freed one.
        std::u16string fruit = DYX_GetText("LOC_FRUIT");
        if (fruit != u"apple" && fruit != u"Apfel") ++wrong;
        const char16_t* greeting = Loc().FormatText("LOC_GREETING", args, 1, line, 64);
        if (!greeting || (std::u16string(greeting) != u"hello you" && std::u16string(greeting) != u"hallo you")) ++wrong;
        const DYX_LocEntry* kept = Loc().FindEntry("LOC_ONLY_DEFAULT");
        if (!kept || std::u16string(kept->myText.Str()) != u"kept") ++wrong;
        ++lookups[size_t(r)];
      }
    });
  }
  auto allRead = [&](long atLeast) {
    for (const std::atomic<long>& n : lookups)
      if (n.load() < atLeast) return false;
    return true;
  };
  EXPECT_TRUE(WaitFor([&] { return allRead(1); }));
  std::vector<long> before;
  for (const std::atomic<long>& n : lookups) before.push_back(n.load());
  for (int i = 0; i < kChanges; ++i) ChangeTo(i % 2 == 0);
  // The readers went on looking up meanwhile and after: none waited for a change.
  EXPECT_TRUE(WaitFor([&] {
    for (size_t r = 0; r < lookups.size(); ++r)
      if (lookups[r].load() <= before[r] + 1) return false;
    return true;
  }));
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(LanguageChangeWithReaderThreadsTest, SwitchingBackAndForthBuildsNothingNew) {
  ChangeTo(false);
  const DYX_LocIndex* defaultOnly = Loc().Published();
  ChangeTo(true);
  const DYX_LocIndex* withOther = Loc().Published();
  ASSERT_NE(defaultOnly, nullptr);
  ASSERT_NE(withOther, nullptr);
  ASSERT_NE(defaultOnly, withOther);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ChangeTo(false);
    EXPECT_EQ(Loc().Published(), defaultOnly);
    ChangeTo(true);
    EXPECT_EQ(Loc().Published(), withOther);
  }
  EXPECT_EQ(Loc().TableCount(), 2);
  EXPECT_EQ(std::u16string(DYX_GetText("LOC_FRUIT")), u"Apfel");
}

TEST_F(LanguageChangeWithReaderThreadsTest, WhatAReaderFoundOutlivesTheUnload) {
  ChangeTo(true);
  const DYX_LocEntry* entry = Loc().FindEntry("LOC_FRUIT");
  std::shared_ptr<const DYX_LocIndex> index = Loc().Index();
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(Loc().UnloadTable(myOther.c_str()));
  Loc().UnloadAll();
  EXPECT_EQ(Loc().Published(), nullptr);
  EXPECT_EQ(std::string(entry->myKey.Str()), "LOC_FRUIT");
  EXPECT_EQ(std::u16string(entry->myText.Str()), u"Apfel");
  EXPECT_EQ(DYX_Localization::FindEntry(index.get(), "LOC_ONLY_DEFAULT")->myText.Str(), std::u16string(u"kept"));
}

TEST_F(LanguageChangeWithReaderThreadsTest, AChangedTableIsReadAgain) {
  // A table of the same name but other texts is no table kept before.
  ChangeTo(true);
  const DYX_LocIndex* first = Loc().Published();
  myOther = Table("Deutsch.loc", "LOC_GREETING\tservus %1\nLOC_FRUIT\tAepfel\n");
  ChangeTo(true);
  EXPECT_NE(Loc().Published(), first);
  EXPECT_EQ(std::u16string(DYX_GetText("LOC_FRUIT")), u"Aepfel");
  // Equal texts under other keys are another table too.
  myOther = Table("Deutsch.loc", "LOC_GREETING\tservus %1\nLOC_FRUIT_OTHER\tAepfel\n");
  ChangeTo(true);
  EXPECT_EQ(std::u16string(DYX_GetText("LOC_FRUIT")), u"apple");
  EXPECT_EQ(std::u16string(DYX_GetText("LOC_FRUIT_OTHER")), u"Aepfel");
}

}  // namespace
