// TestTexts: the program's English texts for a views test, and freeing the process's text
// tables at its end. The long-lived text handles (the error tables, made once per process)
// point into the loaded tables, so every load and every release is followed by a refresh of
// the handles, as a language change does in the program; a handle left behind would point
// into freed memory when the next test of the same process looks an error text up.
#pragma once

#include <string>

#include "app/RIV_LocString.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"

// After loading a table: every handle takes its text from the tables now loaded.
inline void PointTextHandlesAtTables() { RIV_LocString::RefreshAll(); }

// The program's English table of the source folder loaded (the tables made when there are
// none) and every handle pointed at it; false when it cannot be loaded.
inline bool LoadEnglishTexts(const std::string& sourceFolder) {
  if (!DYX_GlobalLocalization && !DYX_Localization::Create()) return false;
  const std::string table = sourceFolder + "/data/Languages/English.loc";
  if (!DYX_GlobalLocalization->LoadTable(table.c_str())) return false;
  PointTextHandlesAtTables();
  return true;
}

// Frees the tables; the handles fall back to the empty text (every key is missing then,
// which is expected and not reported).
inline void FreeTestTexts() {
  DYX_Localization::Destroy();
  DYX_QuietScope quiet;
  RIV_LocString::RefreshAll();
}
