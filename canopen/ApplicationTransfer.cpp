// Application: the configuration download and upload bodies, run on the "Communication"
// worker. They are not part of the program yet: both refuse with RIV_LOC_ERR_NOT_IMPLEMENTED,
// so a transfer started meanwhile ends with the worker's error report.
#include "canopen/Application.h"

#include "core/DYX_Error.h"

bool Application::DownloadConfiguration() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool Application::UploadOperation() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}
