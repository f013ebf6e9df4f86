// RIV_ApplicationDataManager: changing the language (the tables, the listeners, the views)
// and the help file name that follows it.
#include "app/RIV_ApplicationDataManager.h"

#include <string>

#include "app/RIV_Language.h"
#include "app/RIV_View.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

void RIV_ApplicationDataManager::SetLanguage(uint32_t lcid) {
  RIV_Language* language = RIV_Language::FindLanguage(lcid, gLanguageList);
  if (!language && gLanguageList) language = gLanguageList->myDefault;
  RIV_Language::LoadLanguage(gLanguageList, language);
  // By index: a listener may register another one, which moves the array.
  for (int32_t i = 0; i < myLanguageListeners.Count(); ++i) {
    RIV_LanguageListener listener = myLanguageListeners[i];
    if (listener.myCallback) listener.myCallback(lcid, listener.myUserData);
  }
  for (RIV_View* view = myFirstView; view; view = view->myNext) {
    // The buttons every open view has follow the language as its own texts do.
    RIV_View::RefreshButtonTexts(view);
    view->OnLanguageChanged();
  }
  LoadHelpFileName();
}

bool RIV_ApplicationDataManager::LoadHelpFileName() {
  const char16_t* text = u"";
  if (DYX_GlobalLocalization) {
    DYX_QuietScope quiet;  // a build without a help file has no such key
    if (const DYX_LocEntry* entry = DYX_GlobalLocalization->FindEntry("HELPFILE")) text = entry->myText.Str();
  }
  DYX_String name;
  const RIV_LanguageList* list = gLanguageList;
  if (text[0] && list && list->myLanguages.Count() > 0 && list->myLanguages[0]->myFiles.Count() > 0) {
    // The key's text is data: it names one file in the Languages folder and never climbs out.
    DYX_String file;
    if (!file.Assign(text) || !DYX_MakeSafeFileName(&file)) return false;
    std::u16string folder = DYX_FromUtf8(DYX_DirectoryPartA(list->myLanguages[0]->myFiles[0]->Str()));
    if (!name.Format(u"%ls/%ls", folder.c_str(), file.Str())) return false;
  }
  if (!myHelpFileName.Assign(name.Str())) return false;
  for (RIV_View* view = myFirstView; view; view = view->myNext) RIV_View::SetDialogHelp(view);
  return true;
}
