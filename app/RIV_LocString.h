// RIV_LocString: the handle through which a long-lived object holds one localised text.
// Placeholder until the localisation runtime lands: the text is looked up by key on every
// read instead of being kept and refreshed on a language change.
#pragma once

#include "core/DYX_Localization.h"

class RIV_LocString {
 public:
  explicit RIV_LocString(const char* key) : myKey(key) {}
  RIV_LocString(const RIV_LocString&) = delete;
  RIV_LocString& operator=(const RIV_LocString&) = delete;

  // The key's text in the loaded tables, "" when it has none. Never null.
  const char16_t* Text() const {
    DYX_LocEntry** slot = DYX_GlobalLocalization && myKey ? DYX_GlobalLocalization->SearchIndex(myKey) : nullptr;
    return slot ? (*slot)->myText.Str() : u"";
  }
  const char* Key() const { return myKey; }

 private:
  const char* myKey = nullptr;
};
