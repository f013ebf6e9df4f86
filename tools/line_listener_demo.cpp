// The Line Listener's frame list holding a long recording (a million frames by default, or
// the count given): an SDO download in segments with its responses, PDOs, heartbeats and
// frames outside the project, decoded against a project with node 5, for looking at the
// list and taking screenshots. Prints how long showing the recording took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_VirtualTextList.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/ProgramLoop.h"
#include "views/LineListenerView.h"

namespace {

GOW_VirtualTextList* gList = nullptr;

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void AddEntry(std::vector<uint8_t>* log, uint32_t identifier, std::initializer_list<uint8_t> data, bool received,
              uint32_t delta) {
  log->push_back(uint8_t(data.size() | (received ? 0x80 : 0)));
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, delta);
  log->insert(log->end(), bytes, bytes + 4);
  DYX_WriteLe32(bytes, identifier);
  log->insert(log->end(), bytes, bytes + 4);
  log->insert(log->end(), data.begin(), data.end());
}

// The module's bytes of a recording of about `frames` frames.
std::vector<uint8_t> MakeRecording(uint32_t frames) {
  std::vector<uint8_t> log;
  log.reserve(size_t(frames) * 17);
  for (uint32_t n = 0; n < frames; n += 12) {
    AddEntry(&log, 0x605, {0x21, 0x03, 0x20, 0x00, 21, 0, 0, 0}, false, 850);
    AddEntry(&log, 0x585, {0x60, 0x03, 0x20, 0x00, 0, 0, 0, 0}, true, 120);
    for (uint8_t toggle : {0x00, 0x10, 0x01}) {
      AddEntry(&log, 0x605, {toggle, 'p', 'a', 'r', 'a', 'm', 'e', 't'}, false, 300);
      AddEntry(&log, 0x585, {uint8_t(0x20 | (toggle & 0x10)), 0, 0, 0, 0, 0, 0, 0}, true, 110);
    }
    AddEntry(&log, 0x185, {uint8_t(n), 0x34, 0x12}, true, 1000);
    AddEntry(&log, 0x185, {9}, true, 1000);
    AddEntry(&log, 0x705, {0x05}, true, 2500);
    AddEntry(&log, 0x181, {1, 2, 3, 4}, true, 40);
  }
  return log;
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "line_listener_demo: the window system or the toolkit did not start\n");
    return 1;
  }
  uint32_t frames = argc > 1 ? uint32_t(std::strtoul(argv[argc - 1], nullptr, 10)) : 0;
  if (frames == 0) frames = 1000000;
  DYX_Localization::Create();
  std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  DYX_GlobalLocalization->LoadTable(table.c_str());
  std::string fixture = std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/online_node.eds";
  EdsFile* eds = EdsCompileFile(DYX_FromUtf8(fixture.c_str()).c_str());
  if (!eds) {
    std::fprintf(stderr, "line_listener_demo: %s did not compile\n", fixture.c_str());
    return 1;
  }
  CanOpenConfig project;
  auto* device = new CanOpenDevice(nullptr, eds, 5);
  device->myName.Assign(u"Drive");
  project.InsertNodeSorted(device, 5);

  WNDCLASSEX wc;
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  char16_t className[64];
  PLT_RegisterClassNumbered(wc, u"LineListenerDemo", className, 64);
  HWND frame = CreateWindowEx(0, className, u"Line Listener", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 800, nullptr, nullptr,
                              nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  auto* dialog = new GOW_Dialog();
  if (!dialog->InitWindow(frame)) return 1;
  gList = LoggingView::CreateFrameList(dialog);
  if (!gList) return 1;
  dialog->Show();
  {
    std::vector<uint8_t> log = MakeRecording(frames);
    LineLogRows rows;
    auto start = std::chrono::steady_clock::now();
    bool shown = ParseLineLog(log.data(), uint32_t(log.size()), &rows.myRecords) && rows.Refill(&project, gList);
    gList->Tick();
    PLT_ProcessPending();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu frames %s in %lld ms\n", rows.myRecords.size(), shown ? "shown" : "NOT shown",
                static_cast<long long>(ms));
    std::fflush(stdout);
    RunProgramLoop([] { GOW_System::ProcessInput(); });
    delete dialog;
  }
  project.Clear(false);
  EdsFile::Delete(eds);
  GOW_System::Shutdown();
  return 0;
}
