// edscheck: reads and validates EDS files and prints every finding with its line, then one
// summary line per file. "--compile" also compiles each accepted file and prints its
// identity and object count; "--import DIR" imports the files into a repository at DIR and
// reports each outcome. The exit status tells a script or a CI job whether every file
// passed (see kUsage).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_SaveFile.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "eds/EdsValidation.h"

namespace {

constexpr const char* kSeverityNames[] = {"info", "warning", "error"};

// 8-bit text of unknown code page, shown as Latin-1 so that the output stays valid UTF-8.
std::string Latin1ToUtf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out += char(*p);
    } else {
      out += char(0xC0 | (*p >> 6));
      out += char(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

// The English text of a message code, or its key when the table lacks it.
std::string LookUpCodeText(uint32_t code) {
  const char* key = EdsMessageTextKey(code);
  if (!key) key = DYX_FrameworkErrorKey(code);
  if (!key) return "";
  const char16_t* text = DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key) ? DYX_GetText(key) : nullptr;
  return text && text[0] ? DYX_ToUtf8(text) : std::string(key);
}

// LookUpCodeText, worked out once per code: a corpus has thousands of findings of a few
// dozen codes.
const std::string& CodeText(uint32_t code) {
  static std::unordered_map<uint32_t, std::string> texts;
  auto found = texts.find(code);
  if (found != texts.end()) return found->second;
  return texts.emplace(code, LookUpCodeText(code)).first->second;
}

std::string ArgumentText(const EdsMessage& message) {
  if (!message.myArgument) return "";
  if (message.IsNarrow()) return Latin1ToUtf8(message.NarrowArgument());
  return DYX_ToUtf8(message.WideArgument());
}

// The whole file, read into a buffer of its size (a file that grows meanwhile is read to
// its new end).
bool ReadWholeFile(const char* path, std::string* text) {
  // A named pipe or a device is refused before it is read, never waited on.
  int fd = DYX_OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0;
  text->clear();
  if (ok) text->resize(size_t(info.st_size));
  size_t done = 0;
  while (ok) {
    if (done == text->size()) text->resize(done + 65536);
    ssize_t n = read(fd, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    done += size_t(n);
  }
  close(fd);
  text->resize(done);
  return ok && done < 0xFFFFFFFFu;
}

// Prints the findings and the verdict of one file; false when it could not be read.
bool CheckFile(const char* path, bool* acceptedOut) {
  *acceptedOut = false;
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    char reason[128];
    std::fprintf(stderr, "%s: cannot be read (%s)\n", path, DYX_SystemErrorText(errno, reason, sizeof reason));
    return false;
  }
  EdsDocument* document = new EdsDocument;
  if (!document || !document->SetPath(DYX_FromUtf8(path).c_str()) ||
      !document->SetText(text.data(), uint32_t(text.size()))) {
    std::fprintf(stderr, "%s: out of memory\n", path);
    delete document;
    return false;
  }
  document->myCheckOptions = EDS_CHECK_ALL;
  bool valid = document->Tokenize(ValidateEds);
  uint32_t counts[3] = {};
  for (int32_t i = 0; i < document->myMessages.Count(); ++i) {
    const EdsMessage& message = document->myMessages[i];
    uint32_t severity = message.Severity() > EDS_SEVERITY_ERROR ? EDS_SEVERITY_ERROR : message.Severity();
    ++counts[severity];
    uint32_t line = 0, column = 0;
    document->GetMessageLine(i, &line, &column);
    std::string argument = ArgumentText(message);
    std::printf("%s:%u: %s %u %s%s%s\n", path, line + 1, kSeverityNames[severity], message.myCode,
                CodeText(message.myCode).c_str(), argument.empty() ? "" : " ", argument.c_str());
  }
  bool accepted = valid && document->myErrorCount == 0;
  *acceptedOut = accepted;
  std::printf("%s: %s (%u errors, %u warnings, %u information)\n", path, accepted ? "accepted" : "rejected",
              counts[EDS_SEVERITY_ERROR], counts[EDS_SEVERITY_WARNING], counts[EDS_SEVERITY_INFORMATION]);
  delete document;
  return true;
}

// The library takes relative names against the program's folder; a command line means the
// current folder.
std::u16string AbsoluteName(const char* path) {
  std::string name = path;
  if (!name.empty() && name[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) name = std::string(cwd).append("/").append(path);
  }
  return DYX_FromUtf8(name.c_str());
}

std::string LastErrorText() {
  uint32_t code = DYX_GetLastError();
  std::string text = LookUpCodeText(code);
  DYX_StaticString<256> detail = DYX_GetLastErrorText();
  std::string reason;
  if (int systemError = DYX_GetLastSystemError()) {
    char buffer[128];
    reason = DYX_SystemErrorText(systemError, buffer, sizeof buffer);
  }
  if (!detail.IsEmpty() && !reason.empty())
    text.append(" (").append(DYX_ToUtf8(detail.Text())).append(": ").append(reason).append(")");
  else if (!detail.IsEmpty() || !reason.empty())
    text.append(" (").append(detail.IsEmpty() ? reason : DYX_ToUtf8(detail.Text())).append(")");
  char number[16];
  std::snprintf(number, sizeof number, "0x%08X", code);
  return std::string(number).append(" ").append(text);
}

// Compiles an accepted file and prints what identifies it; false when it did not compile.
bool PrintCompiled(const char* path) {
  EdsFile* eds = EdsCompileFile(AbsoluteName(path).c_str());
  if (!eds) {
    std::printf("%s: not compiled: %s\n", path, LastErrorText().c_str());
    return false;
  }
  const EdsIdentityData& id = eds->myIdentity;
  const VendorIdEntry* vendor = gEdsReferenceData ? gEdsReferenceData->FindVendor(id.myVendorId) : nullptr;
  std::printf("%s: compiled: vendor 0x%08X (%s), product 0x%08X, revision 0x%08X, %u objects\n", path,
              id.myVendorId, vendor && vendor->myName ? Latin1ToUtf8(vendor->myName).c_str() : "unknown vendor",
              id.myProductCode, id.myFirmwareRevision, eds->ObjectCount());
  EdsFile::Delete(eds);
  return true;
}

constexpr const char* kOutcomeNames[] = {"imported", "duplicate", "failed"};

// Imports the files into the repository at folder; false when a file failed.
bool ImportFiles(const char* folder, char** paths, int count) {
  std::vector<std::u16string> names;
  std::vector<const char16_t*> pointers;
  for (int i = 0; i < count; ++i) names.push_back(AbsoluteName(paths[i]));
  for (const std::u16string& name : names) pointers.push_back(name.c_str());
  std::vector<EdsImportResult> results(static_cast<size_t>(count));
  if (!EdsImportFiles(AbsoluteName(folder).c_str(), pointers.data(), uint32_t(count), results.data())) {
    std::fprintf(stderr, "edscheck: the repository at %s cannot be used: %s\n", folder, LastErrorText().c_str());
    return false;
  }
  uint32_t tally[3] = {};
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    const EdsImportResult& r = results[size_t(i)];
    ++tally[r.myOutcome];
    if (r.myOutcome == EDS_IMPORT_FAILED) {
      ok = false;
      DYX_SetLastError(r.myError, r.myErrorText.Text(), r.mySystemError);
      std::printf("%s: failed: %s\n", paths[i], LastErrorText().c_str());
    } else {
      std::printf("%s: %s\n", paths[i], kOutcomeNames[r.myOutcome]);
    }
  }
  std::printf("%s: %u imported, %u duplicate, %u failed\n", folder, tally[0], tally[1], tally[2]);
  return ok;
}

// Exit statuses.
constexpr int kPassed = 0;   // every file accepted (compiled, imported or already there)
constexpr int kRefused = 1;  // a file was rejected, could not be read, compiled or imported
constexpr int kMisused = 2;  // the command line is wrong; nothing was checked

constexpr const char kUsage[] =
    "usage: edscheck [--compile] FILE...\n"
    "       edscheck --import DIR FILE...\n"
    "exit status: 0 every file accepted (compiled, imported or already in the repository),\n"
    "             1 a file was rejected or could not be read, compiled or imported,\n"
    "             2 a usage error\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kMisused;
}

}  // namespace

int main(int argc, char** argv) {
  bool compile = false;
  const char* importFolder = nullptr;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    std::string option = argv[first];
    if (option == "--compile") {
      compile = true;
    } else if (option == "--import" && first + 1 < argc) {
      importFolder = argv[++first];
    } else if (option == "--") {
      ++first;
      break;
    } else {
      return Usage();
    }
  }
  if (first >= argc || (compile && importFolder)) return Usage();
  DYX_IgnoreFileSizeSignal();  // a copy beyond the file-size limit fails with its error
  DYX_InitBaseDirectory();
  DYX_Localization::Create();
  const char* table = DYX_AbsolutePathA("Languages/English.loc");
  if (!table || !DYX_GlobalLocalization->LoadTable(table))
    std::fprintf(stderr, "edscheck: no English texts beside the program; printing text keys\n");
  // An import makes a repository, which loads the reference data itself: loading it here
  // too would read the profile databases twice.
  EdsReferenceData reference;
  if (!importFolder) {
    reference.LoadReferenceData();
    gEdsReferenceData = &reference;
  }

  int status = kPassed;
  if (importFolder) {
    status = ImportFiles(importFolder, argv + first, argc - first) ? kPassed : kRefused;
  } else {
    for (int i = first; i < argc; ++i) {
      bool accepted = false;
      bool read = CheckFile(argv[i], &accepted);
      if (!read || !accepted || (compile && !PrintCompiled(argv[i]))) status = kRefused;
    }
  }

  gEdsReferenceData = nullptr;
  DYX_Localization::Destroy();
  return status;
}
