// Application: the network scan and the merge of the node status table into the project.
// They are not part of the program yet: the scan command refuses with
// RIV_LOC_ERR_NOT_IMPLEMENTED (so no scan is ever left running), and the tick's scan end and
// merge find nothing to do.
#include "canopen/Application.h"

#include "core/DYX_Error.h"

bool Application::StartNetworkScan() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool Application::StartScanThread() {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

void Application::OnScanFinished() {}

void Application::MergeNodeStatus() {}
