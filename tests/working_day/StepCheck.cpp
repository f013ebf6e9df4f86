// The check of the day: a COB-ID typed on IO 2's page that the manager's SYNC already uses
// makes the checker report a collision; the network window marks both nodes with the error
// icon and names the collision in the node's tooltip; undo takes the edit back and with it
// the problem and the tooltip line, and a second undo the RPDO switched on for it.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "app/RIV_UndoHistory.h"
#include "app/TEM_Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigChecker.h"
#include "core/DYX_Text.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Cursor.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_TestImage.h"
#include "platform/PLT_Window.h"
#include "tests/working_day/ParameterInput.h"
#include "views/MainView.h"
#include "views/NetworkWindow.h"
#include "views/ViewsApplication.h"

using namespace dayinput;

namespace {

// The SYNC the manager produces since the parameters were set.
constexpr uint32_t kSyncCobId = 0x80;
// One snapshot taken back, as SnapshotsSince counts it.
constexpr uint32_t kUndoneOne = RIV_UndoCapacity - 1;
// The problem icon's place on a device picture: its top-left corner + 2, 16 x 16.
constexpr int kIconInset = 2;
constexpr int kIconSize = 16;

// The problem list once the program has checked the project again (the diagram's paint
// runs the check when the list is out of date).
std::vector<ConfigProblem> Problems(WorkingDay& day) {
  ViewsApplication& app = day.App();
  EXPECT_TRUE(day.PassUntil([&] { return app.myProblemListValid.load(); })) << "the project was not checked";
  std::vector<ConfigProblem> problems;
  for (int32_t i = 0; i < app.myChecker.myProblems.Count(); ++i) problems.push_back(app.myChecker.myProblems[i]);
  return problems;
}

bool HasCollision(const std::vector<ConfigProblem>& problems, uint32_t cobId, uint32_t a, uint32_t b) {
  for (const ConfigProblem& p : problems)
    if (p.myCode == 0 && p.myParameter == cobId && p.NamesNode(a) && p.NamesNode(b)) return true;
  return false;
}

// The pixels where the diagram draws a device's problem icon, as the user sees them.
std::vector<COLORREF> IconPixels(WorkingDay& day, uint32_t nodeId) {
  std::vector<COLORREF> pixels;
  NetworkWindow* diagram = Diagram(day);
  POINT centre;
  ShowDevice(day, nodeId, &centre);
  if (!diagram) return pixels;
  const NetworkItem* device = nullptr;
  for (const NetworkItem& item : diagram->Items())
    if (item.myType == NETWORK_ITEM_DEVICE && item.myDevice && item.myDevice->myNodeId == nodeId) device = &item;
  if (!device) return pixels;
  HBITMAP shot = PLT_TestCaptureWindow(diagram->myWindow);
  if (!shot) return pixels;
  // The capture has the screen's pixels: twice the window's size at a scale of 2.
  BITMAP size{};
  GetObject(shot, sizeof size, &size);
  RECT client;
  GetClientRect(diagram->myWindow, &client);
  const int scale = client.right > 0 && size.bmWidth >= 2 * client.right ? size.bmWidth / client.right : 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, shot);
  int left = (device->myLeft - diagram->myScrollX + kIconInset) * scale;
  int top = (device->myTop - diagram->myScrollY + kIconInset) * scale;
  for (int y = 0; y < kIconSize * scale; ++y)
    for (int x = 0; x < kIconSize * scale; ++x) pixels.push_back(GetPixel(dc, left + x, top + y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(shot);
  return pixels;
}

// The pointer moves onto a point of the window: the cursor and the window's move event.
void MovePointer(WorkingDay& day, HWND window, POINT client) {
  POINT screen = client;
  ClientToScreen(window, &screen);
  SetCursorPos(screen.x, screen.y);
  PLT_TestMouse(window, PLT_TEST_MOVE, client.x, client.y);
  day.Pass();
}

// Rests the pointer on the device until the diagram's tooltip shows; its text.
std::u16string HoverTooltip(WorkingDay& day, uint32_t nodeId) {
  NetworkWindow* diagram = Diagram(day);
  POINT point;
  ShowDevice(day, nodeId, &point);
  if (!diagram) return u"";
  // Away first, so that the tip of the last hover is gone.
  MovePointer(day, diagram->myWindow, POINT{2, 2});
  MovePointer(day, diagram->myWindow, point);
  bool shown = day.PassUntil(
      [&] {
        if (gGuiSystem->myTipComponent == diagram) return true;
        // The tooltip waits for its initial delay on the clock, the test's or the real one.
        PLT_AdvanceTestClock(50);
        usleep(10000);
        return false;
      });
  return shown ? std::u16string(gGuiSystem->myTipText.myText) : u"";
}

// The main window with the shown tooltip drawn where it stands, as the screen shows both.
void ScreenshotWithTooltip(WorkingDay& day, const std::string& name) {
  const char* folder = getenv("ZEK_DAY_SCREENS");
  NetworkWindow* diagram = Diagram(day);
  if (!folder || !*folder || !diagram || !diagram->myDialog) return;
  HBITMAP shot = PLT_TestCaptureWindow(day.MainWindow());
  HWND tipWindow = diagram->myDialog->myTooltipWindow;
  HBITMAP tip = tipWindow && IsWindowVisible(tipWindow) ? PLT_TestCaptureWindow(tipWindow) : nullptr;
  if (shot && tip) {
    RECT tipRect;
    GetWindowRect(tipWindow, &tipRect);
    POINT at{tipRect.left, tipRect.top};
    ScreenToClient(day.MainWindow(), &at);
    // Window coordinates are the screen's at a scale of 1, half of them at 2.
    RECT client;
    GetClientRect(day.MainWindow(), &client);
    BITMAP size{};
    GetObject(shot, sizeof size, &size);
    const int scale = client.right > 0 && size.bmWidth >= 2 * client.right ? size.bmWidth / client.right : 1;
    at.x *= scale;
    at.y *= scale;
    BITMAP tipSize{};
    GetObject(tip, sizeof tipSize, &tipSize);
    HDC target = CreateCompatibleDC(nullptr), source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldTarget = SelectObject(target, shot), oldSource = SelectObject(source, tip);
    BitBlt(target, at.x, at.y, tipSize.bmWidth, tipSize.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(target);
    DeleteDC(source);
  }
  std::string path = std::string(folder) + "/" + name + ".png";
  EXPECT_TRUE(shot && PLT_TestSaveBitmapPng(shot, DYX_FromUtf8(path.c_str()).c_str())) << path;
  if (tip) DeleteObject(tip);
  if (shot) DeleteObject(shot);
}

// IO 2's first RPDO switched on, then set to listen on the manager's SYNC identifier: two
// edits on its page, one snapshot each.
void TypeTheCollision(WorkingDay& day) {
  SelectDevices(day, {4});
  const std::u16string pdo = GroupTitle("LOC_PARAMETER_CATEGORY_PDO_SETTINGS");
  auto* chooser = Row<GOW_ComboBox>(day, pdo, "LOC_PARAMETER_PDO_CHOOSER");
  ASSERT_NE(chooser, nullptr);
  if (!chooser->mySelected || chooser->mySelected->myKey != 0x1400) {
    ASSERT_TRUE(Choose(day, chooser, 0x1400));
  }
  uint32_t snapshots = Snapshots(day);
  const uint32_t switchedOff = Node(day, 4)->GetValueU32(0x1400, 1);
  ASSERT_NE(switchedOff & 0x80000000u, 0u) << "the mapping left IO 2's first RPDO switched off";
  ASSERT_TRUE(SetCheck(day, pdo, "LOC_PARAMETER_PDO_VALID", 1));
  EXPECT_EQ(Node(day, 4)->GetValueU32(0x1400, 1), switchedOff & 0x7FFFFFFFu);
  EXPECT_EQ(SnapshotsSince(day, snapshots), 1u);
  EXPECT_FALSE(HasCollision(Problems(day), kSyncCobId, 1, 4));

  auto* cobId = Row<GOW_Edit>(day, pdo, "LOC_PARAMETER_PDO_COBID");
  ASSERT_NE(cobId, nullptr);
  EnterText(day, cobId, u"0x80");
  EXPECT_EQ(Node(day, 4)->GetValueU32(0x1400, 1), kSyncCobId);
  EXPECT_EQ(SnapshotsSince(day, snapshots), 2u);
}

}  // namespace

void StepCheck(WorkingDay& day) {
  ASSERT_NO_FATAL_FAILURE(ShowTab(day, MainViewTabNetwork));
  ASSERT_EQ(Node(day, 1)->GetValueU32(0x1005, 0) & 0x4000FFFFu, 0x40000000u | kSyncCobId) << "the manager sends SYNC";
  std::vector<ConfigProblem> before = Problems(day);
  ASSERT_FALSE(HasCollision(before, kSyncCobId, 1, 4));
  for (const ConfigProblem& p : before) EXPECT_FALSE(p.IsError()) << "problem " << p.myCode << " before the check";
  const uint32_t checksum = day.ProjectChecksum();
  const std::vector<COLORREF> iconBefore = IconPixels(day, 4);
  ASSERT_FALSE(iconBefore.empty());

  ASSERT_NO_FATAL_FAILURE(TypeTheCollision(day));
  std::vector<ConfigProblem> problems = Problems(day);
  ASSERT_TRUE(HasCollision(problems, kSyncCobId, 1, 4)) << "no collision of 0x80 between the manager and IO 2";
  // Sorted by code, the collision comes first: both nodes now show the error icon.
  EXPECT_TRUE(problems.front().IsError());
  day.Pass();
  EXPECT_NE(IconPixels(day, 4), iconBefore) << "IO 2's icon did not change";

  std::string tip = DYX_ToUtf8(HoverTooltip(day, 4).c_str());
  EXPECT_NE(tip.find("Error: COB-ID 0x80 is used more than once."), std::string::npos) << tip;
  ScreenshotWithTooltip(day, "06-problem-tooltip");

  // Edit > Undo takes the COB-ID back: no collision any more, and the tooltip says so.
  uint32_t snapshots = Snapshots(day);
  day.Command(ShellCommandUndo);
  ASSERT_TRUE(day.PassUntil([&] { return SnapshotsSince(day, snapshots) == kUndoneOne; })) << "undo did not step back";
  EXPECT_EQ(Node(day, 4)->GetValueU32(0x1400, 1) & 0x80000000u, 0u) << "still switched on";
  EXPECT_NE(Node(day, 4)->GetValueU32(0x1400, 1), kSyncCobId);
  EXPECT_FALSE(HasCollision(Problems(day), kSyncCobId, 1, 4));
  tip = DYX_ToUtf8(HoverTooltip(day, 4).c_str());
  EXPECT_EQ(tip.find("COB-ID 0x80"), std::string::npos) << tip;
  day.Screenshot("06-after-undo");

  // A second undo switches the RPDO off again: the project of the mapping step, its icon.
  day.Command(ShellCommandUndo);
  ASSERT_TRUE(day.PassUntil([&] { return day.ProjectChecksum() == checksum; })) << "undo did not restore the project";
  EXPECT_EQ(Node(day, 4)->GetValueU32(0x1400, 1) & 0x80000000u, 0x80000000u);
  std::vector<ConfigProblem> after = Problems(day);
  EXPECT_EQ(after.size(), before.size());
  day.Pass();
  EXPECT_EQ(IconPixels(day, 4), iconBefore);
}
