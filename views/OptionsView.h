// OptionsView: the Tools menu's modal form of the application settings and the language.
// The form edits the view's own copy; only OK writes it back, applies the language and
// refreshes the project, so Cancel leaves everything as it was.
#pragma once

#include <cstdint>
#include <string>

#include "app/RIV_View.h"
#include "canopen/VeluntSettings.h"

class Application;
class GOW_CheckBox;
class GOW_Form;

class GOW_Edit;

class OptionsView : public RIV_View {
 public:
  // A number row: its label's key, its edit and whether the user emptied its field. An
  // emptied field keeps the old number, and so does a number the row refuses (outside its
  // range, or no number); the view says why and keeps the focus on the field, and OK does not
  // close the view over the refusal.
  struct NumberRow {
    OptionsView* myView = nullptr;
    const char* myLabelKey = nullptr;
    GOW_Edit* myEdit = nullptr;
    bool myEmptied = false;  // the field holds no number: emptied, or "0x" alone
  };

  explicit OptionsView(Application* application);

  // Copies the settings in, then the form with one row per setting.
  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override;
  // OK: the copy goes back into the application's settings, the language is applied and
  // the project refreshed; the standard handling then closes the view.
  void Update() override;

  // The exclude-defaults box turned on switches reset-to-default on as well: values left out
  // of the DCF because they equal the defaults only hold after the nodes were reset to
  // their defaults. Never vetoes.
  static bool OnExcludeDefaultsChanged(GOW_CheckBox* box, void* view);

  // The eleven options of the view (export folder and ten values) from one settings object
  // into another; the disabled COB-ID's bit 31 is cleared on the way into the form and set
  // on the way back.
  static void CopyIntoForm(const VeluntSettings& from, VeluntSettings* to);
  static void CopyBackFromForm(const VeluntSettings& from, VeluntSettings* to);

  Application* myOwner = nullptr;       //: the application whose settings are edited
  VeluntSettings mySettings;            //: the copy the form edits
  // The combo rows bind int keys: the two choice settings are edited here and go into the
  // copy at OK.
  int myLanguage = 0;                   //: LCID being edited
  int myShowProfiles = 0;               //: EdsCatalogShowProfileType
  int myDownloadOption = 0;             //: DownloadOptionsType
  GOW_Form* myForm = nullptr;
  GOW_CheckBox* myResetBox = nullptr;   //: the reset-to-default box, switched on by the callback
  NumberRow myBootTimeRow;
  NumberRow myDisabledCobIdRow;
  NumberRow myExportFolderRow;          //: the export folder's path edit (refused as a number is)
  std::u16string myNotice;              //: why a field kept its number, told at the next tick
  NumberRow* myNoticeRow = nullptr;     //: the row it is about, which gets the focus back

 private:
  // The number row's edit callbacks: typing notes an empty field, the revert that follows it
  // leaves the notice.
  static bool OnNumberTyped(char16_t* text, GOW_Edit* edit, void* row);
  static void OnNumberReverted(GOW_Edit* edit, void* row);
  static void OnNumberRefused(GOW_Edit* edit, int why, void* row);
  // A path the export folder's edit refuses (a folder that cannot be made): its reason, said
  // as a number's, the folder kept.
  static void OnPathRefused(GOW_Edit* edit, int why, void* row);
  bool WatchNumberRow(GOW_Edit* edit, NumberRow* row, const char* labelKey);
};
