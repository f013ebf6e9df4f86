// Until the localisation runtime and the error texts land: the smallest forms of their four
// operations, so that the framework links. Replaced whole by theirs.
#include "app/RIV_ApplicationDataManager.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_String.h"

void RIV_ApplicationDataManager::SetLanguage(uint32_t) {}

bool RIV_ApplicationDataManager::LoadHelpFileName() { return true; }

bool RIV_ApplicationDataManager::LoadErrorTables() { return true; }

const char16_t* RIV_ApplicationDataManager::GetErrorText(uint32_t code, const char16_t* detail) {
  thread_local char16_t buffer[512];
  DYX_StaticString<256> lastText;
  if (code == 0) {
    code = DYX_GetLastError();
    lastText = DYX_GetLastErrorText();
    detail = lastText.myText;
  }
  if (code == 0) return u"";
  const char* key = DYX_FrameworkErrorKey(code);
  const char16_t* text = key && DYX_GlobalLocalization ? DYX_GetText(key) : u"";
  if (!text[0]) {
    DYX_FormatWide(buffer, 512, u"0x%08X", code);
    text = buffer;
  }
  if (!detail || !detail[0]) return text;
  char16_t copy[256];
  DYX_WCopy(copy, 256, text);
  DYX_FormatWide(buffer, 512, u"%ls (%ls)", copy, detail);
  return buffer;
}
