// A language change reaches every open view at once: the tool views' toolbar tips, column
// titles, trees, buttons and pages, and the standard buttons of a view that has them, show
// the texts of the language loaded last without the view being closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/GOW_Button.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_Tree.h"
#include "gui/GOW_VirtualTextList.h"
#include "tests/support/LongTexts.h"
#include "tests/views/ToolViewFixture.h"
#include "views/ImportEdsView.h"
#include "views/LineListenerView.h"
#include "views/ObjectAccessView.h"
#include "views/OptionsView.h"

// The fixture owns one view of each of the four kinds. MakeViews and DestroyViews override the
// base fixture's steps, and the test body reaches the views' widgets through these pointers.
class LanguageChangeTest : public ToolViewFixture {
 protected:
  void MakeViews() override {
    myImport = std::make_unique<ImportEdsView>(myApp.get());
    myListener = std::make_unique<LoggingView>(myApp.get());
    myAccess = std::make_unique<ObjectAccessView>(myApp.get());
    myOptions = std::make_unique<OptionsView>(myApp.get());
  }
  void DestroyViews() override {
    myImport.reset();
    myListener.reset();
    myAccess.reset();
    myOptions.reset();
  }

  std::unique_ptr<ImportEdsView> myImport;
  std::unique_ptr<LoggingView> myListener;
  std::unique_ptr<ObjectAccessView> myAccess;
  std::unique_ptr<OptionsView> myOptions;
};

namespace {

// A DYX_String can hand out a null pointer, which must not reach the std::u16string constructor,
// so null becomes an empty text.
std::u16string TextOf(const DYX_String& text) { return text.Str() ? text.Str() : u""; }

// The text of the first node below the root. A missing tree or one without items gives an empty
// text, so the comparison fails instead of the test crashing.
std::u16string FirstItem(GOW_Tree* tree) {
  return tree && tree->Root()->myChildren.Count() ? TextOf(tree->Root()->myChildren[0]->myText) : u"";
}

}  // namespace

TEST_F(LanguageChangeTest, EveryOpenViewShowsTheNewLanguageAtOnce) {
  for (RIV_View* view : std::initializer_list<RIV_View*>{myImport.get(), myListener.get(), myAccess.get(), myOptions.get()})
    ASSERT_NE(myApp->OpenView(view), nullptr) << view->TypeName();
  Tick();
  Tick();
  struct Case {
    const char* name;
    // Looks the widget up again at each call, so one case serves before and after the change even
    // if a view has rebuilt its items in between.
    std::function<std::u16string()> shown;
    const char* key;
  };
  const Case cases[] = {
      {"import view: toolbar tip",
       [&] { return TextOf(myImport->myToolbar->FindButton(ImportEdsCommandImport)->myTooltip); },
       "LOC_IMPORTEDS_IMPORT_EDS"},
      {"import view: column title", [&] { return TextOf(myImport->myMessages->Column(0)->myTitle); },
       "LOC_IMPORTEDS_COL_LINE"},
      {"import view: catalog", [&] { return FirstItem(myImport->myCatalog); }, "LOC_EDS_ROOT_REPOSITORY"},
      {"Line Listener: toolbar tip",
       [&] { return TextOf(myListener->Toolbar()->FindButton(LoggingView::kButtonLog)->myTooltip); },
       "LOC_TOOLBAR_LOG"},
      {"Line Listener: column title", [&] { return TextOf(myListener->List()->Column(0)->myTitle); },
       "LOC_LINELISTENER_LINE"},
      {"object access: button", [&] { return TextOf(myAccess->myObjectAccess.ReadButton()->myText); },
       "LOC_OBJECTACCESS_READ"},
      {"object access: tree", [&] { return FirstItem(myAccess->myObjectAccess.Tree()); },
       "LOC_OBJECTACCESS_GENERIC_ACCESS"},
      {"object access: page",
       [&] {
         GOW_Form* form = myAccess->myObjectAccess.Form();
         return form->GroupCount() ? TextOf(form->Group(0)->myName) : u"";
       },
       "LOC_OBJECTACCESS_CATEGORY_SDO"},
      {"options: standard button", [&] { return TextOf(myOptions->myStandardButtons[ViewButtonSlotOk]->myText); },
       "RIV_LOC_VIEW_BUTTON_OK"},
  };
  // The baseline ties each widget to its key while English is loaded. Without it, a wrong pairing
  // would show up only after the change and look like a missed refresh.
  for (const Case& c : cases) EXPECT_EQ(c.shown(), DYX_GetText(c.key)) << c.name << " before the change";

  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  // Copied before the second table is loaded, because the same keys give other texts from then on.
  std::vector<std::u16string> english;
  for (const Case& c : cases) english.push_back(DYX_GetText(c.key));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  // No Tick follows, so the widgets must already show the new texts when this call returns.
  myApp->SetLanguage(kLongTextsLcid);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Guards the check after it: if both tables had the same text for a key, a widget still
    // showing English would pass.
    ASSERT_NE(english[i], DYX_GetText(c.key)) << c.name;
    EXPECT_EQ(c.shown(), DYX_GetText(c.key)) << c.name;
  }
}
