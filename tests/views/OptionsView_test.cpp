// The options view: OK copies every setting back (the disabled COB-ID with bit 31), switching
// the exclude-defaults option on forces reset-to-default, Cancel changes nothing, and the
// number rows refuse values outside their ranges.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Edit.h"
#include "tests/platform/KeySequence.h"
#include "tests/views/ToolViewFixture.h"
#include "views/OptionsView.h"
#include "app/RIV_Language.h"
#include "platform/PLT_Scale.h"
#include "tests/support/LongTexts.h"
#include "tests/views/WholeTexts.h"

namespace {

void Click(GOW_Core* component) {
  int x = component->myWidth / 2, y = component->myHeight / 2;
  PLT_TestMouse(component->myWindow, PLT_TEST_MOVE, x, y);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_DOWN, x, y);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_UP, x, y);
}

}  // namespace

class OptionsViewTest : public ToolViewFixture {
 protected:
  void MakeViews() override { myView = std::make_unique<OptionsView>(myApp.get()); }
  void DestroyViews() override { myView.reset(); }

  void Open() {
    ASSERT_NE(myApp->OpenView(myView.get()), nullptr) << std::hex << DYX_GetLastError();
    Tick();
    ASSERT_NE(myView->myForm, nullptr);
  }
  void ClickAndTick(GOW_Core* component) {
    Click(component);
    Tick();
  }
  template <typename T>
  T* Control(const void* variable) {
    return static_cast<T*>(myView->myForm->FindControl(variable));
  }
  VeluntSettings& Settings() { return myApp->myVeluntSettings; }

  std::unique_ptr<OptionsView> myView;
};

TEST_F(OptionsViewTest, OkCopiesEachSettingBackWithTheDisabledCobIdMarkedInvalid) {
  Settings().myDisabledCobIdValue = 0x8000057F;
  Open();
  EXPECT_EQ(myView->mySettings.myDisabledCobIdValue, 0x57Fu);  // shown without bit 31
  VeluntSettings& s = myView->mySettings;
  s.myExportPath.Assign(u"/srv/exports");
  myView->myShowProfiles = HideEdsProfile;
  s.myVerifyEdsAgainstCodbFlag = true;
  s.myExcludeDefaultFromDcf = false;
  myView->myDownloadOption = DownloadToManagerAndNetwork;
  s.myResetToDefaultPriorToConfigDownload = false;
  s.myContinueDownloadAfterErrorResponse = true;
  s.myBootTime = 4500;
  s.myDisabledCobIdValue = 0x5FF;
  s.myUpdateDeviceStatusWhileOnlineFlag = false;
  s.myPrintAllObjectsFlag = true;
  myView->myLanguage = 1031;
  myApp->myRecorder.myCalls.clear();
  ClickAndTick(myView->myStandardButtons[ViewButtonSlotOk]);

  EXPECT_FALSE(myView->IsOpen());
  const VeluntSettings& a = Settings();
  EXPECT_TRUE(a.myExportPath == u"/srv/exports");
  EXPECT_EQ(a.myShowCiaProfiles, HideEdsProfile);
  EXPECT_TRUE(a.myVerifyEdsAgainstCodbFlag);
  EXPECT_FALSE(a.myExcludeDefaultFromDcf);
  EXPECT_EQ(a.myDownloadOption, DownloadToManagerAndNetwork);
  EXPECT_FALSE(a.myResetToDefaultPriorToConfigDownload);
  EXPECT_TRUE(a.myContinueDownloadAfterErrorResponse);
  EXPECT_EQ(a.myBootTime, 4500u);
  EXPECT_EQ(a.myDisabledCobIdValue, 0x800005FFu);
  EXPECT_FALSE(a.IsPollingEnabled());
  EXPECT_TRUE(a.myPrintAllObjectsFlag);
  EXPECT_EQ(a.myLanguageId, 1031u);
  // The views caught up with the new settings, the catalog among them.
  std::vector<std::string>& calls = myApp->myRecorder.myCalls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshCurrentTab:1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RefreshCatalog"), calls.end());
}

TEST_F(OptionsViewTest, CancelLeavesTheLanguageAndEverySettingAsTheyWere) {
  Settings().myLanguageId = 1033;
  Open();
  myView->myLanguage = 1031;
  myView->mySettings.myBootTime = 9;
  myView->mySettings.myExportPath.Assign(u"/elsewhere");
  ClickAndTick(myView->myStandardButtons[ViewButtonSlotCancel]);
  EXPECT_FALSE(myView->IsOpen());
  EXPECT_EQ(Settings().myLanguageId, 1033u);
  EXPECT_EQ(Settings().myBootTime, kDefaultBootTime);
  EXPECT_FALSE(Settings().myExportPath == u"/elsewhere");
}

TEST_F(OptionsViewTest, ExcludingDefaultsSwitchesResetToDefaultOnButNotOffAgain) {
  Settings().myExcludeDefaultFromDcf = false;
  Settings().myResetToDefaultPriorToConfigDownload = false;
  Open();
  auto* exclude = Control<GOW_CheckBox>(&myView->mySettings.myExcludeDefaultFromDcf);
  ASSERT_NE(exclude, nullptr);
  ASSERT_EQ(myView->myResetBox, Control<GOW_CheckBox>(&myView->mySettings.myResetToDefaultPriorToConfigDownload));
  ClickAndTick(exclude);
  EXPECT_TRUE(myView->mySettings.myExcludeDefaultFromDcf);
  EXPECT_TRUE(myView->mySettings.myResetToDefaultPriorToConfigDownload);
  EXPECT_TRUE(myView->myResetBox->myChecked);
  ClickAndTick(exclude);
  EXPECT_FALSE(myView->mySettings.myExcludeDefaultFromDcf);
  EXPECT_TRUE(myView->mySettings.myResetToDefaultPriorToConfigDownload);
  // Nothing reached the application before OK.
  EXPECT_FALSE(Settings().myResetToDefaultPriorToConfigDownload);
}

TEST_F(OptionsViewTest, NumberRowsRefuseValuesOutsideTheirRanges) {
  Open();
  struct Case {
    uint32_t* myBinding;
    const char16_t* myText;
    bool myTaken;
    uint32_t myValue;
  };
  VeluntSettings& s = myView->mySettings;
  const Case cases[] = {
      {&s.myBootTime, u"65000", true, 65000},
      {&s.myBootTime, u"65001", false, 65000},
      {&s.myBootTime, u"0", false, 65000},
      {&s.myBootTime, u"1", true, 1},
      {&s.myDisabledCobIdValue, u"0x7FFFFFFF", true, 0x7FFFFFFF},
      {&s.myDisabledCobIdValue, u"0x80000000", false, 0x7FFFFFFF},
      {&s.myDisabledCobIdValue, u"0x000005FF", true, 0x5FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DYX_ToUtf8(c.myText));
    auto* edit = Control<GOW_Edit>(c.myBinding);
    ASSERT_NE(edit, nullptr);
    edit->SetText(c.myText, false);
    edit->Commit();
    EXPECT_EQ(*c.myBinding, c.myValue);
    if (!c.myTaken) edit->SetText(edit->myCommittedText.Str(), false);
  }
}

// Typed faster than the tick: a boot time, Tab, a COB-ID, Escape. The Escape reverts only the
// COB-ID field; the boot time stays for OK, and only a second Escape cancels the view.
TEST_F(OptionsViewTest, AnEscapeInAFieldRevertsItAndKeepsTheOtherChangesOfTheView) {
  for (bool secondEscape : {false, true}) {
    SCOPED_TRACE(secondEscape ? "then Escape" : "then OK");
    const uint32_t bootTime = Settings().myBootTime;
    const uint32_t cobId = Settings().myDisabledCobIdValue;
    Open();
    auto* boot = Control<GOW_Edit>(&myView->mySettings.myBootTime);
    ASSERT_NE(boot, nullptr);
    SetFocus(boot->myWindow);
    Tick();
    QueueKeySequence(u"4500\t123\x1b");
    for (int i = 0; i < 4; ++i) Tick();
    ASSERT_TRUE(myView->IsOpen()) << "one Escape cancelled the view";
    EXPECT_EQ(myView->mySettings.myBootTime, 4500u);
    EXPECT_EQ(myView->mySettings.myDisabledCobIdValue, cobId & 0x7FFFFFFFu);
    if (secondEscape) QueueKeySequence(u"\x1b");
    else Click(myView->myStandardButtons[ViewButtonSlotOk]);
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_FALSE(myView->IsOpen());
    EXPECT_EQ(Settings().myBootTime, secondEscape ? bootTime : 4500u);
    EXPECT_EQ(Settings().myDisabledCobIdValue, cobId);
  }
}

// A number typed key by key that the row refuses (outside its range, or a pattern beyond 32
// bits) keeps the old number, and OK does not close the view as if it was taken: the view
// says why and stays open on the field. A number too long for its range is typed whole, never
// cut to one that fits ("100000" is no 10000).
TEST_F(OptionsViewTest, ARefusedNumberSaysWhyAndOkKeepsTheViewOpenOnTheField) {
  struct Case {
    bool bootTime;
    const char16_t* typed;
    const char* told;
  };
  const Case kCases[] = {
      {true, u"0", "The value 0 lies outside 1..65000 of \"Boot time (ms)\"; the old value 4500 stays."},
      {true, u"70000", "The value 70000 lies outside 1..65000"},
      {true, u"100000", "The value 100000 lies outside 1..65000"},
      {false, u"0x80000000", "The value 0x80000000 lies outside 0x00000000..0x7FFFFFFF of \"COB-ID of a disabled PDO\""},
      {false, u"0x1234567890", "The value 0x1234567890 lies outside 0x00000000..0x7FFFFFFF of \"COB-ID of a disabled PDO\"; the old value 0x5FF stays."},
      {true, u"1,5", "The text 1,5 is no number for \"Boot time (ms)\"; the old value 4500 stays."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(DYX_ToUtf8(c.typed));
    Settings().myBootTime = 4500;
    Settings().myDisabledCobIdValue = 0x800005FF;
    Open();
    VeluntSettings& s = myView->mySettings;
    auto* edit = Control<GOW_Edit>(c.bootTime ? &s.myBootTime : &s.myDisabledCobIdValue);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit->myWindow);
    Tick();
    SendMessage(edit->myWindow, EM_SETSEL, 0, -1);
    QueueKeySequence(c.typed);
    Tick();
    ASSERT_EQ(DYX_ToUtf8(edit->Text()), DYX_ToUtf8(c.typed)) << "typed whole";
    PLT_TakeMessageBoxRecords();
    ClickAndTick(myView->myStandardButtons[ViewButtonSlotOk]);
    ASSERT_TRUE(myView->IsOpen()) << "OK closed the view over a refused number";
    std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(DYX_ToUtf8(boxes[0].text.c_str()).find(c.told), std::string::npos) << DYX_ToUtf8(boxes[0].text.c_str());
    EXPECT_EQ(GetFocus(), edit->myWindow) << "the focus is back on the field";
    // OK again takes the number the field kept.
    ClickAndTick(myView->myStandardButtons[ViewButtonSlotOk]);
    EXPECT_FALSE(myView->IsOpen());
    EXPECT_EQ(Settings().myBootTime, 4500u);
    EXPECT_EQ(Settings().myDisabledCobIdValue, 0x800005FFu);
  }
}

// An export folder that cannot be made (a file stands where one of its folders would be) is
// refused as the number rows refuse: the reason in a box and in the info log, the folder
// kept shown selected in the field, which keeps the focus; OK then takes the folder kept.
TEST_F(OptionsViewTest, AnExportFolderThatCannotBeMadeIsRefusedWithItsReasonAndTheFolderKept) {
  const std::string blocker = WriteFile("a-file", "x");
  const std::u16string typed = DYX_FromUtf8((blocker + "/exports").c_str());
  const std::u16string kept = DYX_FromUtf8((myFolder + "/exports").c_str());
  Settings().myExportPath.Assign(kept.c_str());
  Open();
  auto* folder = Control<GOW_Edit>(myView->mySettings.myExportPath.myText);
  ASSERT_NE(folder, nullptr);
  SetFocus(folder->myWindow);
  Tick();
  SendMessage(folder->myWindow, EM_SETSEL, 0, -1);
  PLT_TakeMessageBoxRecords();
  size_t logged = myApp->myRecorder.myLog.size();
  QueueKeySequence(typed.c_str());
  Tick();  // the completion list offers nothing inside a file
  QueueKeySequence(u"\t");
  Tick();
  const std::string why = "The folder " + blocker + " cannot be made (" + std::strerror(EEXIST) +
                          "); the old path " + DYX_ToUtf8(kept.c_str()) + " stays.";
  std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u) << DYX_ToUtf8(folder->Text());
  EXPECT_EQ(DYX_ToUtf8(boxes[0].text.c_str()), why);
  ASSERT_EQ(myApp->myRecorder.myLog.size(), logged + 1);
  EXPECT_EQ(DYX_ToUtf8(myApp->myRecorder.myLog.back().c_str()), "Error: " + why);
  // The folder kept, the focus on it, and selected whenever the user comes back to it: the
  // next keys replace it.
  EXPECT_EQ(DYX_ToUtf8(folder->Text()), DYX_ToUtf8(kept.c_str()));
  EXPECT_EQ(GetFocus(), folder->myWindow);
  SetFocus(Control<GOW_Edit>(&myView->mySettings.myBootTime)->myWindow);
  Tick();
  SetFocus(folder->myWindow);
  Tick();
  DWORD start = 1, end = 0;
  SendMessage(folder->myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, DWORD(kept.size()));
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  EXPECT_FALSE(std::filesystem::exists(blocker + "/exports"));
  ClickAndTick(myView->myStandardButtons[ViewButtonSlotOk]);
  EXPECT_FALSE(myView->IsOpen());
  EXPECT_TRUE(Settings().myExportPath == kept.c_str());
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

TEST_F(OptionsViewTest, WithTextsAThirdLongerEveryRowIsWholeAtItsFirstSize) {
  // The test language whose texts are a third longer, chosen among the languages found,
  // with the view at its first-start size at the display's scale and at twice it: every
  // header, label and control text whole, no sideways scrolling.
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  PointTextHandlesAtTables();
  RIV_LanguageList languages;
  for (auto [lcid, name] : {std::pair<uint32_t, const char*>{RIV_DefaultLcid, "English"}, {kLongTextsLcid, kLongTextsName}}) {
    auto* language = new RIV_Language;
    language->myLcid = lcid;
    language->myName.Assign(DYX_FromUtf8(name).c_str());
    languages.myLanguages.Append(language);
  }
  languages.myDefault = languages.myLanguages[0];
  gLanguageList = &languages;
  Settings().myLanguageId = kLongTextsLcid;
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << scale << "x");
    PLT_SetTestDisplayScale(scale);
    Open();
    GOW_Form* form = myView->myForm;
    EXPECT_FALSE(form->myHBarShown) << "the form needs " << form->NeededWidth() << " of " << form->myViewportWidth;
    EXPECT_GT(wholetexts::ExpectFormTextsWhole(form), 10);
    myApp->CloseView(myView->myId);
    Tick();
  }
  PLT_SetTestDisplayScale(0);
  gLanguageList = nullptr;
}

// Settings accepted with OK are in settings.dat at once, not only when the program ends; a
// Cancel writes nothing.
TEST_F(OptionsViewTest, OkWritesTheSettingsFileAtOnceAndCancelWritesNothing) {
  const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tarvo/ZEK CANopen/settings.dat";
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    std::remove(settings.c_str());
    Open();
    myView->mySettings.myBootTime = 4321;
    ClickAndTick(myView->myStandardButtons[ok ? ViewButtonSlotOk : ViewButtonSlotCancel]);
    EXPECT_FALSE(myView->IsOpen());
    EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
    if (!ok) {
      EXPECT_NE(access(settings.c_str(), F_OK), 0);
      continue;
    }
    Settings().myBootTime = kDefaultBootTime;
    EXPECT_TRUE(myApp->LoadSettings()) << std::hex << DYX_GetLastError();
    EXPECT_EQ(Settings().myBootTime, 4321u);
  }
}
