// ApplicationSchema: both halves of the application's schema registered in their order.
#include "canopen/ApplicationSchema.h"

#include "core/DYX_Error.h"
#include "config/CanOpenConfig.h"
#include "config/ProjectSchema.h"
#include "canopen/VeluntSettings.h"

// Makes the project root type, later fills that same object and the settings type with members,
// and forwards the framework's clear and streaming calls to the project model.
DYX_ReflectionClassType* CreateApplicationProjectType() { return CreateProjectRootType(); }

bool RegisterApplicationSchema(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType,
                               VeluntSettings* settings) {
  // The cast yields null for a null pointer as well as for another root type, so one test covers
  // both.
  auto* root = dynamic_cast<ProjectRootType*>(projectType);
  if (!root || !settingsType || !settings) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The chain stops at the first failure; what earlier steps registered is not undone here.
  return RegisterConfigValueTypes() && settings->RegisterSettingsMembers(settingsType) && RegisterProjectTypes(root);
}

void CanOpenConfigLink::Clear(bool keepIdentity, int32_t mode) { myProject->Clear(keepIdentity, mode); }

void* CanOpenConfigLink::ConfigObject() { return myProject; }
