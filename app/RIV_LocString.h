// RIV_LocString: the handle through which a long-lived object holds one localised text. Every
// handle sits in one process-wide list, and a language change re-fetches them all.
#pragma once

#include <atomic>

#include "core/DYX_Localization.h"

class RIV_LocString {
 public:
  // Binds the handle to the key (a literal of the program, kept by pointer), fetches its
  // current text and appends the handle to the list.
  explicit RIV_LocString(const char* key);
  // Leaves the list.
  ~RIV_LocString();
  RIV_LocString(const RIV_LocString&) = delete;
  RIV_LocString& operator=(const RIV_LocString&) = delete;

  // The current text: the key's entry in the tables loaded last, or "" when it has none.
  // A text with placeholders is held raw. Safe on any thread: the text stays valid across
  // language changes (the tables keep every text they loaded).
  const char16_t* Text() const {
    DYX_NoteWordMade(myKey);
    return myText.load(std::memory_order_acquire);
  }
  const char* Key() const { return myKey; }
  // Looks the key up again in the loaded tables.
  void Refresh();

  // Re-fetches the text of every handle, from the tail of the list backwards.
  static void RefreshAll();

  std::atomic<const char16_t*> myText;  // into the tables' text store, or the empty text
  const char* myKey;                    // the key, never null
  RIV_LocString* myNext = nullptr;      // list links; the last handle is gLocStringTail
  RIV_LocString* myPrevious = nullptr;
};

// The last handle of the process-wide list, or null when there is none.
extern RIV_LocString* gLocStringTail;
