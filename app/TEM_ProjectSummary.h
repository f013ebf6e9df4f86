// TEM_ProjectSummary: the project summary page: the HTML written from a filled
// PrintDocument, the logo beside it, and the folder they live in.
//
// The folder is private to the user: "Corrin Configuration Manager - CANopen" in the user's
// private runtime folder, mode 0700, refused when it is a symbolic link or not the user's.
// Every text from the document (project, node, vendor and product names) is HTML-escaped,
// so a crafted description cannot put markup into the page.
#pragma once

#include <ctime>
#include <string>

struct PrintDocument;

// The version shown on the page (the %1 of RIV_LOC_VERSION).
inline constexpr const char16_t* TEM_ProductVersion = u"1.3.1.3";

// The summary folder's path into folder (512 units). create: made private when missing, and
// checked to be a real folder of the user's. No private runtime folder:
// RIV_LOC_ERR_FAILED_WINDOWS_FUNC; a folder that is not ours (a link, another owner, rights
// for others): RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY with the path.
bool TEM_SummaryFolder(char16_t* folder, bool create);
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
