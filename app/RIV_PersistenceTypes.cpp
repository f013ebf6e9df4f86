// The persistence types the framework owns: the project root "RIV_Config", the settings root
// "RIV_ApplicationSettingsBase" and one placement type per view, named by the view's class.
#include "app/RIV_ApplicationDataManager.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_ApplicationSettingsBase.h"
#include "app/RIV_MemberOffset.h"
#include "app/RIV_View.h"

namespace {

DYX_ReflectionClassType* NewClassType(const char* name) {
  auto* type = new (std::nothrow) DYX_ReflectionClassType(name);
  return DYX_KeepIfRegistered(type) ? type : nullptr;
}

}  // namespace

bool RIV_ApplicationDataManager::RegisterTypes() {
  if (!mySettings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  DYX_ReflectionClassType* projectType = CreateConfigType();
  if (!projectType) return false;
  DYX_ReflectionClassType* settingsType = NewClassType("RIV_ApplicationSettingsBase");
  if (!settingsType) return false;
  if (!settingsType->AddMemberOfType("unsigned int", "myLanguageId",
                                     RIV_MemberOffset(mySettings, &mySettings->myLanguageId)))
    return false;
  if (!RegisterSettingsTypes(settingsType) || !RegisterConfigTypes(projectType, settingsType)) return false;
  for (RIV_View* view = myFirstView; view; view = view->myNext) {
    view->myReflectionType = NewClassType(view->TypeName());
    if (!view->myReflectionType || !TEM_View::RegisterPlacementFields(view)) return false;
  }
  return true;
}

bool TEM_View::RegisterPlacementFields(RIV_View* view) {
  DYX_ReflectionClassType* type = view->myReflectionType;
  if (!type) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  return type->AddMemberOfType("int", "myViewX", RIV_MemberOffset(view, &view->myViewX)) &&
         type->AddMemberOfType("int", "myViewY", RIV_MemberOffset(view, &view->myViewY)) &&
         type->AddMemberOfType("int", "myViewWidth", RIV_MemberOffset(view, &view->myViewWidth)) &&
         type->AddMemberOfType("int", "myViewHeight", RIV_MemberOffset(view, &view->myViewHeight)) &&
         type->AddMemberOfType("int", "myViewMaximized", RIV_MemberOffset(view, &view->myViewMaximized)) &&
         view->RegisterSettingsFields();
}
