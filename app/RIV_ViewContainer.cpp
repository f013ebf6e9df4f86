// RIV_ViewContainer: the sorted view list.
#include "app/RIV_ViewContainer.h"

#include "app/RIV_View.h"

// Keeps the views sorted and takes them out by walking the address of each link, so the head,
// myFirstView, needs no special case in either direction.
void RIV_ViewContainer::LinkView(RIV_View* view) {
  RIV_View** link = &myFirstView;
  while (*link && (*link)->myOrder <= view->myOrder) link = &(*link)->myNext;
  view->myNext = *link;
  *link = view;
}

void RIV_ViewContainer::UnlinkView(RIV_View* view) {
  for (RIV_View** link = &myFirstView; *link; link = &(*link)->myNext) {
    if (*link != view) continue;
    *link = view->myNext;
    view->myNext = nullptr;
    return;
  }
}
