// edscheck: reads and validates EDS files and prints every finding with its line, then one
// summary line per file. "edscheck FILE..." exits with 0 when every file could be read
// (whatever it contains), 1 when one could not, 2 on a usage error.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsReferenceData.h"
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
std::string CodeText(uint32_t code) {
  const char* key = EdsMessageTextKey(code);
  if (!key) key = DYX_FrameworkErrorKey(code);
  if (!key) return "";
  const char16_t* text = DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key) ? DYX_GetText(key) : nullptr;
  return text && text[0] ? DYX_ToUtf8(text) : std::string(key);
}

std::string ArgumentText(const EdsMessage& message) {
  if (!message.myArgument) return "";
  if (message.IsNarrow()) return Latin1ToUtf8(message.NarrowArgument());
  return DYX_ToUtf8(message.WideArgument());
}

bool ReadWholeFile(const char* path, std::string* text) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && text->size() < 0xFFFFFFFFu;
}

// Prints the findings and the verdict of one file; false when it could not be read.
bool CheckFile(const char* path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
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
  std::printf("%s: %s (%u errors, %u warnings, %u information)\n", path, accepted ? "accepted" : "rejected",
              counts[EDS_SEVERITY_ERROR], counts[EDS_SEVERITY_WARNING], counts[EDS_SEVERITY_INFORMATION]);
  delete document;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: edscheck FILE...\n");
    return 2;
  }
  DYX_InitBaseDirectory();
  DYX_Localization::Create();
  const char* table = DYX_AbsolutePathA("Languages/English.loc");
  if (!table || !DYX_GlobalLocalization->LoadTable(table))
    std::fprintf(stderr, "edscheck: no English texts beside the program; printing text keys\n");
  EdsReferenceData reference;
  reference.LoadReferenceData();
  gEdsReferenceData = &reference;

  int status = 0;
  for (int i = 1; i < argc; ++i)
    if (!CheckFile(argv[i])) status = 1;

  gEdsReferenceData = nullptr;
  DYX_Localization::Destroy();
  return status;
}
