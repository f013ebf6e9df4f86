// TEM_ProjectSummary: the project summary page: the HTML written from a filled
// PrintDocument, the logo beside it, and the folder they live in.
//
// Each instance of the program writes into a folder of its own, made on its first summary:
// "Corrin Configuration Manager - CANopen-XXXXXX" in the user's private runtime folder, mode
// 0700, made in one step with a name no one can take first. Exit removes that folder only.
// Every text from the document (project, node, vendor and product names) is HTML-escaped,
// so a crafted description cannot put markup into the page.
#pragma once

#include <ctime>
#include <string>

#include "core/DYX_Path.h"

struct PrintDocument;

// The version shown on the page (the %1 of RIV_LOC_VERSION).
inline constexpr const char16_t* TEM_ProductVersion = DYX_ProductVersion;

// A new private summary folder into folder (512 units). No private runtime folder:
// RIV_LOC_ERR_FAILED_WINDOWS_FUNC; a folder that cannot be made:
// RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY with its path and the system's reason.
bool TEM_MakeSummaryFolder(char16_t* folder);
// The page of the document as it stands at the local time now, written to fileName in
// UTF-16LE with a BOM. An entry of that name that is not a folder is replaced, never
// written through. False with the file error set.
bool TEM_WriteSummaryPage(const char16_t* fileName, const PrintDocument* document, const std::tm& now);
// The text with & < > " ' as character references.
std::u16string TEM_EscapeHtml(const char16_t* text);
// Removes the files (links included, never followed) of the folder and then the folder; a
// sub-folder is left, and with it the folder. A folder that is a link is left alone. True
// when nothing is left.
bool TEM_RemovePrivateFolder(const char16_t* folder);
