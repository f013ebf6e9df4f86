/*
 * Shows text lines in a capped list and carries lines from other threads to it. Post appends at
 * once on the queue's own thread when a log exists; otherwise it stores a private copy, which
 * Drain later appends and frees. The lock guards the vector of copies, while the atomic count lets
 * Drain pass over an idle queue without locking. A right click on the list opens a menu that can
 * clear it.
 */
#include "views/LogWindow.h"

#include <algorithm>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Lock.h"
#include "gui/GOW_Input.h"
#include "gui/GOW_Menu.h"
#include "platform/PLT_Window.h"

namespace {

// A list without header that scrolls vertically and keeps its rows across the full width.
constexpr uint32_t kLogListStyle = 0x30012;
// The menu's one entry. Not 0: a tracked menu reports 0 for "closed without a choice".
constexpr int kClearLogId = 1;

int TextLength(const char16_t* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

LogWindow* LogWindow::Create(GOW_Core* parent) {
  auto* log = new (std::nothrow) LogWindow();
  if (!log) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!log->InitWindow(parent, 1, 0, 0, 10, 10, kLogListStyle)) {
    delete log;
    return nullptr;
  }
  log->SetMetrics(0, 0, 0, 0);
  log->SetCellMargins(2, 0);
  return log;
}

void LogWindow::AppendLine(const char16_t* text) {
  if (GetRowCount() > kMaxRows) RemoveFirstRow();
  GOW_TextListRow row;
  if (!AddRow(&row, 0)) return;
  SetCellText(row, 0, text ? text : u"");
  ScrollToPercent(100.0f);
}

void LogWindow::ShowContextMenu(int x, int y) {
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  if (!menu) return;
  // The dialog's window receives the choice; a menu without an owner is never shown.
  if (!myDialog || !myDialog->AttachMenu(menu)) {
    delete menu;
    return;
  }
  if (menu->AddItem(DYX_GetText("LOC_MAINVIEW_CLEAR_LOG"), kClearLogId, 0, -1, 0)) {
    POINT point{x, y};
    ClientToScreen(myWindow, &point);
    if (menu->TrackPopup(point.x, point.y) && menu->myChosenId == kClearLogId) ClearRows();
  }
  delete menu;
}

void LogWindow::OnMouse(int x, int y, int type, uint32_t state) {
  if (type == GOW_MOUSE_RIGHT_UP) ShowContextMenu(x, y);
  GOW_TextList::OnMouse(x, y, type, state);
}

// The constructing thread counts as the GUI thread from here on, so the queue has to be made
// there.
LogQueue::LogQueue() : myUiThread(std::this_thread::get_id()), myLock(DYX_Lock::Create()) {}

// Frees the lines that were never drained. No lock is taken, so no thread may still be posting.
LogQueue::~LogQueue() {
  for (char16_t* line : myLines) delete[] line;
  DYX_Lock::Destroy(myLock);
}

void LogQueue::Post(const char16_t* text, LogWindow* log) {
  if (!text) text = u"";
  if (log && std::this_thread::get_id() == myUiThread) {
    log->AppendLine(text);
    return;
  }
  int length = std::min(TextLength(text), kMaxLineLength);
  // The buffer has full size whatever the text's length: a line of 600 characters gives length
  // 511, and its terminator goes into copy[511], the last element.
  auto* copy = new (std::nothrow) char16_t[kMaxLineLength + 1];
  if (!copy || !myLock) {
    delete[] copy;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  std::copy(text, text + length, copy);
  copy[length] = 0;
  DYX_LockScope scope(myLock);
  try {
    // The log itself would drop the oldest of more lines than it keeps.
    if (myLines.size() > size_t(LogWindow::kMaxRows)) {
      delete[] myLines.front();
      myLines.erase(myLines.begin());
    }
    myLines.push_back(copy);
  } catch (const std::bad_alloc&) {
    // A push_back that throws leaves the vector as it was, so the copy still belongs to this call.
    // Only growth can throw, and an erase just before leaves room, so myCount still matches the
    // vector.
    delete[] copy;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  myCount.store(int(myLines.size()), std::memory_order_release);
}

void LogQueue::Drain(LogWindow* log) {
  if (!log || myCount.load(std::memory_order_acquire) == 0 || !myLock) return;
  DYX_LockScope scope(myLock);
  for (char16_t* line : myLines) {
    log->AppendLine(line);
    delete[] line;
  }
  myLines.clear();
  myCount.store(0, std::memory_order_release);
}
