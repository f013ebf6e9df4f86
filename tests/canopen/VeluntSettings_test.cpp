// The application settings: their defaults on a new installation, their place in the
// settings schema, a round trip through settings.dat, members an older file lacks, and the
// copy the options view edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cstring>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "tests/canopen/CanopenTestApplication.h"

namespace {

// Checks the application settings from a clean start: the saved folders are removed before each
// test, so no earlier run's file can be loaded. The tests then compare a failed load with the
// defaults, read the registered member list, save with one application and load with another, and
// read a stream built by hand. The last one works on plain settings objects and shows that copies
// share no connection block.
class VeluntSettingsTest : public AppTest {
 protected:
  // The base runs first, and both variables must be set by then, because a null from getenv cannot
  // become a std::string. Removing a folder that does not exist is no error.
  void SetUp() override {
    AppTest::SetUp();
    std::filesystem::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tarvo");
    std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Tarvo");
  }
};

TEST_F(VeluntSettingsTest, ANewInstallationHasTheDefaults) {
  CanopenTestApplication app;
  app.RegisterAll();
  app.myVelunt.myBootTime = 1;
  EXPECT_FALSE(app.LoadSettings());  // no settings.dat: not fatal
  const VeluntSettings defaults;
  const VeluntSettings& s = app.myVelunt;
  EXPECT_EQ(s.myLanguageId, 1033u);
  EXPECT_EQ(s.myDownloadOption, DownloadToNetwork);
  EXPECT_TRUE(s.myResetToDefaultPriorToConfigDownload);
  EXPECT_FALSE(s.myContinueDownloadAfterErrorResponse);
  EXPECT_TRUE(s.myUpdateDeviceStatusWhileOnlineFlag);
  EXPECT_TRUE(s.myExcludeDefaultFromDcf);
  EXPECT_FALSE(s.myVerifyEdsAgainstCodbFlag);
  EXPECT_FALSE(s.myPrintAllObjectsFlag);
  EXPECT_EQ(s.myShowCiaProfiles, ShowEdsProfileName);
  // Asked of a fresh object, because the application's own boot time was set to 1 above.
  EXPECT_EQ(defaults.myBootTime, 2000u);
  EXPECT_EQ(s.myDisabledCobIdValue, 0x8000057Fu);
  std::string exportPath = std::string(std::getenv("XDG_DOCUMENTS_DIR")) + "/Tarvo/ZEK CANopen/Export";
  EXPECT_EQ(DYX_ToUtf8(s.myExportPath.myText), exportPath);
}

// Compares the whole list, so adding, removing, renaming or moving a member fails here until the
// expected names follow.
TEST_F(VeluntSettingsTest, TheSettingsTypeListsEveryMemberInStoredOrder) {
  CanopenTestApplication app;
  app.RegisterAll();
  auto* type = static_cast<DYX_ReflectionClassType*>(
      DYX_FindType(DYX_ReflectionRegistry::Instance(), "RIV_ApplicationSettingsBase", false));
  // Has to stop the test, since the loop below reads through the pointer.
  ASSERT_NE(type, nullptr);
  std::vector<std::string> names;
  for (int32_t i = 0; i < type->myMemberCount; ++i) names.push_back(type->myMembers[i].myName);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "myLanguageId", "myRecentFiles", "myConnectionSettings", "mySelectedConnectionId",
                       "myExportPath", "myShowCiaProfiles", "myVerifyEdsAgainstCodbFlag", "myExcludeDefaultFromDcf",
                       "myDownloadOption", "myResetToDefaultPriorToConfigDownload",
                       "myContinueDownloadAfterErrorResponse", "myBootTime", "myDisabledCobIdValue",
                       "myUpdateDeviceStatusWhileOnlineFlag", "myPrintAllObjectsFlag"}));
  EXPECT_NE(DYX_FindType(DYX_ReflectionRegistry::Instance(), "RIV_Config", false), nullptr);
}

// Each value set here differs from the default checked in the first test: the language is 1031
// instead of 1033, the boot time 65000 instead of 2000, and each flag is turned round. A member
// lost on the way would come back as its default and be noticed.
TEST_F(VeluntSettingsTest, EveryMemberRoundTripsThroughTheSettingsFile) {
  CanopenTestApplication app;
  app.RegisterAll();
  VeluntSettings& s = app.myVelunt;
  s.myLanguageId = 1031;
  s.myExportPath.Assign(u"/data/export");
  s.myShowCiaProfiles = HideEdsProfile;
  s.myVerifyEdsAgainstCodbFlag = true;
  s.myExcludeDefaultFromDcf = false;
  s.myDownloadOption = DownloadToManagerAndNetwork;
  s.myResetToDefaultPriorToConfigDownload = false;
  s.myContinueDownloadAfterErrorResponse = true;
  s.myBootTime = 65000;
  s.myDisabledCobIdValue = 0x80000181;
  s.myUpdateDeviceStatusWhileOnlineFlag = false;
  s.myPrintAllObjectsFlag = true;
  ASSERT_TRUE(app.SaveSettings());

  // A second object, so the values can only come from the file. It registers nothing itself and
  // relies on the types the first application put into the shared registry.
  CanopenTestApplication other;
  ASSERT_TRUE(other.LoadSettings());
  const VeluntSettings& r = other.myVelunt;
  EXPECT_EQ(r.myLanguageId, 1031u);
  EXPECT_EQ(std::u16string(r.myExportPath.myText), u"/data/export");
  EXPECT_EQ(r.myShowCiaProfiles, HideEdsProfile);
  EXPECT_TRUE(r.myVerifyEdsAgainstCodbFlag);
  EXPECT_FALSE(r.myExcludeDefaultFromDcf);
  EXPECT_EQ(r.myDownloadOption, DownloadToManagerAndNetwork);
  EXPECT_FALSE(r.myResetToDefaultPriorToConfigDownload);
  EXPECT_TRUE(r.myContinueDownloadAfterErrorResponse);
  EXPECT_EQ(r.myBootTime, 65000u);
  EXPECT_EQ(r.myDisabledCobIdValue, 0x80000181u);
  EXPECT_FALSE(r.myUpdateDeviceStatusWhileOnlineFlag);
  EXPECT_TRUE(r.myPrintAllObjectsFlag);
}

// Builds a settings stream by hand with only three members, to show that members are matched by
// name and that those not listed keep their defaults.
TEST_F(VeluntSettingsTest, AFileWithoutAMemberLeavesItsDefaultAndDamagedBoolsReadAsTrue) {
  CanopenTestApplication app;
  app.RegisterAll();
  // Written by an older program: the language, the boot time and one flag byte of 2.
  TestBytes content;
  // The count of 3 must match the names, and the framed values follow in the same order as the
  // names: 1036 for the language, 500 for the boot time, 2 for the flag.
  content.U32(1).U16(3).Name("myLanguageId").Name("myBootTime").Name("myVerifyEdsAgainstCodbFlag");
  content.Framed(TestBytes().U32(1036)).Framed(TestBytes().U32(500)).Framed(TestBytes().U8(2));
  content.U32(0);
  TestBytes file;
  // The header carries the Adler-32 and the size of the content, so it can be made only once the
  // content is complete.
  file.U8('Q').U8('S').U8(4).U8(5).U32(TestAdler32(content.myBytes.data(), content.Size())).U32(uint32_t(content.Size()));
  file.Raw(content.myBytes);
  uint32_t size = uint32_t(file.Size());
  uint8_t* data = file.myBytes.data();
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
  ASSERT_TRUE(app.ReadSettings(&stream));
  EXPECT_EQ(app.myVelunt.myLanguageId, 1036u);
  EXPECT_EQ(app.myVelunt.myBootTime, 500u);  // an older file's value is used as stored
  EXPECT_FALSE(app.myVelunt.myPrintAllObjectsFlag);
  EXPECT_EQ(app.myVelunt.myDownloadOption, DownloadToNetwork);
  // The byte is copied out instead of read as a bool: a bool holding 2 has no defined meaning, and
  // a plain truth test could not tell 2 from 1. The reader has to have turned the stored 2 into 1.
  unsigned char flag;
  std::memcpy(&flag, &app.myVelunt.myVerifyEdsAgainstCodbFlag, 1);
  EXPECT_EQ(flag, 1);
}

// Follows one data byte through copy and assignment: 9 in the original, 1 written to the copy, 1
// in the original after assigning back.
TEST_F(VeluntSettingsTest, TheOptionsCopyCarriesEverythingAndAssignsBackWhole) {
  VeluntSettings original;
  DYX_StaticString<512> recent;
  recent.Assign(u"/p/a.kvt");
  ASSERT_TRUE(original.myRecentFiles.Append(recent));
  auto* block = new TEM_ConnectionData();
  block->myId.Assign("sim");
  const uint8_t bytes[] = {9, 8};
  ASSERT_TRUE(block->SetBlock(bytes, 2));
  // The list takes the block over; the test does not delete it.
  ASSERT_TRUE(original.myConnectionSettings.Append(block));

  VeluntSettings copy(original);
  copy.myBootTime = 300;
  copy.myConnectionSettings[0]->myData[0] = 1;  // the copy's own block
  EXPECT_EQ(original.myConnectionSettings[0]->myData[0], 9);
  original = copy;
  EXPECT_EQ(original.myBootTime, 300u);
  // Still one entry: assigning replaces the list instead of adding to it.
  ASSERT_EQ(original.myConnectionSettings.Count(), 1);
  EXPECT_EQ(original.myConnectionSettings[0]->myData[0], 1);
  // Equal contents but different blocks, as each object must be able to go away without taking the
  // other's block with it.
  EXPECT_NE(original.myConnectionSettings[0], copy.myConnectionSettings[0]);
  EXPECT_EQ(std::u16string(original.myRecentFiles[0].myText), u"/p/a.kvt");
}

}  // namespace
