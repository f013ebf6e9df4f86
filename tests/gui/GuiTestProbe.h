// A component for the toolkit tests: records the input it is handed, consumes chosen
// keys, holds children of its own, and a frame window with a dialog to put it in.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_Component.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"

// Gives the toolkit tests a component they can inspect and a fixture that runs it inside a real
// window. SetUp starts the toolkit, makes the frame and then the dialog; Make adds probes that
// share one log, so the order of mouse calls across several probes can be read from it. A test
// calls Start once its components exist, then Tick to deliver input and let the toolkit process
// it.
struct ProbeCall {
  std::string who;
  int type = 0;
  int x = 0;
  int y = 0;
  uint32_t state = 0;
};

class Probe : public GOW_Component {
 public:
  Probe(std::vector<ProbeCall>* log, const char* name) : GOW_Component(GOW_KIND_APPLICATION), myLog(log), myName(name) {}
  ~Probe() override {
    // RemoveChild erases from myKids, so the loop walks a copy: a child that unregisters itself
    // while being deleted cannot invalidate the iteration.
    std::vector<GOW_Component*> kids = myKids;
    for (GOW_Component* kid : kids) delete kid;
  }

  static Probe* Create(GOW_Core* parent, int x, int y, int width, int height, uint32_t style,
                       std::vector<ProbeCall>* log, const char* name) {
    auto* probe = new Probe(log, name);
    probe->myWindow = CreateWindowEx(0, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr,
                                     WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, parent->myWindow, nullptr,
                                     GOW_System::ourInstance, nullptr);
    // Returns null if either the window or the attachment fails, so callers need no cleanup for a
    // half-made probe.
    if (!probe->myWindow || !probe->Attach(parent, x, y, width, height, style, nullptr)) {
      delete probe;
      return nullptr;
    }
    if (!(style & GOW_STYLE_HIDDEN)) probe->Show(true);
    return probe;
  }

  bool AddChild(GOW_Component* child) override {
    myKids.push_back(child);
    return true;
  }
  void RemoveChild(GOW_Component* child) override {
    // Only forgets the child; deleting it is left to whoever called, or to the destructor for
    // children still listed.
    std::erase(myKids, child);
  }
  // Places its children after itself, as a container does.
  void UpdatePosition() override {
    GOW_Component::UpdatePosition();
    for (GOW_Component* kid : myKids) kid->UpdatePosition();
  }
  void OnMouse(int x, int y, int type, uint32_t state) override {
    // The entry is written before myOnMouse runs, so a callback that reads the log already finds
    // the call that triggered it.
    if (myLog) myLog->push_back({myName, type, x, y, state});
    if (myOnMouse) myOnMouse();
  }
  bool OnKey(const GOW_KeyEvent& event) override {
    // Keys are recorded whether or not they are consumed. With myConsumed holding only VK_TAB, Tab
    // and A both land in myKeys, but only Tab returns true.
    myKeys.push_back(event.myVk);
    for (int vk : myConsumed) {
      if (vk == event.myVk) return true;
    }
    return false;
  }
  bool IsHotTracked() override { return myHot; }
  bool IsScrollable() override { return myScrollable; }
  void Invalidate() override {
    ++myInvalidations;
    GOW_Component::Invalidate();
  }
  bool GetTooltipText(uint32_t id, char16_t* text) override {
    std::u16string t = u"Tip " + std::u16string(1, char16_t(u'0' + id % 10));
    // The loop runs one step past the text to write the terminator, so the buffer needs room for
    // six units. Id 12 gives "Tip 2".
    for (size_t i = 0; i <= t.size(); ++i) text[i] = i < t.size() ? t[i] : 0;
    return true;
  }

  std::vector<ProbeCall>* myLog = nullptr;
  std::string myName;
  std::vector<GOW_Component*> myKids;
  std::vector<int> myKeys;
  std::vector<int> myConsumed;
  std::function<void()> myOnMouse;
  bool myHot = false;
  bool myScrollable = false;
  int myInvalidations = 0;
};

// The toolkit started, a shown frame window of 400 x 300 and a dialog filling it.
class GuiFixture : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    ASSERT_TRUE(GOW_System::Initialize());
    // The window class outlives a single test, and registering the same name twice in one process
    // fails, hence the static flag.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEX wc;
      wc.lpfnWndProc = GuiTestFrameProc;
      wc.lpszClassName = u"GuiTestFrame";
      ASSERT_NE(RegisterClassEx(&wc), 0);
      registered = true;
    }
    myFrame = CreateWindowEx(0, u"GuiTestFrame", u"Test", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(myFrame, nullptr);
    ShowWindow(myFrame, SW_SHOW);
    myDialog = new GOW_Dialog();
    ASSERT_TRUE(myDialog->InitWindow(myFrame));
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    // The test clock is switched off here so that a test which turned it on does not pass it to
    // the next one.
    PLT_SetTestClock(false);
    PumpMessages();
  }
  Probe* Make(int x, int y, int width, int height, const char* name, uint32_t style = 0, GOW_Core* parent = nullptr) {
    return Probe::Create(parent ? parent : myDialog, x, y, width, height, style, &myLog, name);
  }
  // Shows the dialog, takes the focus into it and delivers what is pending.
  void Start() {
    myDialog->Show();
    PumpMessages();
  }
  void Tick() {
    // Messages go first, so that ProcessInput sees the input they carry within this same tick.
    PumpMessages();
    GOW_System::ProcessInput();
  }

  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
  std::vector<ProbeCall> myLog;
};
