// OptionsView: the settings form, its copy of the settings and the write-back at OK.
#include "views/OptionsView.h"

#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"
#include "app/RIV_Language.h"
#include "app/TEM_Application.h"
#include "canopen/Application.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_PathEdit.h"
#include "views/ValueEntry.h"

namespace {

// Row styles: 0x100 gives a row's label and control the row's help id as tip id; the
// language list is also sorted by name.
constexpr uint32_t kRowStyle = 0x100;
constexpr uint32_t kLanguageStyle = GOW_COMBO_SORT_TEXT | kRowStyle;
constexpr int kMaxLanguages = 128;
constexpr uint32_t kCobIdInvalid = 0x80000000u;  // bit 31 of a PDO COB-ID: the PDO is off

// Help ids of the rows.
enum OptionsTipId : uint32_t {
  kTipLanguage = 9103,
  kTipExportFolder = 9106,
  kTipProfiles = 9203,
  kTipVerifyCodb = 9206,
  kTipExcludeDefaults = 9303,
  kTipDownloadTo = 9403,
  kTipResetToDefault = 9406,
  kTipContinueAtError = 9409,
  kTipBootTime = 9412,
  kTipDisabledCobId = 9503,
  kTipRefreshStatus = 9603,
  kTipPrintAllObjects = 9703,
};

// A bool setting as the check box row's byte; the box only ever stores 0 or 1.
uint8_t* Byte(bool& flag) { return reinterpret_cast<uint8_t*>(&flag); }

bool Clicked(const GOW_Button* button) { return button && button->myClicked; }

}  // namespace

OptionsView::OptionsView(Application* application)
    : RIV_View("OptionsView", "LOC_OPTIONS_NAME", "LOC_OPTIONS_NAME", application, ViewTypeTool, 100, -1),
      myOwner(application) {
  myFlags |= ViewFlagModal | ViewFlagResizable;
  myPreferredWidth = 700;
  myPreferredHeight = 550;
  myButtonMask = ViewButtonHelp | ViewButtonCancel | ViewButtonOk;
  myHelpContext = 9000;
}

namespace {

// The settings the form shows as they are stored; the disabled COB-ID and the polling switch
// are copied apart, each way as it needs.
void CopyPlainSettings(const VeluntSettings& from, VeluntSettings* to) {
  to->myExportPath.Assign(from.myExportPath.Text());
  to->myShowCiaProfiles = from.myShowCiaProfiles;
  to->myVerifyEdsAgainstCodbFlag = from.myVerifyEdsAgainstCodbFlag;
  to->myExcludeDefaultFromDcf = from.myExcludeDefaultFromDcf;
  to->myDownloadOption = from.myDownloadOption;
  to->myResetToDefaultPriorToConfigDownload = from.myResetToDefaultPriorToConfigDownload;
  to->myContinueDownloadAfterErrorResponse = from.myContinueDownloadAfterErrorResponse;
  to->myBootTime = from.myBootTime;
  to->myPrintAllObjectsFlag = from.myPrintAllObjectsFlag;
}

}  // namespace

void OptionsView::CopyIntoForm(const VeluntSettings& from, VeluntSettings* to) {
  CopyPlainSettings(from, to);
  to->myDisabledCobIdValue = from.myDisabledCobIdValue & ~kCobIdInvalid;
  to->myUpdateDeviceStatusWhileOnlineFlag = from.IsPollingEnabled();
}

void OptionsView::CopyBackFromForm(const VeluntSettings& from, VeluntSettings* to) {
  CopyPlainSettings(from, to);
  to->myDisabledCobIdValue = from.myDisabledCobIdValue | kCobIdInvalid;
  to->SetPollingEnabled(from.myUpdateDeviceStatusWhileOnlineFlag);
}

bool OptionsView::CreateContents(GOW_Core* parent) {
  CopyIntoForm(myOwner->myVeluntSettings, &mySettings);
  myShowProfiles = int(mySettings.myShowCiaProfiles);
  myDownloadOption = int(mySettings.myDownloadOption);
  myLanguage = int(myOwner->myVeluntSettings.myLanguageId);

  myForm = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, parent);
  if (!myForm) return false;
  myForm->myRightAnchor = GOW_Anchor{&parent->myWidth, -5};
  GOW_Button* okButton = myStandardButtons[ViewButtonSlotOk];
  myForm->myBottomAnchor = okButton ? GOW_Anchor{&okButton->myTop, -6} : GOW_Anchor{&parent->myHeight, -myButtonAreaHeight};
  myForm->SetColumnWidth(0, 45);
  myForm->SetColumnWidth(1, 55);

  const char16_t* general = DYX_GetText("LOC_OPTIONS_CATEGORY_GENERAL");
  const char16_t* eds = DYX_GetText("LOC_OPTIONS_CATEGORY_EDS");
  const char16_t* dcf = DYX_GetText("LOC_OPTIONS_CATEGORY_DCF");
  const char16_t* download = DYX_GetText("LOC_OPTIONS_CATEGORY_CONFIG_DOWNLOAD");
  const char16_t* pdo = DYX_GetText("LOC_OPTIONS_CATEGORY_PDO");
  const char16_t* online = DYX_GetText("LOC_OPTIONS_CATEGORY_ONLINE");
  const char16_t* summary = DYX_GetText("LOC_OPTIONS_CATEGORY_PROJECT_SUMMARY");

  // The language list: one item per language found, named as its table names itself.
  GOW_FormComboItem languages[kMaxLanguages];
  int languageCount = 0;
  if (gLanguageList) {
    for (RIV_Language* language : gLanguageList->myLanguages) {
      if (languageCount == kMaxLanguages) break;
      languages[languageCount++] = {language->myName.Text(), int(language->myLcid)};
    }
  }
  if (!myForm->AddComboRow(DYX_GetText("LOC_OPTIONS_LANGUAGE"), &myLanguage, general, languages, languageCount,
                           kLanguageStyle, nullptr, nullptr, kTipLanguage))
    return false;

  // The export folder's path edit lives in the general group's list like every row control.
  GOW_FormGroup* generalGroup = myForm->FindOrAddGroup(general, nullptr);
  if (!generalGroup) return false;
  GOW_PathEdit* folder = GOW_PathEdit::Create(generalGroup->myList, mySettings.myExportPath.myText, nullptr);
  if (!folder) return false;
  if (!myForm->AddRow(DYX_GetText("LOC_OPTIONS_EXPORTFOLDER"), mySettings.myExportPath.myText, kTipExportFolder,
                      general, kRowStyle, folder)) {
    delete folder;
    return false;
  }
  myExportFolderRow = NumberRow{this, "LOC_OPTIONS_EXPORTFOLDER", folder, false};
  folder->myRefused = OnPathRefused;
  folder->myRefusedData = &myExportFolderRow;

  const GOW_FormComboItem profiles[] = {
      {DYX_GetText("LOC_OPTIONS_SHOW_EDS_PROFILE_NAME"), int(ShowEdsProfileName)},
      {DYX_GetText("LOC_OPTIONS_HIDE_EDS_PROFILE"), int(HideEdsProfile)},
  };
  const GOW_FormComboItem targets[] = {
      {DYX_GetText("LOC_OPTIONS_DOWNLOAD_MANAGER"), int(DownloadToManager)},
      {DYX_GetText("LOC_OPTIONS_DOWNLOAD_NETWORK"), int(DownloadToNetwork)},
      {DYX_GetText("LOC_OPTIONS_DOWNLOAD_MANAGER_AND_NETWORK"), int(DownloadToManagerAndNetwork)},
  };
  VeluntSettings& s = mySettings;
  bool ok = myForm->AddComboRow(DYX_GetText("LOC_OPTIONS_PROFILES_IN_CATALOGE"), &myShowProfiles, eds, profiles, 2,
                                kRowStyle, nullptr, nullptr, kTipProfiles) &&
            myForm->AddCheckRow(eds, Byte(s.myVerifyEdsAgainstCodbFlag), DYX_GetText("LOC_OPTIONS_VERIFY_CODB"),
                                kRowStyle, nullptr, nullptr, kTipVerifyCodb) &&
            myForm->AddCheckRow(dcf, Byte(s.myExcludeDefaultFromDcf),
                                DYX_GetText("LOC_OPTIONS_EXCLUDE_DEFAULT_VALUES_FROM_DCF"), kRowStyle,
                                OnExcludeDefaultsChanged, this, kTipExcludeDefaults) &&
            myForm->AddComboRow(DYX_GetText("LOC_OPTIONS_DOWNLOAD_CONFIG_DOWNLOAD_TO"), &myDownloadOption, download,
                                targets, 3, kRowStyle, nullptr, nullptr, kTipDownloadTo);
  if (!ok) return false;
  myResetBox = myForm->AddCheckRow(download, Byte(s.myResetToDefaultPriorToConfigDownload),
                                   DYX_GetText("LOC_OPTIONS_RESET_TO_DEFAULT"), kRowStyle, nullptr, nullptr,
                                   kTipResetToDefault);
  ok = myResetBox &&
       myForm->AddCheckRow(download, Byte(s.myContinueDownloadAfterErrorResponse),
                           DYX_GetText("LOC_OPTIONS_CONTINUE_DOWNLOAD_AT_ERROR"), kRowStyle, nullptr, nullptr,
                           kTipContinueAtError) &&
       WatchNumberRow(myForm->AddNumberRow(DYX_GetText("LOC_OPTIONS_BOOT_TIME"), &s.myBootTime, 10, "1..65000", 0,
                                           nullptr, nullptr, download, kRowStyle, kTipBootTime),
                      &myBootTimeRow, "LOC_OPTIONS_BOOT_TIME") &&
       WatchNumberRow(myForm->AddNumberRow(DYX_GetText("LOC_OPTIONS_DISABLED_COBID"), &s.myDisabledCobIdValue, 16,
                                           "0x00000000..0x7FFFFFFF", 0, nullptr, nullptr, pdo, kRowStyle,
                                           kTipDisabledCobId),
                      &myDisabledCobIdRow, "LOC_OPTIONS_DISABLED_COBID") &&
       myForm->AddCheckRow(online, Byte(s.myUpdateDeviceStatusWhileOnlineFlag),
                           DYX_GetText("LOC_OPTIONS_REFRESH_DEVICE_STATUS"), kRowStyle, nullptr, nullptr,
                           kTipRefreshStatus) &&
       myForm->AddCheckRow(summary, Byte(s.myPrintAllObjectsFlag), DYX_GetText("LOC_OPTIONS_PRINT_ALL_OBJECTS"),
                           kRowStyle, nullptr, nullptr, kTipPrintAllObjects);
  if (!ok) return false;
  myForm->Refresh(false);
  return true;
}

void OptionsView::DestroyContents() {
  myForm = nullptr;
  myResetBox = nullptr;
  myNotice.clear();
  myNoticeRow = nullptr;
}

bool OptionsView::WatchNumberRow(GOW_Edit* edit, NumberRow* row, const char* labelKey) {
  if (!edit) return false;
  *row = NumberRow{this, labelKey, edit, false};
  edit->myFilter = OnNumberTyped;
  edit->myFilterData = row;
  edit->myRevert = OnNumberReverted;
  edit->myRevertData = row;
  edit->myRefused = OnNumberRefused;
  edit->myRefusedData = row;
  return true;
}

bool OptionsView::OnNumberTyped(char16_t* text, GOW_Edit*, void* data) {
  static_cast<NumberRow*>(data)->myEmptied = GOW_Edit::HoldsNoNumber(text);
  return true;
}

void OptionsView::OnNumberReverted(GOW_Edit* edit, void* data) {
  auto* row = static_cast<NumberRow*>(data);
  if (!row->myEmptied) return;
  row->myEmptied = false;
  // An emptied number field stands for its old number (the edit showed it again): say so.
  row->myView->myNotice = DYX_TextLine("LOC_OPTIONS_ERROR_VALUE_EMPTY", {DYX_GetText(row->myLabelKey), edit->Text()});
  row->myView->myNoticeRow = row;
}

void OptionsView::OnNumberRefused(GOW_Edit* edit, int why, void* data) {
  auto* row = static_cast<NumberRow*>(data);
  // Boot time 0 or 70000, a disabled COB-ID 0x80000000, a text beyond 32 bits, "014": the
  // field keeps its number, and the view says why rather than letting OK take the old number
  // silently.
  const char16_t* label = DYX_GetText(row->myLabelKey);
  const char16_t* kept = edit->myCommittedText.Str();
  if (why == GOW_EDIT_REFUSED_OUTSIDE_LIST) {
    char16_t range[128];
    DYX_Widen(range, 128, edit->myValueList.Str());
    row->myView->myNotice = DYX_TextLine("LOC_OPTIONS_ERROR_VALUE_RANGE", {label, edit->Text(), range, kept});
  } else if (why == GOW_EDIT_REFUSED_LEADING_ZERO) {
    DYX_NumberSpellings write(edit->Text());
    row->myView->myNotice = DYX_TextLine("LOC_OPTIONS_ERROR_VALUE_LEADING_ZERO",
                                         {label, edit->Text(), write.myDecimal, write.myHexadecimal, kept});
  } else if (why == GOW_EDIT_REFUSED_TOO_LONG) {
    row->myView->myNotice = edit->myRefusal.Str();  // names the field
  } else {
    row->myView->myNotice = DYX_TextLine("LOC_OPTIONS_ERROR_VALUE_TEXT", {label, edit->Text(), kept});
  }
  row->myView->myNoticeRow = row;
  // The field shows its number again, selected: the box that takes the focus from it finds
  // nothing left to refuse, so one refusal is one box.
  edit->ShowKeptValue();
}

void OptionsView::OnPathRefused(GOW_Edit* edit, int, void* data) {
  auto* row = static_cast<NumberRow*>(data);
  // A path edit commits what it holds when it goes: closing with the view (at the program's
  // end, say) it tells no one.
  if (!row->myView->myForm) return;
  // The path edit's reason names the folder, why it cannot be made and the folder kept.
  row->myView->myNotice = edit->myRefusal.Str();
  row->myView->myNoticeRow = row;
  edit->ShowKeptValue();
}

bool OptionsView::OnExcludeDefaultsChanged(GOW_CheckBox* box, void* data) {
  auto* view = static_cast<OptionsView*>(data);
  if (box->myChecked && view->myResetBox && !view->myResetBox->myChecked) {
    view->myResetBox->SetState(GOW_CHECKED);
    view->myResetBox->Invalidate();
  }
  return true;
}

void OptionsView::Update() {
  if (!myNotice.empty()) {
    std::u16string notice;
    notice.swap(myNotice);
    NumberRow* row = myNoticeRow;
    myNoticeRow = nullptr;
    // A click on OK that made the field refuse its text (by taking the focus from it) does not
    // close the view as if the value was taken: the view stays open on the field.
    if (GOW_Button* ok = myStandardButtons[ViewButtonSlotOk]) ok->myClicked = 0;
    myOwner->LogLine(RefusalLogLine(notice).c_str());
    myOwner->ShowMessageBox(notice.c_str(), this, 0);
    if (row && row->myEdit) row->myEdit->TakeFocus();
    return;
  }
  if (!Clicked(myStandardButtons[ViewButtonSlotOk])) return;
  mySettings.myShowCiaProfiles = EdsCatalogShowProfileType(myShowProfiles);
  mySettings.myDownloadOption = DownloadOptionsType(myDownloadOption);
  CopyBackFromForm(mySettings, &myOwner->myVeluntSettings);
  myOwner->myVeluntSettings.myLanguageId = uint32_t(myLanguage);
  myOwner->SetLanguage(uint32_t(myLanguage));
  // The settings change how descriptions, DCFs and the catalog look: every view catches up,
  // without an undo step (the project itself did not change).
  gCurrentApplication = myOwner;
  if (myOwner->OnConfigChanged(true)) myOwner->AfterConfigChanged(true);
  myOwner->RefreshProject(false);
  // Accepted settings are kept now, not only at the program's end.
  myOwner->SaveAcceptedSettings();
}
