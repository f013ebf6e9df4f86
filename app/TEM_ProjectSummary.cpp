// TEM_ProjectSummary: the summary page's templates, its folder and the logo copy, and the
// application's operations of the summary command.
#include "app/TEM_ProjectSummary.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "app/PrintDocument.h"
#include "app/TEM_Application.h"
#include "platform/PLT_Mutex.h"
#include "platform/PLT_Resources.h"

namespace {

// The resource of the logo GIF and the version text's length limit.
constexpr uintptr_t kLogoResource = 103;
constexpr int32_t kVersionCapacity = 128;

// Each template is appended as one line of the page (the file adds CR LF after it).
constexpr const char16_t* kHead =
    u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
    u"<html>\r\n<head>\r\n<title>%ls</title>\r\n<style type=\"text/css\">\r\n"
    u"h2 { font-family: Tahoma; font-size: 1.3em; }\r\n"
    u"h3 { font-family: Tahoma; font-size: 1em; }\r\n"
    u"td { font-family: Tahoma; font-size: 0.8125em; }\r\n"
    u"</style>\r\n</head>\r\n<body>";
constexpr const char16_t* kBanner =
    u"<table border=0>\r\n<tr><td width=100 rowspan=2><img src=logo.gif alt='%ls'></td>"
    u"<td><b style='font-size:2em;'>%ls</b></td></tr><tr><td>%ls</td></tr>\r\n</table>\r\n<hr>\r\n";
constexpr const char16_t* kHeading2 = u"<h2>%ls</h2>";
constexpr const char16_t* kHeading3 = u"<h3>%ls</h3>";
constexpr const char16_t* kTableBegin = u"<table border=0>";
constexpr const char16_t* kInfoRow = u" <tr><td width=300>%ls</td><td width=300>%ls</td></tr>\r\n";
constexpr const char16_t* kDateRow = u" <tr><td width=300>%ls</td><td width=300>%ls</td></tr>";
constexpr const char16_t* kSectionRow = u" <tr><td width=300>%ls:</td><td width=300>%ls</td></tr>";
constexpr const char16_t* kTableEnd = u"</table>\r\n";
constexpr const char16_t* kFoot = u"\r\n</body>\r\n</html>";

std::u16string TimeText(const std::tm& time, const char* format) {
  char buffer[64] = {};
  std::strftime(buffer, sizeof buffer, format, &time);
  return DYX_FromUtf8(buffer);
}

// A link at the path goes, so that what is written next replaces it instead of its target.
void RemoveLink(const char16_t* path) {
  std::string name = DYX_ToUtf8(path);
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(name.c_str());
}

// Appends one template with every argument escaped.
bool AppendEscaped(DYX_TextFile* file, const char16_t* format, const char16_t* a) {
  return file->AppendLineFormat(format, TEM_EscapeHtml(a).c_str());
}
bool AppendEscaped(DYX_TextFile* file, const char16_t* format, const char16_t* a, const char16_t* b) {
  return file->AppendLineFormat(format, TEM_EscapeHtml(a).c_str(), TEM_EscapeHtml(b).c_str());
}

bool AppendBanner(DYX_TextFile* file) {
  char16_t version[kVersionCapacity] = {};
  const char16_t* arguments[1] = {TEM_ProductVersion};
  if (DYX_GlobalLocalization)
    DYX_GlobalLocalization->FormatText("RIV_LOC_VERSION", arguments, 1, version, kVersionCapacity);
  std::u16string product = DYX_FromUtf8(DYX_ApplicationName);
  return file->AppendLineFormat(kBanner, TEM_EscapeHtml(DYX_GetText("RIV_LOC_PRINT_PIC_CAPTION")).c_str(),
                                TEM_EscapeHtml(product.c_str()).c_str(), TEM_EscapeHtml(version).c_str());
}

bool AppendInfo(DYX_TextFile* file, const PrintDocument* document, const std::tm& now) {
  if (!AppendEscaped(file, kHeading2, DYX_GetText("RIV_LOC_PRINT_INFO")) || !file->AppendLine(kTableBegin))
    return false;
  for (const PrintRow* row : document->myInfoRows)
    if (!AppendEscaped(file, kInfoRow, row->myLabel.Str(), row->myValue.Str())) return false;
  std::u16string date = TimeText(now, "%Y-%m-%d %H:%M:%S");
  return AppendEscaped(file, kDateRow, DYX_GetText("RIV_LOC_PRINT_DOCDATE"), date.c_str()) &&
         file->AppendLine(kTableEnd);
}

bool AppendSections(DYX_TextFile* file, const PrintDocument* document) {
  if (!AppendEscaped(file, kHeading2, document->myHeading.Str())) return false;
  for (const PrintSection* section : document->mySections) {
    if (!AppendEscaped(file, kHeading3, section->myTitle.Str()) || !file->AppendLine(kTableBegin)) return false;
    for (const PrintRow* row : section->myRows)
      if (!AppendEscaped(file, kSectionRow, row->myLabel.Str(), row->myValue.Str())) return false;
    if (!file->AppendLine(kTableEnd)) return false;
  }
  return true;
}

}  // namespace

std::u16string TEM_EscapeHtml(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text ? text : u""; *p; ++p) {
    switch (*p) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += *p;
    }
  }
  return out;
}

bool TEM_MakeSummaryFolder(char16_t* folder) {
  std::string runtime = PLT_PrivateRuntimeFolder();
  if (runtime.empty()) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_FUNC);
    return false;
  }
  // A new name each time, made with mode 0700 in one step: no other instance shares it, and
  // no one can put anything in its place first.
  std::string pattern = runtime + "/" + DYX_ToUtf8(TEM_ProductTitle) + "-XXXXXX";
  if (pattern.size() >= size_t(DYX_PathCapacity)) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  if (!mkdtemp(pattern.data())) {
    int reason = errno;
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, DYX_FromUtf8(pattern.c_str()).c_str(), reason,
                           true);
    return false;
  }
  DYX_WCopy(folder, DYX_PathCapacity, DYX_FromUtf8(pattern.c_str()).c_str());
  return true;
}

bool TEM_WriteSummaryPage(const char16_t* fileName, const PrintDocument* document, const std::tm& now) {
  DYX_TextFile file;
  // The summary folder's files are the program's own: a link at the page's name gives way.
  if (!file.Open(fileName, DYX_TEXT_UTF16LE_BOM, DYX_TEXT_OPEN_WRITE | DYX_TEXT_OPEN_OWN_FILE)) return false;
  bool written = AppendEscaped(&file, kHead, TEM_ProductTitle) && AppendBanner(&file) &&
                 AppendInfo(&file, document, now) && AppendSections(&file, document) && file.AppendLine(kFoot);
  if (!written) {
    file.Discard();  // a page given up half-way never replaces the one there
    return false;
  }
  return file.Close();
}

bool TEM_RemovePrivateFolder(const char16_t* folder) {
  std::string path = DYX_ToUtf8(folder);
  // O_NOFOLLOW: a folder that is a link is not ours to empty.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  std::vector<std::string> files;
  bool subFolder = false;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      subFolder = true;
    else
      files.push_back(name);
  }
  // A link among the files is removed itself; unlinkat never follows it.
  for (const std::string& name : files) unlinkat(fd, name.c_str(), 0);
  closedir(dir);
  return !subFolder && rmdir(path.c_str()) == 0;
}

// ---- TEM_Application's summary operations ----

bool TEM_Application::WriteProjectSummary(PrintDocument* document, char16_t* fileName) {
  std::time_t clock = std::time(nullptr);
  std::tm now{};
  localtime_r(&clock, &now);
  if (!mySummaryFolder[0] && !TEM_MakeSummaryFolder(mySummaryFolder)) return false;
  // This instance's folder; one removed meanwhile is made again under its name, private.
  const char16_t* folder = mySummaryFolder;
  if (!PLT_MakePrivateFolder(DYX_ToUtf8(folder))) {
    DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY, folder, true);
    return false;
  }
  std::u16string name = std::u16string(folder) + u"/" + TimeText(now, "%y%m%d %H%M%S") + u".html";
  if (name.size() >= DYX_PathCapacity) {
    DYX_ReportError(RIV_LOC_ERR_PATH_TOO_COMPLEX);
    return false;
  }
  DYX_WCopy(fileName, DYX_PathCapacity, name.c_str());
  return WriteLogo(folder) && TEM_WriteSummaryPage(fileName, document, now);
}

bool TEM_Application::WriteLogo(const char16_t* folder) {
  std::u16string path = std::u16string(folder) + u"/logo.gif";
  RemoveLink(path.c_str());
  if (DYX_FileExists(path.c_str())) return true;
  HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(kLogoResource), u"DATA");
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  if (!bytes || size == 0) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_FUNC);
    return false;
  }
  DYX_BinaryStream stream;
  return stream.Open(path.c_str(), DYX_STREAM_WRITE | DYX_STREAM_OWN_FILE) && stream.Write(size, bytes) &&
         stream.Close();
}

bool TEM_Application::RemoveSummaryFolder() {
  if (!mySummaryFolder[0]) return true;  // no summary written by this instance
  if (mySummaryKept) return true;        // a page no program could show stays where it was said to be
  TEM_RemovePrivateFolder(mySummaryFolder);  // what cannot be removed stays, unreported
  mySummaryFolder[0] = 0;
  return true;
}

PrintDocument* TEM_Application::NewPrintDocument() {
  auto* document = new (std::nothrow) PrintDocument;
  if (!document) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return document;
}

void TEM_Application::DeletePrintDocument(PrintDocument* document) { delete document; }
