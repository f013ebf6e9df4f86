// The path edit on a private temporary folder: completions of the name being typed
// (names and extensions without regard to case), taking them by click, key and Tab,
// and commits that apply the extension rule and create the missing folders.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "gui/GOW_CompletionList.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace fs = std::filesystem;

class PathEditTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    std::string pattern = (fs::temp_directory_path() / "path-edit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    myRoot = pattern;
    for (const char* folder : {"Alpha", "alpine", "Beta", ".hidden"}) fs::create_directory(myRoot + "/" + folder);
    for (const char* file : {"data.bin", "DATA2.BIN", "notes.txt", "al.bin", "Alpha/inner.bin"}) {
      std::ofstream(myRoot + "/" + file) << "x";
    }
  }
  void TearDown() override {
    GuiFixture::TearDown();
    std::error_code ignored;
    fs::remove_all(myRoot, ignored);
  }
  GOW_PathEdit* Make(const char16_t* extension, int y = 10) {
    GOW_PathEdit* edit = GOW_PathEdit::Create(myDialog, myBuffer, extension);
    EXPECT_NE(edit, nullptr);
    edit->Move(10, y);
    edit->Resize(300, edit->myHeight);
    myOther = GuiFixture::Make(10, 260, 50, 20, "other");
    return edit;
  }
  std::u16string Root() const { return DYX_FromUtf8(myRoot.c_str()); }
  void Type(const std::u16string& text) {
    for (char16_t c : text) {
      char16_t one[2] = {c, 0};
      PLT_TestKey(c >= u'a' && c <= u'z' ? c - u'a' + 'A' : c, true, one);
      PLT_TestKey(c >= u'a' && c <= u'z' ? c - u'a' + 'A' : c, false);
    }
    Tick();
    Tick();  // the refill and the sort
  }
  void Key(int vk, const char16_t* text = nullptr) {
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
    Tick();
    Tick();
  }
  // Focus into the field, its text set to the folder with the caret at the end.
  void Start(GOW_PathEdit* edit, const std::u16string& text) {
    GuiFixture::Start();
    SetFocus(edit->myWindow);
    edit->SetText(text.c_str(), false);
    Tick();
    Tick();
  }
  std::vector<std::u16string> Offered(GOW_PathEdit* edit) {
    std::vector<std::u16string> rows;
    GOW_CompletionList* list = edit->myCompletionList;
    if (!list) return rows;
    for (int i = 0; i < list->GetRowCount(); ++i) rows.push_back(list->CellText(i, 0));
    return rows;
  }
  std::u16string Shown(GOW_PathEdit* edit) { return edit->Text(); }

  std::string myRoot;
  char16_t myBuffer[GOW_PATH_EDIT_BUFFER] = {};
  Probe* myOther = nullptr;
};

TEST_F(PathEditTest, CompletionListsOnlyEntriesBeginningWithTheTypedNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char16_t* extension;
    std::u16string typed;
    std::vector<std::u16string> offered;  // sorted by code units
  };
  const Case kCases[] = {
      {"folders and filtered files", u"bin", u"", {u"Alpha", u"Beta", u"DATA2.BIN", u"al.bin", u"alpine", u"data.bin"}},
      {"a folder path offers folders only", nullptr, u"", {u"Alpha", u"Beta", u"alpine"}},
      {"names compare without case", u"bin", u"Al", {u"Alpha", u"al.bin", u"alpine"}},
      {"lower case prefix", u"bin", u"al", {u"Alpha", u"al.bin", u"alpine"}},
      {"upper case prefix", u"bin", u"ALP", {u"Alpha", u"alpine"}},
      {"files without case too", u"bin", u"DaTa", {u"DATA2.BIN", u"data.bin"}},
      {"hidden entries when asked for", nullptr, u".", {u".hidden"}},
      {"nothing matches", u"bin", u"zz", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GOW_PathEdit* edit = Make(c.extension);
    Start(edit, Root() + u"/");
    Type(c.typed);
    EXPECT_EQ(Offered(edit), c.offered);
    EXPECT_EQ(Shown(edit), Root() + u"/" + c.typed);  // the typed case stays in the field
    ASSERT_NE(edit->myCompletionList, nullptr);
    EXPECT_EQ(edit->myCompletionList->myVisible, !c.offered.empty());
    delete edit;
  }
  // Taking an offer puts the entry's own name in place of the typed part.
  GOW_PathEdit* edit = Make(nullptr);
  Start(edit, Root() + u"/");
  Type(u"aLPH");
  Key(VK_TAB, u"\t");
  EXPECT_EQ(Shown(edit), Root() + u"/Alpha/");
  delete edit;
}

TEST_F(PathEditTest, AnEmptyFieldOffersTheRootAndABackslashIsTypedAsASlash) {
  GOW_PathEdit* edit = Make(nullptr);
  Start(edit, u"");
  EXPECT_EQ(Offered(edit), std::vector<std::u16string>{u"/"});
  Key(VK_TAB, u"\t");  // takes the offer, the focus stays
  EXPECT_EQ(Shown(edit), u"/");
  EXPECT_EQ(GetFocus(), edit->myWindow);
  edit->SetText(u"", false);
  Type(u"\\tmp\\");
  EXPECT_EQ(Shown(edit), u"/tmp/");
}

TEST_F(PathEditTest, ClickingAFolderRowTakesItWithASlashAndListsItKeysTakeNamesWithout) {
  GOW_PathEdit* edit = Make(u"bin");
  Start(edit, Root() + u"/");
  Type(u"A");
  ASSERT_EQ(Offered(edit), (std::vector<std::u16string>{u"Alpha", u"al.bin", u"alpine"}));
  GOW_CompletionList* list = edit->myCompletionList;
  PLT_TestMouse(list->myWindow, PLT_TEST_MOVE, 10, 6);
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, 10, 6);
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, 10, 6);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(Shown(edit), Root() + u"/Alpha/");
  EXPECT_EQ(GetFocus(), edit->myWindow);  // a click into the list keeps the focus in the field
  EXPECT_EQ(edit->myCommitted, 0);
  EXPECT_EQ(myBuffer[0], 0);  // and commits nothing
  EXPECT_EQ(Offered(edit), std::vector<std::u16string>{u"inner.bin"});
  // Down goes through the rows of the folder above, each name without a slash.
  for (int i = 0; i < 6; ++i) Key(VK_BACK);
  ASSERT_EQ(Shown(edit), Root() + u"/");
  Key(VK_DOWN);
  EXPECT_EQ(Shown(edit), Root() + u"/Alpha");
  Key(VK_DOWN);
  EXPECT_EQ(Shown(edit), Root() + u"/Beta");
  EXPECT_EQ(Offered(edit).size(), 6u);  // the list stays for the typed part
}

TEST_F(PathEditTest, CommitsApplyTheExtensionRuleAndCreateTheMissingFolders) {
  struct Case {
    const char* name;
    const char16_t* extension;
    std::u16string typed;       // after the root
    bool committed;
    std::u16string stored;      // after the root
    const char* createdFolder;  // below the root
  };
  const Case kCases[] = {
      {"extension appended, folder made", u"bin", u"/new/values", true, u"/new/values.bin", "new"},
      {"extension of another case", u"bin", u"/x/values.BIN", true, u"/x/values.BIN", "x"},
      {"another extension is refused", u"bin", u"/values.txt", false, u"", nullptr},
      {"an existing folder is refused", u"bin", u"/Alpha", false, u"", nullptr},
      {"a folder path loses its slash", nullptr, u"/made/deep/", true, u"/made/deep", "made/deep"},
      {"an empty path is refused", nullptr, u"", false, u"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    myBuffer[0] = 0;
    GOW_PathEdit* edit = Make(c.extension);
    GuiFixture::Start();
    SetFocus(edit->myWindow);
    std::u16string text = c.typed.empty() ? u"" : Root() + c.typed;
    edit->SetText(text.c_str(), false);
    SetFocus(myOther->myWindow);  // the focus loss commits
    Tick();
    EXPECT_EQ(std::u16string(myBuffer), c.committed ? Root() + c.stored : u"");
    EXPECT_EQ(edit->myCommitted, c.committed);
    EXPECT_EQ(Shown(edit), c.committed ? Root() + c.stored : u"");
    if (c.createdFolder) {
      EXPECT_TRUE(fs::is_directory(myRoot + "/" + c.createdFolder));
    }
    EXPECT_EQ(edit->myCompletionList, nullptr);  // gone with the focus
    delete edit;
  }
}
