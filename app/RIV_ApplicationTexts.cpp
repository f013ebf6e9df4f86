// RIV_ApplicationTexts: changing the language, the help file name, and the lookup that turns
// an error code into the text shown to the user.
#include "app/RIV_ApplicationTexts.h"

#include <string>

#include "app/RIV_ErrorTable.h"
#include "app/RIV_FrameworkErrorTable.h"
#include "app/RIV_Language.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

namespace {

// Each thread formats its error texts into its own buffer: the online workers look texts up
// while the GUI thread does.
thread_local char16_t tErrorText[RIV_ErrorTextCapacity];

// Appends as much of text as fits behind *length, keeping room for the terminator.
void AppendCut(char16_t* buffer, int32_t* length, const char16_t* text) {
  while (*text && *length < RIV_ErrorTextCapacity - 1) buffer[(*length)++] = *text++;
  buffer[*length] = 0;
}

// The text of a table entry, or null when the code has none there. An entry whose key is
// missing from every loaded table has an empty text; the search goes on, so that the user
// still sees a text (at worst the unknown-error text) rather than nothing.
const char16_t* TableText(const RIV_ErrorTableEntry* table, int32_t count, uint32_t code) {
  const RIV_ErrorTableEntry* entry = RIV_FindErrorEntry(table, count, code);
  if (!entry || !entry->myText.Text() || !entry->myText.Text()[0]) return nullptr;
  return entry->myText.Text();
}

}  // namespace

void RIV_ApplicationTexts::ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare) {
  // A cancelled dialog or operation is not a failure to tell the user about.
  if ((code ? code : DYX_GetLastError()) == RIV_LOC_ERR_USER_ABORT) return;
  const char16_t* text = GetErrorText(code, detail);
  if (!text[0]) return;
  ShowMessageBox(text, owner, spare);
}

void RIV_ApplicationTexts::SetLanguage(uint32_t lcid) {
  RIV_Language* language = RIV_Language::FindLanguage(lcid, gLanguageList);
  if (!language && gLanguageList) language = gLanguageList->myDefault;
  RIV_Language::LoadLanguage(gLanguageList, language);
  // By index: a listener may register another one, which moves the array.
  for (int32_t i = 0; i < myLanguageListeners.Count(); ++i) {
    LanguageListener listener = myLanguageListeners[i];
    listener.myCallback(lcid, listener.myUserData);
  }
  NotifyViewsOfLanguageChange();
  LoadHelpFileName();
}

bool RIV_ApplicationTexts::AddLanguageListener(RIV_LanguageCallback callback, void* userData) {
  if (!callback) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  return myLanguageListeners.Append({callback, userData});  // out of memory: reported
}

bool RIV_ApplicationTexts::LoadHelpFileName() {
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
  SetHelpFileOfViews(myHelpFileName.Str());
  return true;
}

bool RIV_ApplicationTexts::LoadErrorTables() {
  myApplicationErrorTable = nullptr;
  myApplicationErrorCount = 0;
  myFrameworkErrorTable = nullptr;
  myFrameworkErrorCount = 0;
  if (!GetFrameworkErrorTable(&myFrameworkErrorTable, &myFrameworkErrorCount)) return false;
  if (!GetErrorTable(&myApplicationErrorTable, &myApplicationErrorCount)) return false;
  LoadHelpFileName();
  return true;
}

const char16_t* RIV_ApplicationTexts::GetErrorText(uint32_t code, const char16_t* detail) const {
  DYX_StaticString<256> lastDetail;
  if (code == 0) {
    code = DYX_GetLastError();
    if (code == 0) return u"";
    lastDetail = DYX_GetLastErrorText();
    detail = lastDetail.Text();
  }
  const char16_t* text = TableText(myApplicationErrorTable, myApplicationErrorCount, code);
  if (!text) text = TableText(myFrameworkErrorTable, myFrameworkErrorCount, code);
  if (!text) {
    RIV_ConnectionErrorStringFn plugin = myConnectionErrorString.load();
    if (plugin) text = plugin(code);
    if (text && !text[0]) text = nullptr;
  }
  if (!text) text = DYX_GetText("RIV_LOC_ERR_UNKNOWN");
  if (!detail || !detail[0]) return text;
  // "%ls (%ls)" of text and detail, cut to the buffer rather than lost: an error too long
  // for the buffer still shows its beginning.
  int32_t length = 0;
  AppendCut(tErrorText, &length, text);
  AppendCut(tErrorText, &length, u" (");
  AppendCut(tErrorText, &length, detail);
  AppendCut(tErrorText, &length, u")");
  return tErrorText;
}
