// A window with the network diagram of a small packaging line (10 nodes in 2 groups) with
// online states as the status pass leaves them, for looking at the network window and taking
// screenshots before it sits in the main view. Not part of the program.
#include <cstdio>
#include <string>

#include "canopen/Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/canopen/ShellStubApplication.h"
#include "tests/platform/ProgramLoop.h"
#include "views/NetworkWindow.h"

namespace {

NetworkWindowOwner gOwner;
NetworkWindow* gWindow = nullptr;

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && gGuiSystem) GOW_Dialog::FitToParent(nullptr);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

EdsFile* Load(CanOpenConfig* project, const char* name) {
  std::string path = std::string(ZEK_BIN_DIR) + "/Simulator/" + name;
  EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
  if (eds && !project->AdoptOutsideEds(eds)) return nullptr;
  return eds;
}

bool Fill(Application* app) {
  CanOpenConfig& project = app->myProject;
  project.myConfigName.Assign(u"Packaging line 3");
  EdsFile* manager = Load(&project, "Manager.eds");
  EdsFile* io = Load(&project, "DigitalIO.eds");
  EdsFile* drive = Load(&project, "Drive.eds");
  if (!manager || !io || !drive) return false;
  ConfigGroup* cells[2] = {new ConfigGroup(), new ConfigGroup()};
  cells[0]->myName.Assign(u"Filling cell");
  cells[1]->myName.Assign(u"Capping cell");
  for (ConfigGroup* cell : cells) {
    if (!project.myGroups.Append(cell)) return false;
  }
  struct Node {
    uint32_t id;
    EdsFile* eds;
    int cell;
    const char16_t* name;
    uint32_t state;
  } nodes[] = {
      {1, manager, 0, u"Line manager", DEVICE_ONLINE_FOUND},  {2, io, 0, u"Filler valves", DEVICE_ONLINE_FOUND},
      {3, io, 0, u"Level sensors", DEVICE_ONLINE_MISSING},    {4, drive, 0, u"Conveyor drive", DEVICE_ONLINE_FOUND},
      {5, drive, 0, u"Dosing pump", DEVICE_ONLINE_FOUND},     {10, io, 1, u"Cap feeder", DEVICE_ONLINE_FOUND},
      {11, drive, 1, u"Capping head", DEVICE_ONLINE_FOUND},   {12, drive, 1, u"Torque spindle", DEVICE_ONLINE_FOUND},
      {13, nullptr, 1, u"Label printer", DEVICE_ONLINE_FOUND}, {14, io, 1, u"Reject gate", DEVICE_ONLINE_UNKNOWN},
  };
  for (const Node& n : nodes) {
    CanOpenDevice* device = project.AddNode(nullptr, n.eds, n.id, cells[n.cell]);
    if (!device) return false;
    device->myName.Assign(n.name);
    device->myOnlineState = n.state;
    device->myOnlineIdentityData = device->myIdentityData;
  }
  // Node 12 answers with another product code than configured; node 13 has no description
  // but answers with an identity; node 2's transmit PDO has nobody receiving it.
  project.GetNode(12)->myOnlineIdentityData.myProductCode = 0x33;
  EdsIdentityData& printer = project.GetNode(13)->myOnlineIdentityData;
  printer.myVendorId = 0x5A4B;
  printer.myProductCode = 0x08;
  printer.myFirmwareRevision = 0x00010003;
  for (uint32_t field : {0u, 1u, 2u}) EdsIdentitySetMatchRequired(&printer.myMatchData.myMatchFlags, field);
  project.GetNode(13)->myIdentityData = printer;
  project.GetNode(2)->SetValueU32(0x1800, 1, 0x182);
  project.GetNode(4)->mySelectedFlag = true;
  project.GetNode(11)->mySelectedFlag = true;
  return project.RebuildProjectEdsFiles();
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "network_window_demo: the window system or the toolkit did not start\n");
    return 1;
  }
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";
  if (!DYX_Localization::Create() || !DYX_GlobalLocalization->LoadTable(table.c_str())) {
    std::fprintf(stderr, "network_window_demo: no language table at %s\n", table.c_str());
    return 1;
  }
  // The persistence types, so that every edit leaves an undo snapshot as in the program.
  auto* app = new ShellStubApplication();
  if (!DYX_ReflectionRegistry::Create() || !app->RegisterTypes() || !app->LoadErrorTables() || !Fill(app)) {
    std::fprintf(stderr, "network_window_demo: the project could not be built\n");
    return 1;
  }
  gOwner.myApplication = app;
  WNDCLASSEX wc;
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  char16_t className[64];
  PLT_RegisterClassNumbered(wc, u"NetworkDemo", className, 64);
  HWND frame = CreateWindowEx(0, className, u"Network window", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 800, nullptr, nullptr,
                              nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  auto* dialog = new GOW_Dialog();
  if (!dialog->InitWindow(frame) || !(gWindow = NetworkWindow::Create(dialog, &gOwner, 0, 0, 1180, 760))) {
    std::fprintf(stderr, "network_window_demo: the window could not be made\n");
    return 1;
  }
  gWindow->myRightAnchor = GOW_Anchor{&dialog->myWidth, 0};
  gWindow->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
  dialog->Show();
  int code = RunProgramLoop([] { GOW_System::ProcessInput(); });
  delete dialog;
  app->myProject.Clear(false);
  delete app;
  GOW_System::Shutdown();
  DYX_ReflectionRegistry::Destroy();
  DYX_Localization::Destroy();
  return code;
}
