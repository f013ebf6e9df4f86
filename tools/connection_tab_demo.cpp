// connection_tab_demo: the connection tab's link list in a window of the main window's size,
// over a small network of five nodes with a dozen links, for looking at it and taking
// screenshots until the main view hosts it. Driven by hand or by xdotool; closes with the
// window. Options: --params shows the PDO parameter columns, --assign the PDO columns,
// --timers gives the event-driven links an event timer, which these nodes' TPDOs refuse
// (their rows then show as errors).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigHost.h"
#include "config/PdoCapability.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "eds/MappableObjectTable.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/config/CommFixture.h"
#include "tests/platform/ProgramLoop.h"
#include "tests/views/OfflineConfigHost.h"
#include "views/ConnectionTab.h"
#include "views/PdoLinkList.h"

namespace {

// The change path of the application, reduced to the tab's refresh.
class DemoHost : public OfflineConfigHost {
 public:
  void Log(const char16_t* line) override { std::fprintf(stderr, "log: %s\n", DYX_ToUtf8(line).c_str()); }
  bool OnConfigChanged(bool) override { return myTab->Rebuild(); }
  TextMap* myTab = nullptr;
};

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && gGuiSystem) GOW_Dialog::FitToParent(nullptr);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

EdsFile* CompileText(const std::string& folder, const std::string& text, const char* name) {
  std::string path = folder + "/" + name + ".eds";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
  unlink(path.c_str());
  return eds;
}

struct Node {
  uint32_t id;
  const char16_t* name;
  const char16_t* objects[3];   // names of 0x2000 (byte), 0x2001 (word), 0x2002 (long)
};
const Node kNodes[] = {
    {2, u"Line controller", {u"Line state", u"Speed set-point", u"Batch counter"}},
    {5, u"Conveyor drive", {u"Drive status", u"Actual speed", u"Actual position"}},
    {7, u"I/O rack 1", {u"Digital inputs 1-8", u"Analogue input 1", u"Pulse count"}},
    {9, u"I/O rack 2", {u"Digital outputs 1-8", u"Analogue output 1", u"Encoder value"}},
    {12, u"Operator panel", {u"Key state", u"Display value", u"Shift counter"}},
};
// A dozen links: source node, object, destination node, object.
struct DemoLink {
  uint32_t source, sourceIndex, destination, destinationIndex;
  uint8_t type;
};
const DemoLink kLinks[] = {
    {2, 0x2001, 5, 0x2001, 255}, {2, 0x2000, 5, 0x2000, 255}, {5, 0x2001, 2, 0x2001, 1},
    {5, 0x2002, 2, 0x2002, 1},   {5, 0x2000, 12, 0x2000, 254}, {7, 0x2000, 2, 0x2000, 254},
    {7, 0x2001, 12, 0x2001, 254}, {7, 0x2002, 9, 0x2002, 255}, {9, 0x2000, 7, 0x2000, 255},
    {12, 0x2000, 9, 0x2000, 254}, {12, 0x2001, 9, 0x2001, 254}, {2, 0x2002, 12, 0x2002, 255},
};

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "connection_tab_demo: the window system or the toolkit did not start\n");
    return 1;
  }
  bool params = false, assign = false, timers = false;
  for (int i = 1; i < argc; ++i) {
    params |= std::string(argv[i]) == "--params";
    assign |= std::string(argv[i]) == "--assign";
    timers |= std::string(argv[i]) == "--timers";
  }
  std::string folder = (std::filesystem::temp_directory_path() / "connection-tab-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  DYX_Localization::Create();
  std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";
  if (!DYX_GlobalLocalization->LoadTable(table.c_str())) {
    std::fprintf(stderr, "connection_tab_demo: no language table at %s\n", table.c_str());
    return 1;
  }
  CommEdsOptions options;
  options.productCode = 0x320;
  EdsFile* eds = CompileText(folder, CommEdsText(options), "field_device");
  if (!eds) {
    std::fprintf(stderr, "connection_tab_demo: the description does not compile\n");
    return 1;
  }
  CanOpenConfig project;
  project.myConfigName.Assign(u"Packing line");
  DemoHost host;
  for (const Node& n : kNodes) {
    CanOpenDevice* device = project.AddNode(&host, eds, n.id, nullptr);
    if (!device) return 1;
    device->myName.Assign(n.name);
    for (uint32_t i = 0; i < 3; ++i) device->SetObjectName(0x2000 + i, 0, n.objects[i]);
  }

  WNDCLASSEX wc;
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  char16_t className[64];
  PLT_RegisterClassNumbered(wc, u"ConnectionTabDemo", className, 64);
  HWND frame = CreateWindowEx(0, className, u"Connection tab", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 800, nullptr, nullptr,
                              nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  auto* dialog = new GOW_Dialog();
  if (!dialog->InitWindow(frame)) return 1;
  TextMap tab;
  host.myTab = &tab;
  tab.Attach(&project, &host, nullptr);
  tab.myCollapsedPdoParamsFlag = !params;
  tab.myCollapsedPdoAssignFlag = !assign;
  if (!tab.CreatePage(dialog, dialog->myWidth, dialog->myHeight)) {
    std::fprintf(stderr, "connection_tab_demo: the page could not be built\n");
    return 1;
  }
  dialog->Show();

  // The links as the user would have typed them; the first step maps them.
  PdoLinkList& links = tab.myLinks;
  const int32_t count = int32_t(sizeof kLinks / sizeof kLinks[0]);
  // One more row still being typed (a source object without destination): a warning.
  links.ResetRows(count + 2, 0);
  for (int32_t i = 0; i < count; ++i) {
    const DemoLink& l = kLinks[i];
    uint32_t source = uint32_t(links.SlotOfNodeId(l.source)), destination = uint32_t(links.SlotOfNodeId(l.destination));
    const MappableObjectTable* table = links.NodeInfoOfSlot(source)->myMappableObjects;
    PdoLink& row = links.myVisibleRows[i];
    row.mySource = PdoLinkEndpoint(source, uint32_t(table->Find(l.sourceIndex, 0)));
    row.myDestination = PdoLinkEndpoint(destination, uint32_t(table->Find(l.destinationIndex, 0)));
    row.myTransmissionType = l.type;
    row.myEventTimer = timers && l.type == 254 ? 100 : 0;
    row.myBitLength = table->myEntries[table->Find(l.sourceIndex, 0)].myBitSize;
  }
  PdoLink& typing = links.myVisibleRows[count];
  uint32_t rack = uint32_t(links.SlotOfNodeId(9));
  typing.mySource = PdoLinkEndpoint(rack, uint32_t(links.NodeInfoOfSlot(rack)->myMappableObjects->Find(0x2002, 0)));
  tab.MarkDirty();
  tab.myList->OnRowsReset();
  int code = RunProgramLoop([&tab] {
    GOW_System::ProcessInput();
    tab.ProcessPendingChanges();
  });
  tab.Clear();
  delete dialog;
  project.Clear(false);
  EdsFile::Delete(eds);
  DYX_Localization::Destroy();
  GOW_System::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return code;
}
