// The component base: attaching, anchored edges under Move and Resize, focus leaving a
// hidden or disabled component, the system-wide enable flag and tip ids.
#include <gtest/gtest.h>

#include "core/DYX_Error.h"
#include "gui/GOW_Component.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

using GOW_ComponentBase = GuiFixture;

namespace {

struct Edges {
  int left, top, right, bottom, width, height;
};

void ExpectEdges(const GOW_Component* c, const Edges& e) {
  EXPECT_EQ(c->myLeft, e.left);
  EXPECT_EQ(c->myTop, e.top);
  EXPECT_EQ(c->myRight, e.right);
  EXPECT_EQ(c->myBottom, e.bottom);
  EXPECT_EQ(c->myWidth, e.width);
  EXPECT_EQ(c->myHeight, e.height);
}

// A root that is neither a dialog nor a popup panel.
class StrayRoot : public GOW_Core {
 public:
  StrayRoot() : GOW_Core(GOW_KIND_APPLICATION) {}
  bool AddChild(GOW_Component*) override { return true; }
  void RemoveChild(GOW_Component*) override {}
  bool CollectChildren(GOW_ComponentArray&, uint32_t) override { return true; }
  GOW_Component* NextTabStop(GOW_Component*) override { return nullptr; }
};

}  // namespace

TEST_F(GOW_ComponentBase, AttachFindsTheDialogThroughTheParents) {
  Probe* outer = Make(10, 10, 200, 150, "outer");
  Probe* inner = Make(5, 5, 50, 40, "inner", 0, outer);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->myDialog, myDialog);
  EXPECT_EQ(inner->myParent, outer);
  EXPECT_EQ(reinterpret_cast<GOW_Core*>(GetWindowLongPtr(inner->myWindow, GWLP_USERDATA)), inner);
  EXPECT_EQ(myDialog->myChildren.Count(), 1);  // only the outer one is the dialog's
  EXPECT_TRUE(inner->myVisible);
  EXPECT_TRUE(inner->myEnabled);
}

TEST_F(GOW_ComponentBase, AttachUnderARootThatIsNoDialogFailsWithInternalError) {
  StrayRoot root;
  root.myWindow = myDialog->myWindow;
  Probe* probe = Probe::Create(&root, 0, 0, 10, 10, 0, nullptr, "stray");
  EXPECT_EQ(probe, nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  root.myWindow = nullptr;  // the dialog's window is not the stray root's to destroy
}

TEST_F(GOW_ComponentBase, MoveKeepsTheSizeUnlessAnchorsAreSwitchedOff) {
  struct Case {
    const char* name;
    uint32_t style;
    Edges after;
  };
  // With 0x20 the right and bottom edges hang on the dialog's size (10-pixel margins), so
  // they stay where they were and the size changes.
  const Case kCases[] = {
      {"automatic anchors", 0, {30, 40, 130, 90, 100, 50}},
      {"no automatic anchors", GOW_STYLE_NO_AUTO_ANCHORS, {30, 40, 390, 290, 360, 250}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Probe* p = Make(10, 10, 100, 50, "P", c.style);
    ASSERT_NE(p, nullptr);
    if (c.style & GOW_STYLE_NO_AUTO_ANCHORS) {
      myDialog->myWidth = 400;
      myDialog->myHeight = 300;
      p->myRightAnchor = GOW_Anchor{&myDialog->myWidth, -10};
      p->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, -10};
    }
    p->Move(30, 40);
    ExpectEdges(p, c.after);
    RECT r;
    GetClientRect(p->myWindow, &r);
    EXPECT_EQ(r.right, c.after.width);
    EXPECT_EQ(r.bottom, c.after.height);
    delete p;
  }
}

TEST_F(GOW_ComponentBase, ParentAnchoredRightEdgeFollowsTheParentAndResizeLeavesIt) {
  Probe* parent = Make(0, 0, 300, 200, "parent");
  Probe* child = Make(20, 20, 100, 30, "child", 0, parent);
  child->myRightAnchor = GOW_Anchor{&parent->myWidth, -10};
  parent->Resize(250, 200);
  EXPECT_EQ(child->myRight, 240);
  EXPECT_EQ(child->myWidth, 220);
  child->Resize(50, 40);
  EXPECT_EQ(child->myRightAnchor.mySource, &parent->myWidth);
  EXPECT_EQ(child->myRightAnchor.myOffset, -10);
  EXPECT_EQ(child->myRight, 240);
  EXPECT_EQ(child->myHeight, 40);  // the bottom still follows the own top
  parent->Resize(400, 200);
  EXPECT_EQ(child->myRight, 390);
}

TEST_F(GOW_ComponentBase, EdgeAnchoredPastItsOppositeEdgeGivesSizeZero) {
  Probe* p = Make(100, 100, 50, 50, "P");
  int source = 20;
  p->myRightAnchor = GOW_Anchor{&source, 0};
  p->myBottomAnchor = GOW_Anchor{&source, 5};
  p->UpdateEdges();
  EXPECT_EQ(p->myWidth, 0);
  EXPECT_EQ(p->myHeight, 0);
}

TEST_F(GOW_ComponentBase, HidingOrDisablingTheFocusedComponentMovesTheFocusAway) {
  struct Case {
    const char* name;
    bool nested;
    bool disable;
    bool hideOuter;  // hide the component the focused one lies in
  };
  const Case kCases[] = {
      {"hide, parent is the dialog", false, false, false},
      {"hide, parent is a component", true, false, false},
      {"disable, parent is the dialog", false, true, false},
      {"disable, parent is a component", true, true, false},
      {"hide the component it lies in", true, false, true},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Probe* outer = Make(10, 10, 200, 150, "outer");
    Probe* target = c.nested ? Make(5, 5, 50, 40, "inner", 0, outer) : Make(10, 200, 50, 40, "leaf");
    SetFocus(target->myWindow);
    ASSERT_EQ(myDialog->myFocusedComponent, target);
    ASSERT_EQ(gGuiSystem->myActiveDialog, myDialog);
    if (c.disable) target->Enable(false);
    else if (c.hideOuter) outer->Show(false);
    else target->Show(false);
    EXPECT_EQ(GetFocus(), c.nested && !c.hideOuter ? outer->myWindow : myDialog->myWindow);
    if (!c.nested) delete target;
    delete outer;
  }
}

TEST_F(GOW_ComponentBase, EnableHoldsOnlyWhileTheSystemIsEnabledUnlessAlwaysEnabled) {
  Probe* plain = Make(0, 0, 10, 10, "plain");
  Probe* always = Make(0, 20, 10, 10, "always", GOW_STYLE_ALWAYS_ENABLED);
  EXPECT_TRUE(always->myAlwaysEnabled);
  plain->Enable(false);
  always->Enable(false);
  gGuiSystem->mySystemEnabled = 0;
  plain->Enable(true);
  always->Enable(true);
  EXPECT_FALSE(plain->myEnabled);
  EXPECT_FALSE(IsWindowEnabled(plain->myWindow));
  EXPECT_TRUE(always->myEnabled);
  gGuiSystem->mySystemEnabled = 1;
  plain->Enable(true);
  EXPECT_TRUE(plain->myEnabled);
  EXPECT_TRUE(IsWindowEnabled(plain->myWindow));
}

TEST_F(GOW_ComponentBase, ShowWithFocusStyleTakesTheFocus) {
  Start();
  Probe* p = Make(0, 0, 10, 10, "P", GOW_STYLE_HIDDEN | GOW_STYLE_FOCUS_ON_SHOW);
  EXPECT_FALSE(p->myVisible);
  EXPECT_FALSE(IsWindowVisible(p->myWindow));
  p->Show(true);
  EXPECT_TRUE(IsWindowVisible(p->myWindow));
  EXPECT_EQ(GetFocus(), p->myWindow);
  EXPECT_EQ(myDialog->myFocusedComponent, p);
}

TEST_F(GOW_ComponentBase, TipIdsAnswerOnlyForTheirKind) {
  Probe* p = Make(0, 0, 10, 10, "P");
  EXPECT_EQ(p->GetIdAt(1, 1, GOW_TIP_TOOLTIP), 0u);
  ASSERT_TRUE(p->SetTipId(GOW_TIP_TOOLTIP, 42));
  EXPECT_EQ(p->GetIdAt(1, 1, GOW_TIP_TOOLTIP), 42u);
  EXPECT_EQ(p->GetIdAt(1, 1, GOW_TIP_HELP), 0u);
  ASSERT_TRUE(p->SetTipId(GOW_TIP_HELP, 2000));
  EXPECT_EQ(p->GetIdAt(1, 1, GOW_TIP_HELP), 2000u);
}

TEST_F(GOW_ComponentBase, HelpIdZeroIsRefusedWithInternalError) {
  Probe* p = Make(0, 0, 10, 10, "P");
  EXPECT_FALSE(p->SetTipId(GOW_TIP_HELP, 0));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  EXPECT_EQ(p->myStyle & GOW_STYLE_HELP, 0u);
}

TEST_F(GOW_ComponentBase, DestroyingLeavesTheParentAndDestroysTheWindow) {
  Probe* p = Make(0, 0, 10, 10, "P");
  HWND window = p->myWindow;
  ASSERT_EQ(myDialog->myChildren.Count(), 1);
  delete p;
  EXPECT_EQ(myDialog->myChildren.Count(), 0);
  EXPECT_FALSE(IsWindow(window));
}
