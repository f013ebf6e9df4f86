// RIV_Language: scanning the Languages folder into the language list, finding a language by
// LCID with its fall-backs, and loading a language's tables over the default language's.
#include "app/RIV_Language.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/RIV_LocString.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

RIV_LanguageList* gLanguageList = nullptr;

namespace {

// The primary language is the low 10 bits of an LCID: 1031 (de-DE) and 2055 (de-CH) share 7.
constexpr uint32_t kPrimaryLanguageMask = 0x3FF;

int CompareFile(DYX_AsciiString* const& file, const char* path) { return std::strcmp(file->Str(), path); }

// The language of exactly this LCID in the list, or null.
RIV_Language* LanguageOfLcid(const RIV_LanguageList* list, uint32_t lcid) {
  for (RIV_Language* language : list->myLanguages)
    if (language->myLcid == lcid) return language;
  return nullptr;
}

// Appends a new, empty language; a new LCID 1033 becomes the default language.
RIV_Language* AddLanguage(RIV_LanguageList* list, uint32_t lcid, const char16_t* name) {
  auto* language = new (std::nothrow) RIV_Language;
  if (!language) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  language->myLcid = lcid;
  language->myName.Assign(name);
  if (!list->myLanguages.Append(language)) {  // reported
    delete language;
    return nullptr;
  }
  if (lcid == RIV_DefaultLcid) list->myDefault = language;
  return language;
}

// Keeps the first file that could not be read, with the last error its reader left.
void NoteUnreadable(RIV_LanguageList* list, const char* path) {
  if (!list->myUnreadableFile.IsEmpty()) return;
  list->myUnreadableFile.Assign(DYX_FromUtf8(path).c_str());
  list->myUnreadableError = DYX_GetLastError();
  list->myUnreadableReason = DYX_GetLastSystemError();
}

// True when every file loaded.
bool LoadFiles(RIV_LanguageList* list, const RIV_Language* language) {
  bool all = true;
  for (const DYX_AsciiString* file : language->myFiles) {
    if (DYX_GlobalLocalization->LoadTable(file->Str())) continue;
    NoteUnreadable(list, file->Str());
    all = false;
  }
  return all;
}

}  // namespace

bool RIV_Language::InitLanguages() {
  if (gLanguageList) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!DYX_Localization::Create()) return false;
  gLanguageList = new (std::nothrow) RIV_LanguageList;
  if (!gLanguageList) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (ScanLanguageFiles()) return true;
  delete gLanguageList;
  gLanguageList = nullptr;
  return false;
}

bool RIV_Language::ScanLanguageFiles() {
  RIV_LanguageList* list = gLanguageList;
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  list->myDefault = nullptr;
  list->myUnreadableFile.Clear();
  char folder[DYX_PathCapacity];
  const char* languages = DYX_AbsolutePathA("Languages");
  if (!languages) return false;  // reported
  DYX_ACopy(folder, sizeof folder, languages);
  char pattern[DYX_PathCapacity];
  if (!DYX_Format(pattern, sizeof pattern, "%s/*.loc", folder)) return false;
  DYX_DirectoryListingA listing;
  if (!DYX_ListDirectoryA(&listing, pattern)) return false;  // no folder: reported

  for (const DYX_DirectoryEntryA* entry : listing) {
    if (entry->myIsDirectory) continue;
    char path[DYX_PathCapacity];
    uint32_t lcid = 0;
    char16_t name[64];
    if (!DYX_Format(path, sizeof path, "%s/%s", folder, entry->myName.Str())) continue;
    if (!DYX_Localization::ReadTableHeader(path, &lcid, name)) {
      NoteUnreadable(list, path);
      continue;
    }
    RIV_Language* language = LanguageOfLcid(list, lcid);
    if (!language) language = AddLanguage(list, lcid, name);
    if (!language || !language->AddFile(path)) return false;  // reported
  }
  LoadLanguage(list, list->myDefault);
  return true;
}

bool RIV_Language::AddFile(const char* path) {
  auto* file = new (std::nothrow) DYX_AsciiString;
  if (!file) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (file->Assign(path) && myFiles.InsertSortedWith(file, path, CompareFile)) return true;
  delete file;  // out of memory or the same path twice (RIV_LOC_ERR_ILLEGAL), reported
  return false;
}

RIV_Language* RIV_Language::FindLanguage(uint32_t lcid, const RIV_LanguageList* list) {
  if (!list) return nullptr;
  if (RIV_Language* exact = LanguageOfLcid(list, lcid)) return exact;
  for (RIV_Language* language : list->myLanguages)
    if ((language->myLcid & kPrimaryLanguageMask) == (lcid & kPrimaryLanguageMask)) return language;
  return nullptr;
}

void RIV_Language::LoadLanguage(RIV_LanguageList* list, const RIV_Language* language) {
  // Without a language list (no start-up scan, as in a tool that loads a table itself)
  // there is nothing to choose from: the tables loaded stay.
  if (list && DYX_GlobalLocalization) {
    // Workers look texts up meanwhile: they see the old tables until the new ones are
    // complete, never none.
    DYX_GlobalLocalization->BeginUpdate();
    DYX_GlobalLocalization->UnloadAll();
    const RIV_Language* fallback = list->myDefault;
    list->myDefaultLoaded = fallback && LoadFiles(list, fallback);
    // Loaded last, the chosen language's texts win over the default's for equal keys.
    if (language && language != fallback) LoadFiles(list, language);
    DYX_GlobalLocalization->EndUpdate();
  }
  RIV_LocString::RefreshAll();
}

std::u16string RIV_Language::UnreadableTablesText(const RIV_LanguageList* list) {
  if (!list || list->myDefaultLoaded || list->myUnreadableFile.IsEmpty()) return u"";
  std::u16string text = u"The language table ";
  text += list->myUnreadableFile.Str();
  text += u" cannot be read (";
  if (list->myUnreadableReason) {
    char reason[128];
    text += DYX_FromUtf8(DYX_SystemErrorText(list->myUnreadableReason, reason, sizeof reason));
  } else {
    char code[16];
    DYX_Format(code, sizeof code, "error %X", list->myUnreadableError);
    text += DYX_FromUtf8(code);
  }
  text += u"): the program's texts are missing.";
  return text;
}

std::vector<std::u16string> RIV_Language::TextInEveryLanguage(const RIV_LanguageList* list, const char* key) {
  std::vector<std::u16string> texts;
  if (!list) return texts;
  DYX_QuietScope quiet;  // a language without the key has no text for it, and says nothing
  for (const RIV_Language* language : list->myLanguages) {
    for (const DYX_AsciiString* file : language->myFiles) {
      std::u16string text;
      if (!DYX_Localization::ReadTableText(file->Str(), key, &text)) continue;
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
    }
  }
  return texts;
}

void RIV_Language::FreeLanguages() {
  delete gLanguageList;
  gLanguageList = nullptr;
  // No handle may point into the tables once they are freed: without tables every handle
  // shows "" first. Every key is missing then, which is expected here and not worth a report
  // per handle.
  DYX_Localization* tables = DYX_GlobalLocalization;
  DYX_GlobalLocalization = nullptr;
  {
    DYX_QuietScope quiet;
    RIV_LocString::RefreshAll();
  }
  DYX_GlobalLocalization = tables;
  DYX_Localization::Destroy();
}
