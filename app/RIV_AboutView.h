// RIV_AboutView: the product logo, the product title with the version, and a link to the
// product's web page.
#pragma once

#include <cstdint>

#include "core/DYX_Path.h"
#include "core/DYX_String.h"
#include "app/RIV_View.h"

class GOW_Label;

// The version shown under the product title.
inline constexpr const char16_t* RIV_ProductVersion = DYX_ProductVersion;
// The product's web page, shown and opened by the About view unless the application sets
// another one in myProductAddress.
inline constexpr const char16_t* RIV_DefaultProductAddress = u"https://zek-canopen.example";

// The About text is formatted into at most 8192 wide characters.
using RIV_AboutText = DYX_StaticString<8192>;

class RIV_AboutView : public RIV_View {
 public:
  explicit RIV_AboutView(TEM_Application* application);

  bool CreateContents(GOW_Core* parent) override;
  void DestroyContents() override { myLinkLabel = nullptr; }
  // A click on the link opens the address with the desktop's opener.
  void Update() override;

  // The title, an empty line and the version line; a text that does not fit leaves it empty
  // with RIV_LOC_ERR_BUFFER_TOO_SMALL.
  static bool FormatAboutText(RIV_AboutText* text);

  const char16_t* myProductAddress = RIV_DefaultProductAddress;
  GOW_Label* myLinkLabel = nullptr;
};
