// RIV_ApplicationDataManager: the error tables and the lookup that turns an error code into
// the text shown to the user.
#include "app/RIV_ApplicationDataManager.h"

#include <mutex>
#include <string>

#include "app/RIV_ErrorTable.h"
#include "app/RIV_FrameworkErrorTable.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"

namespace {

// Units of the buffer of an error text with its detail, terminator included.
constexpr int32_t kErrorTextCapacity = 512;

// Each thread formats its error texts into a buffer of its own, whichever thread asks.
thread_local char16_t tErrorText[kErrorTextCapacity];
// A plug-in's text is copied out while its library is sure to be loaded.
thread_local char16_t tPluginText[kErrorTextCapacity];

// Appends as much of text as fits behind *length, keeping room for the terminator.
void AppendCut(char16_t* buffer, int32_t* length, const char16_t* text) {
  while (*text && *length < kErrorTextCapacity - 1) buffer[(*length)++] = *text++;
  buffer[*length] = 0;
}

// The text of a table entry, or null when the code has none there. An entry whose key is
// missing from every loaded table has an empty text; the search goes on, so that the user
// still sees a text (at worst the unknown-error text) rather than nothing.
// The handle's text is read once: a language change on the GUI thread may move it to the
// new language's text meanwhile (the old one stays valid).
const char16_t* TableText(const RIV_ErrorTableEntry* table, int32_t count, uint32_t code) {
  const RIV_ErrorTableEntry* entry = RIV_FindErrorEntry(table, count, code);
  const char16_t* text = entry ? entry->myText.Text() : nullptr;
  return text && text[0] ? text : nullptr;
}

}  // namespace

bool RIV_ApplicationDataManager::LoadErrorTables() {
  myApplicationErrorTable = nullptr;
  myApplicationErrorCount = 0;
  myFrameworkErrorTable = nullptr;
  myFrameworkErrorCount = 0;
  if (!GetFrameworkErrorTable(&myFrameworkErrorTable, &myFrameworkErrorCount)) return false;
  if (!GetErrorTable(&myApplicationErrorTable, &myApplicationErrorCount)) return false;
  LoadHelpFileName();
  return true;
}

void RIV_ApplicationDataManager::SetPluginErrorText(RIV_PluginErrorTextFn function) {
  std::unique_lock lock(myPluginErrorTextLock);
  myPluginErrorText.store(function);
}

const char16_t* RIV_ApplicationDataManager::PluginErrorText(uint32_t code) {
  if (!myPluginErrorText.load()) return nullptr;
  std::shared_lock lock(myPluginErrorTextLock);
  RIV_PluginErrorTextFn function = myPluginErrorText.load();
  const char16_t* text = function ? function(code) : nullptr;
  if (!text || !text[0]) return nullptr;
  int32_t length = 0;
  AppendCut(tPluginText, &length, text);
  return tPluginText;
}

const char16_t* RIV_ApplicationDataManager::GetErrorText(uint32_t code, const char16_t* detail) {
  if (code == 0) {
    DYX_TakenError last;
    last.Take();
    return GetErrorText(last);
  }
  return ErrorText(code, detail);
}

const char16_t* RIV_ApplicationDataManager::GetErrorText(const DYX_TakenError& error) {
  if (error.myCode == 0) return u"";
  // The system's reason follows the file's name: "Failed to open the file. (/p/a.kvt:
  // Permission denied)".
  if (!error.mySystemError) return ErrorText(error.myCode, error.myText);
  char reason[128];
  std::u16string withReason = error.myText;
  if (!withReason.empty()) withReason += u": ";
  withReason += DYX_FromUtf8(DYX_SystemErrorText(error.mySystemError, reason, sizeof reason));
  return ErrorText(error.myCode, withReason.c_str());
}

const char16_t* RIV_ApplicationDataManager::ErrorText(uint32_t code, const char16_t* detail) {
  DYX_NoteWordMade("GetErrorText");
  const char16_t* text = TableText(myApplicationErrorTable, myApplicationErrorCount, code);
  if (!text) text = TableText(myFrameworkErrorTable, myFrameworkErrorCount, code);
  if (!text) text = PluginErrorText(code);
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
