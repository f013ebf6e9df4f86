// The project summary page: its exact text, escaped outside texts, the private folder with
// one logo copy, and its removal that never follows a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/PrintDocument.h"
#include "app/TEM_ProjectSummary.h"
#include "platform/PLT_Resources.h"
#include "tests/app/AppTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The page's text after its BOM, decoded from UTF-16LE.
std::u16string ReadPage(const std::u16string& path) {
  std::vector<uint8_t> bytes = ReadRaw(DYX_ToUtf8(path.c_str()));
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::u16string text;
  // The low byte comes first, so the bytes 3C 00 give '<'. The bound i + 1 < size leaves out a
  // single odd byte at the end rather than reading past the vector.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

// Gives 2026-12-16 09:05:07. tm_year counts from 1900 and tm_mon from 0, so 11 is December. Hour,
// minute and second have one digit, so the expected page also shows that they are padded with a
// zero.
std::tm FixedTime() {
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 11;
  time.tm_mday = 16;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  return time;
}

// The summary folders of every instance start so, in the private runtime folder.
std::string SummaryFolderStart() {
  // XDG_RUNTIME_DIR must be set before the call, because a std::string cannot be built from a null
  // pointer. What follows this start differs between instances.
  return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Corrin Configuration Manager - CANopen-";
}

// Runs the real summary operations on two applications, so that a test can compare what one
// instance does with what it leaves of the other. Write, Remove and SummaryFolder use
// myApplication when no application is passed.
class ProjectSummaryTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The logo is copied from the resource folder, so the tests point it at the source tree.
    // TearDown sets it back to null for the tests that follow.
    PLT_SetResourceFolder(DYX_FromUtf8(ZEK_SOURCE_DIR "/resources").c_str());
  }
  void TearDown() override {
    // Both instances are cleared, also when a failed assertion ended the test early. This comes
    // before the base class's TearDown, while the fixture's surroundings still stand.
    for (TestApplication* application : {&myApplication, &myOther}) Remove(application);
    PLT_SetResourceFolder(nullptr);
    AppTest::TearDown();
  }

  // The application's own summary operations (the test application scripts them).
  bool Write(PrintDocument* document, char16_t* fileName, TestApplication* application = nullptr) {
    // The qualified name bypasses the override in TestApplication. A plain call would run the
    // scripted version and test nothing of the real one.
    return (application ? application : &myApplication)->TEM_Application::WriteProjectSummary(document, fileName);
  }
  bool Remove(TestApplication* application = nullptr) {
    return (application ? application : &myApplication)->TEM_Application::RemoveSummaryFolder();
  }
  // The folder of the application's summaries; empty before its first.
  std::string SummaryFolder(TestApplication* application = nullptr) {
    return DYX_ToUtf8((application ? application : &myApplication)->mySummaryFolder);
  }

  TestApplication myApplication;
  TestApplication myOther;  // a second instance of the program
};

// Compares the whole page character by character, so a change of a template, its order or its line
// ends fails here.
TEST_F(ProjectSummaryTest, PageHoldsTheTemplatesInOrder) {
  PrintDocument document;
  ASSERT_TRUE(document.myHeading.Assign(u"Line 4"));
  ASSERT_TRUE(PrintDocument::AddInfoRow(u"Project", u"Line 4", &document));
  PrintSection* nodes = PrintDocument::AddSection(u"Node 5", &document);
  ASSERT_TRUE(nodes);
  ASSERT_TRUE(PrintSection::AddRow(u"Device", u"Drive", nodes));
  ASSERT_TRUE(PrintDocument::AddSection(u"Empty", &document));  // heading and an empty table still
  std::u16string path = DYX_FromUtf8((NewTestFolder("page") + "/page.html").c_str());

  // The time is passed in rather than read from the clock, which is what allows a fixed expected
  // text.
  ASSERT_TRUE(TEM_WriteSummaryPage(path.c_str(), &document, FixedTime()));

  // Two kinds of row differ here: a row of the information table shows its label as given and is
  // followed by a blank line, while a row of a section gets a colon after its label ("Device"
  // becomes "Device:"). The date row has no counterpart in the document; the page adds it from the
  // time passed in.
  const std::u16string expected =
      u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
      u"<html>\r\n<head>\r\n<title>Corrin Configuration Manager - CANopen</title>\r\n<style type=\"text/css\">\r\n"
      u"h2 { font-family: Tahoma; font-size: 1.3em; }\r\n"
      u"h3 { font-family: Tahoma; font-size: 1em; }\r\n"
      u"td { font-family: Tahoma; font-size: 0.8125em; }\r\n"
      u"</style>\r\n</head>\r\n<body>\r\n"
      u"<table border=0>\r\n<tr><td width=100 rowspan=2><img src=logo.gif alt='ZEK CANopen logo'></td>"
      u"<td><b style='font-size:2em;'>ZEK CANopen</b></td></tr><tr><td>Version 1.3.1.3</td></tr>\r\n</table>\r\n"
      u"<hr>\r\n\r\n"
      u"<h2>Information</h2>\r\n"
      u"<table border=0>\r\n"
      u" <tr><td width=300>Project</td><td width=300>Line 4</td></tr>\r\n\r\n"
      u" <tr><td width=300>Date of document</td><td width=300>2026-12-16 09:05:07</td></tr>\r\n"
      u"</table>\r\n\r\n"
      u"<h2>Line 4</h2>\r\n"
      u"<h3>Node 5</h3>\r\n<table border=0>\r\n <tr><td width=300>Device:</td><td width=300>Drive</td></tr>\r\n"
      u"</table>\r\n\r\n"
      u"<h3>Empty</h3>\r\n<table border=0>\r\n</table>\r\n\r\n"
      u"\r\n</body>\r\n</html>\r\n";
  EXPECT_EQ(DYX_ToUtf8(ReadPage(path).c_str()), DYX_ToUtf8(expected.c_str()));
}

// Puts the same markup into one field after another and expects it as plain text in the page.
TEST_F(ProjectSummaryTest, EveryOutsideTextIsEscaped) {
  // Holds the five characters that matter in HTML text and attributes: <, >, &, the single and the
  // double quote. In the escaped form the ampersand becomes &amp; once, and the ampersands of the
  // other entities are not escaped again.
  const char16_t* hostile = u"<script>alert('x')</script>&\"";
  const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;";
  // A case fills one field with the text under test and gives the fields around it short harmless
  // values. The lambdas capture nothing, so they convert to the plain function pointer.
  struct Case {
    const char* field;
    void (*fill)(PrintDocument*, const char16_t*);
  };
  const Case cases[] = {
      {"heading", [](PrintDocument* d, const char16_t* t) { d->myHeading.Assign(t); }},
      {"info label", [](PrintDocument* d, const char16_t* t) { PrintDocument::AddInfoRow(t, u"v", d); }},
      {"info value", [](PrintDocument* d, const char16_t* t) { PrintDocument::AddInfoRow(u"l", t, d); }},
      {"section title", [](PrintDocument* d, const char16_t* t) { PrintDocument::AddSection(t, d); }},
      {"row label", [](PrintDocument* d, const char16_t* t) { PrintSection::AddRow(t, u"v", PrintDocument::AddSection(u"s", d)); }},
      {"row value", [](PrintDocument* d, const char16_t* t) { PrintSection::AddRow(u"l", t, PrintDocument::AddSection(u"s", d)); }},
  };
  std::string folder = NewTestFolder("escape");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A new document for every case, so that the text found can come only from the field named in
    // the trace.
    PrintDocument document;
    c.fill(&document, hostile);
    std::u16string path = DYX_FromUtf8((folder + "/page.html").c_str());
    ASSERT_TRUE(TEM_WriteSummaryPage(path.c_str(), &document, FixedTime()));
    std::string page = DYX_ToUtf8(ReadPage(path).c_str());
    // Both checks are needed: the absence of "<script>" alone would also hold for a page that
    // dropped the text.
    EXPECT_NE(page.find(escaped), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
  }
}

TEST_F(ProjectSummaryTest, SummaryGoesIntoAPrivateFolderWithOneLogo) {
  PrintDocument document;
  char16_t first[512] = {};
  ASSERT_TRUE(Write(&document, first));

  std::string folder = SummaryFolder();
  // rfind with position 0 can match only at the beginning, so this is a test for a prefix.
  EXPECT_EQ(folder.rfind(SummaryFolderStart(), 0), 0u);
  // Six more characters follow the common start and tell the instances apart.
  EXPECT_EQ(folder.size(), SummaryFolderStart().size() + 6);
  struct stat st;
  // lstat looks at the entry itself, so a link to a folder would fail the S_ISDIR check below.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Owner access alone: other users can neither list the folder nor open a page in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string page = DYX_ToUtf8(first);
  EXPECT_EQ(page.rfind(folder + "/", 0), 0u);
  // One slash, 13 characters of date and time (6 + 1 + 6) and 5 of ".html".
  EXPECT_EQ(page.size(), folder.size() + 1 + 13 + 5);  // "yymmdd HHMMSS.html"
  EXPECT_TRUE(fs::is_regular_file(page));
  EXPECT_EQ(ReadRaw(folder + "/logo.gif"), ReadRaw(ZEK_SOURCE_DIR "/resources/logo.gif"));

  // A logo there already stays as it is.
  WriteRaw(folder + "/logo.gif", {'G', 'I', 'F'});
  // The page name counts whole seconds, so this page may well have the name of the first. The test
  // therefore looks at the logo and not at the number of pages.
  char16_t second[512] = {};
  ASSERT_TRUE(Write(&document, second));
  EXPECT_EQ(ReadRaw(folder + "/logo.gif"), (std::vector<uint8_t>{'G', 'I', 'F'}));
}

TEST_F(ProjectSummaryTest, MissingLogoResourceFailsTheSummary) {
  // An existing but empty folder: the resource folder is valid and just the logo is absent from
  // it.
  PLT_SetResourceFolder(DYX_FromUtf8(NewTestFolder("no_resources").c_str()).c_str());
  PrintDocument document;
  char16_t name[512] = {};
  EXPECT_FALSE(Write(&document, name));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_WINDOWS_FUNC);
}

TEST_F(ProjectSummaryTest, RemovalTakesFilesAndLinksButNeverFollowsThem) {
  std::string outside = NewTestFolder("outside");
  WriteRaw(outside + "/keep.txt", {'k'});
  PrintDocument document;
  char16_t page[512] = {};
  ASSERT_TRUE(Write(&document, page));
  std::string folder = SummaryFolder();
  // One link to a file and one to a folder, since a removal that walks into folders would go wrong
  // at the second one.
  fs::create_symlink(outside + "/keep.txt", folder + "/link.txt");
  fs::create_directory_symlink(outside, folder + "/link-folder");

  EXPECT_TRUE(Remove());
  // symlink_status does not follow a link at this name. That the folder is gone also proves both
  // links were taken out, as a folder can be removed only when it is empty.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(ReadRaw(outside + "/keep.txt"), (std::vector<uint8_t>{'k'}));
  EXPECT_TRUE(Remove());  // nothing there: true
}

// A page that no program could show was said to be kept where it lies: the exit leaves it.
TEST_F(ProjectSummaryTest, APageNoProgramCouldShowStaysAtExit) {
  PrintDocument document;
  char16_t page[512] = {};
  ASSERT_TRUE(Write(&document, page));
  // Reporting that no program could show the page sets mySummaryKept, which the removal then
  // respects.
  myApplication.SayNoProgramFor(page);
  EXPECT_TRUE(myApplication.mySummaryKept);
  // Keeping the summary counts as success: the result is true although nothing was removed.
  EXPECT_TRUE(Remove());
  EXPECT_TRUE(fs::is_regular_file(DYX_ToUtf8(page)));
  // With the flag cleared the same call deletes the page, which shows that the flag alone had held
  // it back.
  myApplication.mySummaryKept = false;
  EXPECT_TRUE(Remove());
  EXPECT_FALSE(fs::exists(DYX_ToUtf8(page)));
}

TEST_F(ProjectSummaryTest, FolderWithASubFolderLosesItsFilesOnly) {
  PrintDocument document;
  char16_t page[512] = {};
  ASSERT_TRUE(Write(&document, page));
  std::string folder = SummaryFolder();
  fs::create_directory(folder + "/sub");
  // The removal does not descend into sub-folders. It deletes the files beside them and still
  // reports true, though the folder itself has to stay.
  EXPECT_TRUE(Remove());
  EXPECT_TRUE(fs::is_directory(folder + "/sub"));
  EXPECT_FALSE(fs::exists(DYX_ToUtf8(page)));
  EXPECT_FALSE(fs::exists(folder + "/logo.gif"));
  // The fixture's removal would leave this folder again because of "sub", so the test deletes it
  // itself.
  fs::remove_all(folder);
}

// Two instances of the program at once: each writes into its own folder, and one's exit
// leaves the other's summary.
TEST_F(ProjectSummaryTest, TwoInstancesKeepTheirOwnSummaryFolders) {
  PrintDocument document;
  char16_t first[512] = {};
  char16_t second[512] = {};
  ASSERT_TRUE(Write(&document, first));
  ASSERT_TRUE(Write(&document, second, &myOther));
  EXPECT_NE(SummaryFolder(), SummaryFolder(&myOther));
  EXPECT_EQ(SummaryFolder(&myOther).rfind(SummaryFolderStart(), 0), 0u);

  // The path is taken before the removal, so the check does not depend on what the removal leaves
  // in mySummaryFolder.
  std::string mine = SummaryFolder();
  EXPECT_TRUE(Remove());
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::is_regular_file(DYX_ToUtf8(second)));
  EXPECT_TRUE(fs::is_regular_file(SummaryFolder(&myOther) + "/logo.gif"));
  std::string theirs = SummaryFolder(&myOther);
  EXPECT_TRUE(Remove(&myOther));
  EXPECT_FALSE(fs::exists(theirs));
}

// The folder of a summary removed meanwhile (a clean-up of the runtime folder) comes back,
// private, under its name.
TEST_F(ProjectSummaryTest, AFolderRemovedMeanwhileIsMadeAgain) {
  PrintDocument document;
  char16_t page[512] = {};
  ASSERT_TRUE(Write(&document, page));
  std::string folder = SummaryFolder();
  fs::remove_all(folder);
  ASSERT_TRUE(Write(&document, page));
  // The instance keeps the name it was given first and does not draw a new one, so the paths it
  // handed out stay meaningful.
  EXPECT_EQ(SummaryFolder(), folder);
  struct stat st;
  // Rights are checked again because the folder was created a second time, by another path through
  // the code than at the first write.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(DYX_ToUtf8(page)));
}

TEST_F(ProjectSummaryTest, PlantedLinkInPlaceOfTheFolderIsRefusedAndLeftAlone) {
  std::string outside = NewTestFolder("planted");
  WriteRaw(outside + "/keep.txt", {'k'});
  // At the one name every instance would once have shared: passed by.
  std::string shared = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Corrin Configuration Manager - CANopen";
  // The name without the six further characters, leading to a folder the test can inspect
  // afterwards.
  fs::create_directory_symlink(outside, shared);
  PrintDocument document;
  char16_t page[512] = {};
  ASSERT_TRUE(Write(&document, page));
  EXPECT_NE(SummaryFolder(), shared);
  // In place of this instance's own folder: refused, and left as it is.
  std::string folder = SummaryFolder();
  // The real folder has to go first, as a link cannot be made over an existing name. The
  // application still remembers the name.
  fs::remove_all(folder);
  fs::create_directory_symlink(outside, folder);
  EXPECT_FALSE(Write(&document, page));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY);
  EXPECT_TRUE(Remove());
  EXPECT_EQ(ReadRaw(outside + "/keep.txt"), (std::vector<uint8_t>{'k'}));
  // One entry, keep.txt: neither a page nor a logo was written through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  // fs::remove takes away the link itself and leaves the folder it leads to.
  fs::remove(folder);
  fs::remove(shared);
}

TEST_F(ProjectSummaryTest, PageNamedByALinkReplacesTheLinkNotItsTarget) {
  std::string outside = NewTestFolder("target");
  WriteRaw(outside + "/victim.txt", {'v'});
  std::string folder = NewTestFolder("linked_page");
  fs::create_symlink(outside + "/victim.txt", folder + "/page.html");
  PrintDocument document;
  std::u16string path = DYX_FromUtf8((folder + "/page.html").c_str());
  // Writing through the link would put the page into victim.txt, which the next check would show.
  ASSERT_TRUE(TEM_WriteSummaryPage(path.c_str(), &document, FixedTime()));
  EXPECT_EQ(ReadRaw(outside + "/victim.txt"), (std::vector<uint8_t>{'v'}));
  // symlink_status describes the entry itself: a regular file now stands where the link was.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/page.html")));
}

}  // namespace
