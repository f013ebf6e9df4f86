// ObjectAccessView: the view around a panel that is not embedded.
#include "views/ObjectAccessView.h"

#include "core/DYX_Reflection.h"
#include "app/RIV_MemberOffset.h"
#include "canopen/Application.h"

namespace {

// Hands the view's creation, periodic update, language change and teardown to one panel, which
// holds the selection, the values and the widgets.
constexpr int kViewOrder = 5;
constexpr int kViewBitmap = 170;
constexpr int kHelpContext = 7000;

}  // namespace

ObjectAccessView::ObjectAccessView(Application* application)
    : RIV_View("ObjectAccessView", "LOC_OBJECTACCESSVIEW_NAME", "LOC_OBJECTACCESSVIEW_NAME", application,
               ViewTypeOnlineTool, kViewOrder, kViewBitmap),
      myObjectAccess(application, this) {
  myHelpContext = kHelpContext;
}

// DestroyContents may already have run, so the panel's Destroy has to bear a second call.
ObjectAccessView::~ObjectAccessView() { myObjectAccess.Destroy(); }

bool ObjectAccessView::RegisterSettingsFields() {
  // The offset is counted from the view, not from the panel that holds the member.
  return myReflectionType->AddMemberOfType("int", "myObjectAccess.mySplitterPos",
                                           RIV_MemberOffset(this, &myObjectAccess.mySplitterPos));
}

// False means not embedded: the panel adds its Read and Write buttons.
bool ObjectAccessView::CreateContents(GOW_Core* parent) { return myObjectAccess.Create(parent, false); }

void ObjectAccessView::DestroyContents() { myObjectAccess.Destroy(); }

void ObjectAccessView::Update() { myObjectAccess.Update(); }

void ObjectAccessView::OnLanguageChanged() { myObjectAccess.OnLanguageChanged(); }
