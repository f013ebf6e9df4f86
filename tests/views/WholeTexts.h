// WholeTexts: checks that a form shows its texts whole, as a reader sees them: every group
// header and row label, and what each row control shows (every item of a combo box, as the
// face may show any of them, left of its button; an edit's text inside its edge; a text
// row's text; the controls of a row of several), each measured against the room the layout
// gives it. The form is walked from top to bottom, as rows are placed when they come into
// its view.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"

namespace wholetexts {

// A text a control shows and the width the control gives it.
struct ShownText {
  std::u16string myText;
  int myRoom = 0;
};

inline int MeasuredWidth(const std::u16string& text) {
  if (text.empty()) return 0;
  GOW_TextMeasure measure(nullptr, nullptr);
  int width = 0;
  measure.Measure(text.c_str(), int(text.size()), &width, nullptr);
  return width;
}

inline void CollectShown(GOW_Component* control, std::vector<ShownText>* out) {
  switch (control->myKind) {
    case GOW_KIND_COMBO_BOX: {
      auto* combo = static_cast<GOW_ComboBox*>(control);
      // The face's insets (1 and 2), the item's indent (2) and the gap after its text (1).
      const int room = combo->myWidth - GetSystemMetrics(SM_CXVSCROLL) - 6;
      for (int i = 0; i < combo->ItemCount(); ++i) out->push_back({combo->Item(i)->Text(), room});
      break;
    }
    case GOW_KIND_EDIT: {
      auto* edit = static_cast<GOW_Edit*>(control);
      out->push_back({edit->Text(), edit->myWidth - 2 * GetSystemMetrics(SM_CXEDGE) - 4});
      break;
    }
    case GOW_KIND_LABEL: {
      auto* label = static_cast<GOW_Label*>(control);
      out->push_back({label->myText.Str(), label->myWidth - 2 * label->myHorizontalMargin});
      break;
    }
    case GOW_KIND_CONTAINER:
      for (GOW_Component* child : static_cast<GOW_Container*>(control)->myChildren) CollectShown(child, out);
      break;
    default: break;
  }
}

// Every header, label and control text of the form whole; the number of rows seen.
inline int ExpectFormTextsWhole(GOW_Form* form) {
  int seen = 0;
  for (int top = 0;; top += form->myViewportHeight / 2 > 0 ? form->myViewportHeight / 2 : 1) {
    form->ScrollTo(GOW_SCROLL_VERTICAL, top);
    for (int g = 0; g < form->GroupCount(); ++g) {
      GOW_FormGroup* group = form->Group(g);
      GOW_Label* header = group->myHeader;
      if (header->myVisible) {
        EXPECT_GE(header->myWidth, header->myTextWidth + 2 * header->myHorizontalMargin)
            << DYX_ToUtf8(header->myText.Str());
      }
      if (!group->myList || group->myList->myKind != GOW_KIND_COMPONENT_LIST) continue;
      for (GOW_ComponentListRow* row : static_cast<GOW_ComponentList*>(group->myList)->myRows) {
        auto* label = static_cast<GOW_Label*>(row->myCells[0].myComponent);
        if (!label->myVisible) continue;
        ++seen;
        EXPECT_GE(label->myWidth, label->myTextWidth + 2 * label->myHorizontalMargin) << DYX_ToUtf8(label->myText.Str());
        std::vector<ShownText> shown;
        CollectShown(row->myCells[1].myComponent, &shown);
        for (const ShownText& s : shown) {
          EXPECT_LE(MeasuredWidth(s.myText), s.myRoom)
              << DYX_ToUtf8(label->myText.Str()) << ": " << DYX_ToUtf8(s.myText.c_str());
        }
      }
    }
    if (form->myScrollY >= form->myContentHeight - form->myViewportHeight) break;
  }
  return seen;
}

}  // namespace wholetexts
