// ApplicationSchema: the application's persistence schema on the framework's two root types:
// the project model under "RIV_Config" and the application settings under
// "RIV_ApplicationSettingsBase", and the project as the framework's RIV_Config.
#pragma once

#include <cstdint>

#include "app/RIV_Config.h"

class CanOpenConfig;
class DYX_ReflectionClassType;
class VeluntSettings;

// The project root type "RIV_Config" the project model needs (it checks what it reads).
// Null on failure (reported).
DYX_ReflectionClassType* CreateApplicationProjectType();

// In order: the value types of both halves, the settings members (after myLanguageId and the
// shell's), then the project's types and members. projectType must come from
// CreateApplicationProjectType (else RIV_LOC_ERR_INTERNAL). False on failure (reported).
bool RegisterApplicationSchema(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType,
                               VeluntSettings* settings);

// The project model as the framework's project: clearing and the object streamed.
class CanOpenConfigLink : public RIV_Config {
 public:
  explicit CanOpenConfigLink(CanOpenConfig* project) : myProject(project) {}

  // keepIdentity keeps the descriptions the restored nodes point at.
  void Clear(bool keepIdentity, int32_t mode) override;
  void* ConfigObject() override;

  CanOpenConfig* myProject;  // not owned
};
