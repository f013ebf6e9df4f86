// RIV_ApplicationDataManager: the defaults of the virtual operations, the user commands and
// language listeners, the error box and the change path of the project.
#include "app/RIV_ApplicationDataManager.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_ApplicationSettingsBase.h"
#include "app/RIV_Config.h"
#include "app/TEM_Application.h"

RIV_ApplicationDataManager::~RIV_ApplicationDataManager() { FreeUserCommands(); }

bool RIV_ApplicationDataManager::IsShownError(uint32_t code) {
  if (code == 0) code = DYX_GetLastError();
  return code != 0 && code != RIV_LOC_ERR_USER_ABORT;
}

void RIV_ApplicationDataManager::ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare) {
  // A cancelled dialog or operation is no failure to report.
  if (!IsShownError(code)) return;
  const char16_t* text = GetErrorText(code, detail);
  if (!text || !text[0]) return;
  ShowMessageBox(text, owner, spare);
}

bool RIV_ApplicationDataManager::RegisterSettingsTypes(DYX_ReflectionClassType*) { return true; }

uint32_t RIV_ApplicationDataManager::GetSerializationFlags(int32_t) { return 0; }

bool RIV_ApplicationDataManager::OnConfigChanged(bool) { return true; }

bool RIV_ApplicationDataManager::CheckLoadedConfig() { return true; }

void RIV_ApplicationDataManager::OnConnectionStateChanged(bool) {}

bool RIV_ApplicationDataManager::ProcessCommandLine(const char*) { return true; }

DYX_ReflectionClassType* RIV_ApplicationDataManager::CreateConfigType() {
  auto* type = new (std::nothrow) DYX_ReflectionClassType("RIV_Config");
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

bool RIV_ApplicationDataManager::AddUserCommand(const char* menuKey, const char* tooltipKey, int32_t id,
                                                RIV_UserCommandCallback callback, int32_t bitmap, int32_t order,
                                                int32_t stateMask) {
  auto* command = new (std::nothrow) RIV_UserCommand(menuKey, tooltipKey);
  if (!command) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  command->myId = id;
  command->myBitmap = bitmap;
  command->myOrder = order;
  command->myStateMask = stateMask;
  command->myCallback = callback;
  if (myUserCommands.Append(command)) return true;
  delete command;
  return false;
}

void RIV_ApplicationDataManager::FreeUserCommands() {
  myUserCommands.DeleteAll();
}

bool RIV_ApplicationDataManager::AddLanguageListener(RIV_LanguageCallback callback, void* userData) {
  RIV_LanguageListener listener;
  listener.myCallback = callback;
  listener.myUserData = userData;
  return myLanguageListeners.Append(listener);
}

bool RIV_ApplicationDataManager::RunChangePath(bool full) {
  gCurrentApplication = dynamic_cast<TEM_Application*>(this);
  if (!OnConfigChanged(full)) return false;
  if (!AfterConfigChanged(full)) return false;
  return PushUndoSnapshot(full ? 1 : 0);
}
