// RIV_AboutView: the logo (bitmap resource 102), under it the title and version text, and the
// link label right under that text.
#include "app/RIV_AboutView.h"

#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "app/TEM_Application.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Picture.h"
#include "platform/PLT_Resources.h"

namespace {

constexpr uintptr_t kLogoResource = 102;
constexpr int kTextX = 15;
constexpr int kTextGap = 20;         // between the logo's bottom edge and the text
constexpr int kTextWidth = 300;
constexpr int kTextHeight = 100;
constexpr int kRightMargin = 10;

}  // namespace

RIV_AboutView::RIV_AboutView(TEM_Application* application)
    : RIV_View("RIV_AboutView", "RIV_LOC_VIEW_ABOUT", "RIV_LOC_VIEW_ABOUT", application, ViewTypeFramework, 99, -1) {
  myPreferredWidth = 425;
  myPreferredHeight = 350;
  myFlags = (myFlags & ~ViewFlagResizable) | ViewFlagModal;
  myButtonMask = ViewButtonClose;
}

bool RIV_AboutView::FormatAboutText(RIV_AboutText* text) {
  char16_t version[256];
  const char16_t* args[] = {RIV_ProductVersion};
  if (!DYX_GlobalLocalization ||
      !DYX_GlobalLocalization->FormatText("RIV_LOC_VERSION", args, 1, version, int32_t(sizeof version / 2)))
    version[0] = 0;
  // A text beyond the capacity leaves it empty with RIV_LOC_ERR_BUFFER_TOO_SMALL.
  return text->Format(u"%ls\n\n%ls\n", TEM_ProductTitle, version);
}

bool RIV_AboutView::CreateContents(GOW_Core* parent) {
  GOW_Picture* logo = GOW_Picture::Create(parent, MAKEINTRESOURCE(kLogoResource));
  if (!logo) return false;
  RIV_AboutText text;
  FormatAboutText(&text);
  GOW_Label* label = GOW_Label::Create(parent, text.myText, kTextX, logo->myHeight + kTextGap, kTextWidth, kTextHeight,
                                       uint32_t(GOW_STYLE_NO_AUTO_ANCHORS) | GOW_LABEL_WORD_WRAP | GOW_LABEL_ALIGN_TOP, 0, 0);
  if (!label) return false;
  label->myRightAnchor = GOW_Anchor{&parent->myWidth, -kRightMargin};
  label->myBottomAnchor = GOW_Anchor{&label->myTop, kTextHeight};
  label->UpdatePosition();
  // Sized to its text: as many lines as the wrapped text has.
  label->SetText(text.myText, true);
  int lines = label->LineCount() > 0 ? label->LineCount() : 1;
  label->myBottomAnchor = GOW_Anchor{&label->myTop, lines * label->myLineHeight + 2 * label->myVerticalMargin};
  label->UpdatePosition();
  myLinkLabel = GOW_Label::Create(parent, myProductAddress, label->myLeft, label->myBottom, 0, 0, GOW_LABEL_LINK, 0, 0);
  return myLinkLabel != nullptr;
}

void RIV_AboutView::Update() {
  if (myLinkLabel && myLinkLabel->myClicked && !DYX_ShellOpen(myProductAddress)) ShowError(0, nullptr);
}
