// RIV_LocString: the process-wide list of text handles and its refresh after a language change.
#include "app/RIV_LocString.h"

#include <mutex>

#include "core/DYX_Localization.h"

RIV_LocString* gLocStringTail = nullptr;

namespace {

// Guards the list links. Handles of static tables may be made on first use by a worker
// thread while the GUI thread makes a view's handles. Constant-initialised and trivially
// destroyed, so the handles of static tables can still unlink themselves at process exit.
std::mutex gLocStringLock;

}  // namespace

RIV_LocString::RIV_LocString(const char* key) : myText(u""), myKey(key ? key : "") {
  // Linked before it looks its text up, under the lock a refresh holds: a handle made on a
  // worker during a language change ends with the new language's text, not the old one.
  std::lock_guard<std::mutex> guard(gLocStringLock);
  myPrevious = gLocStringTail;
  if (gLocStringTail) gLocStringTail->myNext = this;
  gLocStringTail = this;
  Refresh();
}

RIV_LocString::~RIV_LocString() {
  std::lock_guard<std::mutex> guard(gLocStringLock);
  if (myPrevious) myPrevious->myNext = myNext;
  if (myNext) myNext->myPrevious = myPrevious;
  if (gLocStringTail == this) gLocStringTail = myPrevious;
}

void RIV_LocString::Refresh() { myText.store(DYX_GetText(myKey), std::memory_order_release); }

void RIV_LocString::RefreshAll() {
  std::lock_guard<std::mutex> guard(gLocStringLock);
  for (RIV_LocString* handle = gLocStringTail; handle; handle = handle->myPrevious) handle->Refresh();
}
