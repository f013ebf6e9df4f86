// RIV_Language: one language found in the Languages folder beside the program, with its .loc
// files; the process-wide language list, and choosing and loading a language with its
// fall-backs (the primary language, then English).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"

struct RIV_LanguageList;

// The LCID of the default language, whose tables are loaded under every other language.
inline constexpr uint32_t RIV_DefaultLcid = 1033;

class RIV_Language {
 public:
  RIV_Language() = default;
  ~RIV_Language() { myFiles.DeleteAll(); }
  RIV_Language(const RIV_Language&) = delete;
  RIV_Language& operator=(const RIV_Language&) = delete;

  // Start-up: creates the localisation tables and the language list, scans the Languages
  // folder and loads the default language. A list already there: RIV_LOC_ERR_INTERNAL.
  // On failure no list is left.
  static bool InitLanguages();
  // Fills the list from the headers of "Languages/*.loc" beside the program and loads the
  // default language. No folder: RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY. A file whose
  // header can't be read is passed over (the list keeps the first one and why).
  static bool ScanLanguageFiles();
  // The first language of the LCID, else the first of its primary language (the low 10
  // bits: 2055 finds 1031), else null.
  static RIV_Language* FindLanguage(uint32_t lcid, const RIV_LanguageList* list);
  // Unloads every table, loads the default language's files, then the language's own (when
  // it is another), so that its texts win and the default fills the gaps; then every text
  // handle is refreshed. A file that fails to load is passed over (the list keeps the first
  // one and why). Without a list the loaded tables stay as they are.
  static void LoadLanguage(RIV_LanguageList* list, const RIV_Language* language);
  // When a language file could not be read and the default language's texts are missing
  // for it (the program would show no texts, or another language's without its gaps
  // filled), what to tell the user, in English since no table says it: the file and why.
  // Empty otherwise.
  static std::u16string UnreadableTablesText(const RIV_LanguageList* list);
  // The key's texts in every language of the list, read from each file without loading it,
  // each text once; a file that cannot be read or lacks the key gives nothing. Nothing
  // without a list.
  static std::vector<std::u16string> TextInEveryLanguage(const RIV_LanguageList* list, const char* key);
  // Shut-down: frees the list and the localisation tables; every handle then shows "".
  static void FreeLanguages();

  // Inserts a file path in byte-wise order. The same path twice: RIV_LOC_ERR_ILLEGAL.
  bool AddFile(const char* path);

  uint32_t myLcid = 0;                           // from the files' headers
  DYX_StaticString<64> myName;                   // LANGUAGE_NAME of its first file found
  DYX_GrowingArray<DYX_AsciiString*, 4> myFiles;   // UTF-8 paths, ascending byte by byte
};

// The languages found, in the order their LCIDs were first met.
struct RIV_LanguageList {
  RIV_LanguageList() = default;
  ~RIV_LanguageList() { myLanguages.DeleteAll(); }
  RIV_LanguageList(const RIV_LanguageList&) = delete;
  RIV_LanguageList& operator=(const RIV_LanguageList&) = delete;

  DYX_GrowingArray<RIV_Language*, 8> myLanguages;
  RIV_Language* myDefault = nullptr;   // the entry of LCID 1033, null when there is none
  bool myDefaultLoaded = false;        // every file of the default language loaded last time
  // The first language file that could not be read, at the scan or at a load: its path,
  // the error and the system's reason (0: none).
  DYX_String myUnreadableFile;
  uint32_t myUnreadableError = 0;
  int myUnreadableReason = 0;
};

// The process-wide language list; null before InitLanguages and after FreeLanguages.
extern RIV_LanguageList* gLanguageList;
