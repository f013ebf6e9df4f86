// The device parameter page in a real grid: differing values make three-state boxes, rows
// the page disables are disabled controls, and a user's change passes the box's veto to its
// handler, then the next tick records it once and shows the project again; every edit box
// draws its frame.
#include <gtest/gtest.h>

#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Edit.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "gui/GOW_Form.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/DevicePageFixture.h"
#include "views/DeviceParameterPage.h"

class DevicePageViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GOW_System::Initialize());
    myFrame = MakeTestFrame(u"Device parameters", 420, 700);
    myDialog = new GOW_Dialog();
    ASSERT_TRUE(myDialog->InitWindow(myFrame));
    myForm = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, myDialog);
    ASSERT_NE(myForm, nullptr);
    myForm->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    myForm->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    myDialog->Relayout();
    myDialog->Show();

    EdsFile* managerEds = myNet.Compile({.productCode = 0x100, .manager = true});
    EdsFile* slaveEds = myNet.Compile({.productCode = 0x300});
    ASSERT_TRUE(managerEds && slaveEds);
    myManager = myNet.Add(managerEds, 1, true);
    myNet.Add(slaveEds, 5);
    myNet.Add(slaveEds, 6);
    myPage.Attach(myForm);
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);  // the grid goes while the page lives
    myPage.Attach(nullptr);
  }

  PageNetwork myNet;
  CanOpenDevice* myManager = nullptr;
  DeviceParameterPage myPage{&myNet.myConfig, &myNet.myHost};
  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
  GOW_Form* myForm = nullptr;
};

TEST_F(DevicePageViewTest, MixedBoxesDisabledRowsAndAUsersChange) {
  for (uint32_t node : {5u, 6u}) myManager->myDownloadSlaveAssigmentFlags[node] = true;
  myManager->SetValueU32(0x1F81, 5, 1u | 8u);
  myManager->SetValueU32(0x1F81, 6, 1u);
  myNet.Select({5, 6});
  myPage.ReloadSelection();
  ASSERT_GT(myForm->GroupCount(), 4);

  auto* mandatory = static_cast<GOW_CheckBox*>(myForm->FindControl(&myPage.myManagers[0].myChecks[3]));
  ASSERT_NE(mandatory, nullptr);
  EXPECT_EQ(mandatory->myState, GOW_MIXED);
  EXPECT_EQ(mandatory->myMode, 3);
  auto* timeout = myForm->FindControl(myPage.mySlaveTimeoutText);
  ASSERT_NE(timeout, nullptr);
  EXPECT_FALSE(timeout->myEnabled);
  auto* type = static_cast<GOW_ComboBox*>(myForm->FindControl(&myPage.myDeviceTypeValue));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->ItemCount(), 2);

  // The user ticks the mixed box: its veto runs the handler, which writes both entries.
  mandatory->SetState(GOW_CHECKED);
  ASSERT_TRUE(mandatory->myVeto(mandatory, mandatory->myVetoData));
  EXPECT_EQ(myManager->GetValueU32(0x1F81, 6), 9u);
  EXPECT_EQ(myNet.myHost.mySnapshots, 0);
  myPage.Update();
  EXPECT_EQ(myNet.myHost.mySnapshots, 1);
  mandatory = static_cast<GOW_CheckBox*>(myForm->FindControl(&myPage.myManagers[0].myChecks[3]));
  ASSERT_NE(mandatory, nullptr);
  EXPECT_EQ(mandatory->myState, GOW_CHECKED);

  // A refused edit keeps the project and records nothing.
  auto* heartbeat = static_cast<GOW_Edit*>(myForm->FindControl(myPage.myHeartbeatText));
  ASSERT_NE(heartbeat, nullptr);
  DYX_WCopy(myPage.myHeartbeatText, 8, u"70000");
  EXPECT_FALSE(heartbeat->myValidator(heartbeat, heartbeat->myValidatorData));
  myPage.Update();
  EXPECT_EQ(myNet.myHost.mySnapshots, 1);
}

TEST_F(DevicePageViewTest, ResultRowsShowTheirWholeText) {
  // The resulting timeouts are the program's own texts: a product of two numbers or the
  // "guarding disabled" text, shown whole in the grid and kept whole in the page.
  struct Case {
    uint32_t managerGuard, retry, slaveGuard, factor;
    const char* master;
    const char* slave;
  };
  const Case kCases[] = {
      {65535, 255, 65535, 255, "16776960", "16711425"},  // 65535 x (255 + 1), 65535 x 255
      {100, 0, 0, 3, "Guarding disabled", "Guarding disabled"},
      {1000, 2, 1100, 3, "3000", "3300"},
  };
  myManager->myDownloadSlaveAssigmentFlags[5] = true;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.master);
    ASSERT_TRUE(myManager->SetValueU32(0x1F81, 5, c.managerGuard << 16 | c.retry << 8 | 1u));
    CanOpenDevice* slave = myNet.myConfig.GetNode(5);
    ASSERT_TRUE(slave->SetTypedValue(0, c.slaveGuard, DATATYPE_UNSIGNED16, 0x100C));
    ASSERT_TRUE(slave->SetTypedValue(0, c.factor, DATATYPE_UNSIGNED8, 0x100D));
    myNet.Select({5});
    myPage.ReloadSelection();
    auto* master = static_cast<GOW_Edit*>(myForm->FindControl(myPage.myManagers[0].myMasterTimeout));
    auto* own = static_cast<GOW_Edit*>(myForm->FindControl(myPage.mySlaveTimeoutText));
    ASSERT_TRUE(master && own);
    EXPECT_EQ(DYX_ToUtf8(master->Text()), c.master);
    EXPECT_EQ(DYX_ToUtf8(myPage.myManagers[0].myMasterTimeout), c.master);
    EXPECT_EQ(DYX_ToUtf8(own->Text()), c.slave);
    EXPECT_EQ(DYX_ToUtf8(myPage.mySlaveTimeoutText), c.slave);
  }
}

TEST_F(DevicePageViewTest, TheMappingLinesHaveTheirHeaderAndTheirButtonsAColumnOfTheirOwn) {
  myNet.Select({5});
  myPage.ReloadSelection();
  ASSERT_TRUE(myPage.OnPdoChosen(0x1800));
  myPage.BuildDeviceParameterPage();
  std::u16string title = DYX_GetText("LOC_PARAMETER_CATEGORY_PDO_SETTINGS");
  GOW_FormGroup* group = nullptr;
  for (int g = 0; g < myForm->GroupCount(); ++g)
    if (title == myForm->Group(g)->myName.Str()) group = myForm->Group(g);
  ASSERT_NE(group, nullptr);
  auto* list = static_cast<GOW_ComponentList*>(group->myList);
  // The header line: the two columns' titles, right above the first mapping line.
  int header = -1;
  for (int32_t r = 0; r < list->myRows.Count(); ++r) {
    auto* name = static_cast<GOW_Label*>(list->myRows[r]->myCells[0].myComponent);
    if (name && DYX_GetText("LOC_PARAMETER_PDO_BIT_POS") == std::u16string(name->myText.Str())) header = r;
  }
  ASSERT_GE(header, 0);
  auto* value = static_cast<GOW_Label*>(list->myRows[header]->myCells[1].myComponent);
  EXPECT_EQ(std::u16string(value->myText.Str()), DYX_GetText("LOC_PARAMETER_PDO_MAPPED_OBJECTS"));
  // Every line's combo box leaves the buttons' column free, the add line's (the last) too.
  ASSERT_GT(list->myRows.Count(), header + 1);
  for (int32_t r = header + 1; r < list->myRows.Count(); ++r) {
    SCOPED_TRACE(r);
    GOW_Component* box = list->myRows[r]->myCells[1].myComponent;
    ASSERT_EQ(box->myKind, GOW_KIND_CONTAINER);
    GOW_ComponentArray parts;
    ASSERT_TRUE(box->CollectChildren(parts, GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED));
    ASSERT_GE(parts.Count(), 1);
    EXPECT_EQ(parts[0]->myKind, GOW_KIND_COMBO_BOX);
    EXPECT_EQ(parts[0]->myRightAnchor.myOffset, -60);
  }
}

// Every edit box of the page draws its sunken frame, whichever row holds it (a row of the
// form, a slave's identity check beside its box, a heartbeat consumer's time beside its
// node): its left edge is not the colour of the field inside.
TEST_F(DevicePageViewTest, EveryEditBoxOfThePageDrawsItsFrame) {
  myManager->myDownloadSlaveAssigmentFlags[5] = true;
  myNet.Select({5});
  // Tall enough for every row to be shown.
  SetWindowPos(myFrame, nullptr, 0, 0, 600, 4000, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  GOW_Dialog::FitToParent(nullptr);
  myPage.ReloadSelection();
  PumpMessages();
  GOW_ComponentArray shown;
  ASSERT_TRUE(myForm->CollectChildren(shown, GOW_COLLECT_RECURSIVE | GOW_COLLECT_DISABLED));
  int edits = 0, besideAnother = 0;
  for (GOW_Component* c : shown) {
    if (c->myKind != GOW_KIND_EDIT || !c->myWindow) continue;
    ++edits;
    besideAnother += c->myParent->myKind == GOW_KIND_CONTAINER;
    HBITMAP shot = PLT_TestCaptureWindow(c->myParent->myWindow);
    ASSERT_NE(shot, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF edge = GetPixel(dc, c->myLeft, (c->myTop + c->myBottom) / 2);
    COLORREF field = GetPixel(dc, c->myRight - 3, c->myTop + 3);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    EXPECT_NE(edge, field) << "the edit box at " << c->myLeft << "," << c->myTop << " in a "
                           << (c->myParent->myKind == GOW_KIND_CONTAINER ? "row of several controls" : "form row");
  }
  EXPECT_GE(edits, 4);
  EXPECT_GE(besideAnother, 2) << "the identity and consumer rows' edit boxes were not among them";
}
