// Message boxes and file dialogs answered by the test script: answers in order, what was
// asked recorded, results written in the system's buffer layout, from workers too.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "platform/PLT_Dialogs.h"

namespace {

class ScriptedDialogsTest : public testing::Test {
 protected:
  void SetUp() override { PLT_SetDialogScripting(true); }
  void TearDown() override { PLT_SetDialogScripting(false); }
};

// The texts of a buffer of terminated names, up to the empty one.
std::vector<std::u16string> Names(const char16_t* buffer) {
  std::vector<std::u16string> out;
  for (const char16_t* p = buffer; *p; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

TEST_F(ScriptedDialogsTest, MessageBoxesTakeTheScriptedAnswersInOrderAndAreRecorded) {
  PLT_ScriptMessageBoxAnswer(IDYES);
  PLT_ScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, u"Save changes?", u"Question", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox(nullptr, u"Again?", u"Question", MB_YESNOCANCEL), IDCANCEL);
  // Without an answer left nothing is shown and the box gives 0.
  EXPECT_EQ(MessageBox(nullptr, u"Unscripted", u"Error", MB_OK | MB_ICONERROR), 0);
  std::vector<PLT_MessageBoxRecord> records = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, u"Save changes?");
  EXPECT_EQ(records[0].caption, u"Question");
  EXPECT_EQ(records[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(records[2].answer, 0);
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

TEST_F(ScriptedDialogsTest, FileDialogsWriteTheChosenNamesInTheSystemLayout) {
  struct Case {
    const char* name;
    bool save;
    DWORD flags;
    std::vector<std::u16string> chosen;
    std::vector<std::u16string> expectedNames;  // the buffer's terminated texts
    WORD expectedOffset;
  };
  const Case kCases[] = {
      {"open one file", false, OFN_FILEMUSTEXIST, {u"/home/u/a.kvt"}, {u"/home/u/a.kvt"}, 8},
      {"save without extension gets the default", true, OFN_OVERWRITEPROMPT, {u"/home/u/new"}, {u"/home/u/new.kvt"}, 8},
      {"multi-select of one file is a full path", false, OFN_ALLOWMULTISELECT, {u"/d/x.eds"}, {u"/d/x.eds"}, 3},
      {"multi-select lists the folder then names",
       false,
       OFN_ALLOWMULTISELECT | OFN_EXPLORER,
       {u"/d/x.eds", u"/d/y.eds"},
       {u"/d", u"x.eds", u"y.eds"},
       3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLT_ScriptFileDialogAnswer(c.chosen, 2);
    char16_t buffer[512] = {};
    OPENFILENAME ofn;
    ofn.lpstrFilter = u"Projects\0*.kvt\0All files\0*.*\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrDefExt = u"kvt";
    ofn.lpstrInitialDir = u"/home/u";
    ofn.Flags = c.flags;
    BOOL ok = c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Names(buffer), c.expectedNames);
    EXPECT_EQ(ofn.nFileOffset, c.expectedOffset);
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    std::vector<PLT_FileDialogRecord> records = PLT_TakeFileDialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].save, c.save);
    EXPECT_EQ(records[0].initialDir, u"/home/u");
    EXPECT_EQ(records[0].filters, (std::vector<std::u16string>{u"Projects", u"*.kvt", u"All files", u"*.*"}));
  }
}

TEST_F(ScriptedDialogsTest, CancelIsNoErrorAndATooSmallBufferIsOne) {
  char16_t small[8] = {};
  OPENFILENAME ofn;
  ofn.lpstrFile = small;
  ofn.nMaxFile = 8;
  PLT_ScriptFileDialogAnswer({});
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  PLT_ScriptFileDialogAnswer({u"/a/much/longer/name.kvt"});
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(small[0], 0);  // nothing half-written
}

TEST_F(ScriptedDialogsTest, AWorkerThreadCanAskToo) {
  PLT_ScriptFileDialogAnswer({u"/d/x.eds", u"/d/y.eds"});
  char16_t buffer[4096] = {};
  BOOL ok = FALSE;
  std::thread worker([&] {
    OPENFILENAME ofn;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 4096;
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    ok = GetOpenFileName(&ofn);
  });
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(Names(buffer), (std::vector<std::u16string>{u"/d", u"x.eds", u"y.eds"}));
}

std::vector<std::u16string> gOpened;

bool RecordOpen(const char16_t* target) {
  gOpened.push_back(target);
  return true;
}

// A file the desktop hands over (dropped as a URL, or chosen in Qt's dialog, which names a
// byte that is no UTF-8 U+FFFD) keeps the bytes of its name, so it opens.
TEST(DesktopFileNames, NamesThatAreNoUtf8KeepTheirBytes) {
  struct UrlCase {
    const char* url;
    std::u16string path;
  };
  const UrlCase kUrls[] = {
      {"file:///tmp/caf%E9.eds", u"/tmp/caf\xDCE9.eds"},
      {"file:///tmp/ok%C3%A9.eds", u"/tmp/ok\u00E9.eds"},
      {"file:///tmp/a%20b/c.eds", u"/tmp/a b/c.eds"},
      {"http://example.org/x.eds", u""},
  };
  for (const UrlCase& c : kUrls) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(PLT_PathOfUrl(c.url), c.path);
  }

  char folder[] = "/tmp/plt-names-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string base(folder);
  for (const char* name : {"caf\xE9.eds", "\xE8x.eds", "\xE9x.eds"}) std::fclose(std::fopen((base + "/" + name).c_str(), "w"));
  std::u16string wide = DYX_FromUtf8(folder);
  struct NameCase {
    const char* what;
    std::u16string qtName;
    std::u16string path;
  };
  const NameCase kNames[] = {
      {"one entry matches", wide + u"/caf\uFFFD.eds", wide + u"/caf\xDCE9.eds"},
      {"a valid name", wide + u"/caf\u00E9.eds", wide + u"/caf\u00E9.eds"},
      {"two entries match: left as Qt names it", wide + u"/\uFFFDx.eds", wide + u"/\uFFFDx.eds"},
      {"no entry matches", wide + u"/none\uFFFD.eds", wide + u"/none\uFFFD.eds"},
  };
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PLT_PathOfQtName(c.qtName.c_str()), c.path);
  }
  for (const char* name : {"caf\xE9.eds", "\xE8x.eds", "\xE9x.eds"}) std::remove((base + "/" + name).c_str());
  rmdir(folder);
}

TEST(HtmlHelp, OpensTheHelpFileWithTheDesktopOpener) {
  gOpened.clear();
  DYX_SetShellOpenHook(RecordOpen);
  EXPECT_NE(HtmlHelp(nullptr, u"/opt/zek/help.chm", HH_HELP_CONTEXT, 6000), nullptr);
  EXPECT_NE(HtmlHelp(nullptr, u"/opt/zek/help.chm", HH_DISPLAY_TOPIC, 0), nullptr);
  // Without a file there is no help and nothing is opened.
  EXPECT_EQ(HtmlHelp(nullptr, u"", HH_DISPLAY_TOPIC, 0), nullptr);
  DYX_SetShellOpenHook(nullptr);
  EXPECT_EQ(gOpened, (std::vector<std::u16string>{u"/opt/zek/help.chm", u"/opt/zek/help.chm"}));
}

}  // namespace

namespace {

// A description that shows its patterns already keeps them once; one without them gets them.
TEST(FileDialogFilters, EachPatternIsShownOnce) {
  struct Case {
    const char* what;
    std::u16string filter;  // as the dialog is given it, zeros between the parts
    std::vector<std::u16string> shown;
  };
  const Case cases[] = {
      {"the project files' text", std::u16string(u"Project files (*.kvt)\0*.kvt\0All files (*)\0*\0", 44),
       {u"Project files (*.kvt)", u"All files (*)"}},
      {"descriptions without patterns", std::u16string(u"Projects\0*.kvt\0", 15), {u"Projects (*.kvt)"}},
      {"several patterns", std::u16string(u"EDS files (*.eds *.EDS)\0*.eds;*.EDS\0", 36), {u"EDS files (*.eds *.EDS)"}},
      {"other patterns in the text", std::u16string(u"Old (*.qeds)\0*.kvt\0", 19), {u"Old (*.qeds) (*.kvt)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PLT_FileDialogNameFilters(c.filter.c_str()), c.shown);
  }
}

}  // namespace
