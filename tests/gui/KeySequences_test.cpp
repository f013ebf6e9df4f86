// Keys typed faster than the tick, through the real key path: what is typed after a Tab or
// Enter reaches the field that follows, and Escape undoes one thing at a time (an open list,
// a changed field) before it reaches the dialog's Cancel button.
#include <gtest/gtest.h>

#include <string>

#include "gui/GOW_Button.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_CompletionList.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_System.h"
#include "tests/platform/KeySequence.h"
#include "GuiTestProbe.h"

namespace {

// More ticks than any sequence here needs: each Tab or Enter takes one to move the focus.
constexpr int kTicks = 8;

}  // namespace

// Where the first Escape is pressed: what it must undo there.
enum EscapeCase { kChangedField, kCompletionList, kDropDown };

class KeySequenceTest : public GuiFixture {
 protected:
  void TickAll() {
    for (int i = 0; i < kTicks; ++i) Tick();
  }
  GOW_Form* MakeForm() {
    GOW_Form* form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, myDialog);
    EXPECT_NE(form, nullptr);
    form->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    form->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, -40};
    return form;
  }
  // Three fields in a row, bound to myFields: form rows or plain edits of the dialog.
  GOW_Component* MakeFields(bool inForm) {
    GOW_Component* first = nullptr;
    GOW_Form* form = inForm ? MakeForm() : nullptr;
    for (int i = 0; i < 3; ++i) {
      GOW_Edit* edit = nullptr;
      if (form) {
        edit = form->AddEditRow(u"Field", myFields[i], 32, u"Fields", 0, nullptr, nullptr, 0);
      } else {
        edit = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, myDialog, 10, 10 + 30 * i, 150, 0);
        if (edit) edit->BindText(32, myFields[i]);
      }
      EXPECT_NE(edit, nullptr);
      if (!first) first = edit;
    }
    if (form) form->Refresh(false);
    myDialog->Relayout();
    return first;
  }
  GOW_Button* MakeCancel() {
    GOW_Button* cancel = GOW_Button::Create(myDialog, u"Cancel", 300, 80, 24, GOW_BUTTON_CANCEL);
    EXPECT_NE(cancel, nullptr);
    cancel->Move(300, 240);
    return cancel;
  }
  // Ticks until the sequence is handled; how often the button was clicked meanwhile.
  int TickCountingClicks(GOW_Button* button) {
    int clicks = 0;
    for (int i = 0; i < kTicks; ++i) {
      Tick();
      clicks += button->myClicked;
    }
    return clicks;
  }
  void Focus(GOW_Component* c) {
    SetFocus(c->myWindow);
    Tick();
  }
  // The component of the case, focused: a field that holds "old", a path edit with its
  // completion list open, a combo box with its drop-down open.
  GOW_Component* MakeFocused(EscapeCase where) {
    if (where == kChangedField) {
      GOW_Edit* edit = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, myDialog, 10, 10, 150, 0);
      if (!edit || !edit->BindText(32, myFields[0]) || !edit->SetText(u"old", true)) return nullptr;
      Focus(edit);
      return edit;
    }
    if (where == kCompletionList) {
      myPath[0] = 0;
      GOW_PathEdit* edit = GOW_PathEdit::Create(myDialog, myPath, nullptr);
      if (!edit) return nullptr;
      edit->Resize(200, edit->myHeight);
      Focus(edit);
      Tick();  // the empty field offers the root
      EXPECT_TRUE(edit->myCompletionList && edit->myCompletionList->GetRowCount() > 0);
      return edit;
    }
    GOW_ComboBox* combo = GOW_ComboBox::Create(0, 120, myDialog);
    if (!combo || !combo->AddItem(1, GOW_COLOUR_DEFAULT, u"one") || !combo->AddItem(2, GOW_COLOUR_DEFAULT, u"two"))
      return nullptr;
    Focus(combo);
    combo->DropDown();
    Tick();
    EXPECT_NE(combo->myPanel, nullptr);
    return combo;
  }
  // What the first Escape undid: the field shows "old" again; the list or drop-down is
  // closed, with the text and the choice as they were.
  bool Undone(EscapeCase where, GOW_Component* c) {
    if (where == kChangedField) return std::u16string(static_cast<GOW_Edit*>(c)->Text()) == u"old";
    if (where == kCompletionList) {
      auto* edit = static_cast<GOW_PathEdit*>(c);
      return !edit->myCompletionList && std::u16string(edit->Text()).empty();
    }
    auto* combo = static_cast<GOW_ComboBox*>(c);
    return !combo->myPanel && combo->mySelected == combo->Item(0);
  }

  char16_t myFields[3][32] = {};
  char16_t myPath[GOW_PATH_EDIT_BUFFER] = {};
};

TEST_F(KeySequenceTest, KeysTypedAheadOfTabOrEnterGoToTheFieldThatFollows) {
  struct Case {
    const char* name;
    bool inForm;
    const char16_t* keys;
  };
  const Case kCases[] = {
      {"form rows, Tab", true, u"ab\t42\tcd\r"},
      {"form rows, Enter", true, u"ab\r42\rcd\r"},
      {"dialog fields, Tab", false, u"ab\t42\tcd\r"},
      {"dialog fields, Enter", false, u"ab\r42\rcd\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (auto& field : myFields) field[0] = 0;
    GOW_Component* first = MakeFields(c.inForm);
    Start();
    Focus(first);
    QueueKeySequence(c.keys);
    TickAll();
    EXPECT_EQ(std::u16string(myFields[0]), u"ab");
    EXPECT_EQ(std::u16string(myFields[1]), u"42");
    EXPECT_EQ(std::u16string(myFields[2]), u"cd");
    // The next case starts on an empty dialog.
    while (myDialog->myChildren.Count() > 0) delete myDialog->myChildren[0];
    Tick();
  }
}

TEST_F(KeySequenceTest, EscapeUndoesOneStepBeforeTheNextOneCancelsTheDialog) {
  struct Case {
    const char* name;
    EscapeCase where;
    const char16_t* typed;  // before the first Escape, in the same tick
  };
  const Case kCases[] = {
      {"a changed field reverts", kChangedField, u"new"},
      {"a path edit's open completion list closes", kCompletionList, u""},
      {"a combo box's drop-down closes", kDropDown, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GOW_Button* cancel = MakeCancel();
    Start();
    GOW_Component* focused = MakeFocused(c.where);
    ASSERT_NE(focused, nullptr);
    std::u16string keys = std::u16string(c.typed) + u"\x1b";
    QueueKeySequence(keys.c_str());
    EXPECT_EQ(TickCountingClicks(cancel), 0) << "the first Escape cancelled the dialog";
    EXPECT_TRUE(Undone(c.where, focused));
    QueueKeySequence(u"\x1b");
    EXPECT_EQ(TickCountingClicks(cancel), 1) << "the next Escape is the dialog's";
    while (myDialog->myChildren.Count() > 0) delete myDialog->myChildren[0];
    Tick();
  }
}
