// RIV_Application: the defaults of the last framework level.
#include "app/RIV_Application.h"

#include "core/DYX_Error.h"

bool RIV_Application::StartUpload() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool RIV_Application::StartDownload() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}
