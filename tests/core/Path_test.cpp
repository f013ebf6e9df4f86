// Tests of paths, special folders, folder creation, listings and the desktop opener.
#include "core/DYX_Path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NamedPipe.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Csv.h"
#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"

namespace fs = std::filesystem;

namespace {

// A null text becomes "(null)", so a call that returned null shows up as a failed comparison, and
// a row whose path is null can still be named in SCOPED_TRACE. Building a std::string from null
// would be undefined.
std::string Utf8(const char16_t* text) { return text ? DYX_ToUtf8(text) : std::string("(null)"); }
std::u16string Wide(const std::string& text) { return DYX_FromUtf8(text.c_str()); }

// Binary mode keeps the bytes exactly as given. The stream closes on return, so the content is on
// disk before the caller reads, lists or deletes the file. The folder must exist already, because
// ofstream creates only the file itself.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// The last error of a reader that refused a named pipe: "failed to open" with the file's
// name, and the reason "not a regular file".
bool RefusedWithName(const std::string& path) {
  // All three parts are read from the calling thread's last error, so this has to run on the
  // thread that made the failed call and before another call replaces that error.
  char reason[128];
  return DYX_GetLastError() == RIV_LOC_ERR_FAILED_TO_OPEN_FILE && Utf8(DYX_GetLastErrorText().Text()) == path &&
         std::string(DYX_SystemErrorText(DYX_GetLastSystemError(), reason, sizeof reason)) == "not a regular file";
}

// The variables that name the special folders; saved and restored around every test.
constexpr const char* kFolderVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};

// Gives each test a fresh temporary root, with the base directory and the folder variables
// pointing into it, and puts the process-wide state back afterwards. None of the folders below the
// root is created here; a test that needs one on disk makes it.
class PathTest : public ::testing::Test {
 protected:
  // The old state is saved before the first ASSERT. If mkdtemp fails, gtest skips the test body
  // but still runs TearDown, which then finds a saved entry for each variable.
  void SetUp() override {
    DYX_SetLastError(0);
    std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
    for (const char* name : kFolderVariables) {
      // getenv returns a pointer into the environment that a later setenv may invalidate, so the
      // value is copied. An empty optional records "not set", which differs from a variable set to
      // the empty string.
      const char* value = std::getenv(name);
      mySavedVariables.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // mkdtemp replaces the six X characters in place with the name it chose, so the pattern has to
    // be a writable array and not a pointer to a literal.
    char pattern[] = "/tmp/zek-path-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myRoot = pattern;
    // Never the real folders of the account running the tests.
    setenv("HOME", (myRoot / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (myRoot / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (myRoot / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (myRoot / "docs").c_str(), 1);
    ASSERT_TRUE(DYX_SetBaseDirectory((myRoot / "base").c_str()));
  }
  void TearDown() override {
    // Removes the hook that ShellOpenGoesThroughTheHook installs; otherwise a later test of the
    // real opener would still be answered by the hook.
    DYX_SetShellOpenHook(nullptr);
    // The raw bytes are copied back instead of calling DYX_SetBaseDirectory, which would edit the
    // value by turning backslashes and adding a slash.
    std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
    // Entry i of mySavedVariables belongs to name i of kFolderVariables, because SetUp pushed them
    // in the same order. A variable that was not set before is removed again, not left empty.
    for (size_t i = 0; i < std::size(kFolderVariables); ++i) {
      if (mySavedVariables[i])
        setenv(kFolderVariables[i], mySavedVariables[i]->c_str(), 1);
      else
        unsetenv(kFolderVariables[i]);
    }
    // The overload with an error code does not throw, so a root that cannot be removed completely
    // does not turn a passed test into a failed one.
    std::error_code ignored;
    fs::remove_all(myRoot, ignored);
  }
  // The argument must not begin with a slash: the path operator would then drop myRoot and return
  // the argument alone. A trailing slash is kept, which callers use to append a file name.
  std::u16string At(const std::string& relative) const { return Wide((myRoot / relative).string()); }

  fs::path myRoot;
  char mySavedBase[DYX_PathCapacity];
  std::vector<std::optional<std::string>> mySavedVariables;
};

// The stored folder ends in a slash so that a relative path can simply be appended to it. The
// empty folder is the exception and stays empty, since a lone slash would turn it into the root
// folder.
TEST_F(PathTest, SetBaseDirectoryAppendsOneSlash) {
  struct Case {
    const char* folder;
    const char* expected;
  };
  const Case kCases[] = {
      {"/opt/zek", "/opt/zek/"},
      {"/opt/zek/", "/opt/zek/"},
      {"\\opt\\zek\\", "/opt/zek/"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    EXPECT_TRUE(DYX_SetBaseDirectory(c.folder));
    EXPECT_STREQ(DYX_BaseDirectory, c.expected);
  }
}

// The limit counts the slash that is added. A base of 510 characters leaves room for one more
// before the 511 characters a composed path may have.
TEST_F(PathTest, SetBaseDirectoryRefuses510Bytes) {
  std::string fits = "/" + std::string(508, 'a');  // 509 characters and the slash: 510
  EXPECT_TRUE(DYX_SetBaseDirectory(fits.c_str()));
  EXPECT_EQ(std::strlen(DYX_BaseDirectory), 510u);

  // This is 510 characters, and the slash would make 511. The refusal has to come before the
  // buffer is touched, which the last check proves by finding the earlier length.
  std::string tooLong = "/" + std::string(509, 'a');
  EXPECT_FALSE(DYX_SetBaseDirectory(tooLong.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_PATH_TOO_COMPLEX);
  EXPECT_EQ(std::strlen(DYX_BaseDirectory), 510u);  // unchanged
}

TEST_F(PathTest, InitBaseDirectoryIsTheProgramsFolder) {
  ASSERT_TRUE(DYX_InitBaseDirectory());
  // On Linux this link names the running executable. parent_path returns the folder without a
  // trailing slash, so one is added to match the stored form.
  std::string expected = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(std::string(DYX_BaseDirectory), expected);
}

// Each row goes through the narrow and the wide function, which must agree. An empty path yields
// the base directory itself, with its slash.
TEST_F(PathTest, AbsolutePathPutsRelativePathsBehindTheBaseDirectory) {
  ASSERT_TRUE(DYX_SetBaseDirectory("/opt/zek"));
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case kCases[] = {
      {"Languages\\x.loc", "/opt/zek/Languages/x.loc"},
      {"Languages/x.loc", "/opt/zek/Languages/x.loc"},
      {"/data/x.eds", "/data/x.eds"},
      {"\\data\\x.eds", "/data/x.eds"},  // a leading separator is absolute, either kind
      {"", "/opt/zek/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(DYX_AbsolutePathA(c.path), c.expected);
    std::u16string wide = Wide(c.path);
    EXPECT_EQ(Utf8(DYX_AbsolutePathW(wide.c_str())), c.expected);
  }
}

TEST_F(PathTest, AbsolutePathDecodesAUtf8BaseDirectory) {
  ASSERT_TRUE(DYX_SetBaseDirectory("/home/j\xC3\xBCrgen"));
  // The two bytes C3 BC of the narrow base directory must arrive as the single character U+00FC.
  // Widening byte by byte would give two characters here.
  EXPECT_EQ(std::u16string(DYX_AbsolutePathW(u"x.eds")), u"/home/j\u00FCrgen/x.eds");
}

TEST_F(PathTest, AbsolutePathFailsRatherThanTruncates) {
  ASSERT_TRUE(DYX_SetBaseDirectory("/opt/zek"));  // 9 characters with the slash
  struct Case {
    std::string path;
    bool fits;
  };
  const Case kCases[] = {
      {std::string(502, 'r'), true},        // 9 + 502 = 511
      {std::string(503, 'r'), false},       // 512 composed
      {"/" + std::string(510, 'a'), true},  // 511 as given
      {"/" + std::string(511, 'a'), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path.size());
    // Cleared for each row so that the error left by an earlier refused row cannot satisfy the
    // check of a later one.
    DYX_SetLastError(0);
    // Both results are fetched before either is examined, so the narrow text must survive the wide
    // call. The error checked below is the one that stands after the wide call.
    const char* narrow = DYX_AbsolutePathA(c.path.c_str());
    std::u16string wide = Wide(c.path);
    const char16_t* widened = DYX_AbsolutePathW(wide.c_str());
    EXPECT_EQ(narrow != nullptr, c.fits);
    EXPECT_EQ(widened != nullptr, c.fits);
    if (c.fits) {
      EXPECT_EQ(std::strlen(narrow), 511u);
      EXPECT_EQ(DYX_WLen(widened), 511u);
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_PATH_TOO_COMPLEX);
    }
  }
}

TEST_F(PathTest, FileNameAndExtensionParts) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* extension;
  };
  const Case kCases[] = {
      {u"a\\b", u"b", u""},
      {u"/x", u"x", u""},  // a file in the root folder
      {u"dir/x.tar.qeds", u"x.tar.qeds", u"qeds"},
      {u"/home/u/.profile", u".profile", u""},  // a leading dot is no extension
      {u"dir.d\\file", u"file", u""},
      {u"dir.d/file", u"file", u""},
      {u"English.LOC", u"English.LOC", u"LOC"},
      {u"folder/", u"", u""},
      {u"", u"", u""},
  };
  // Both kinds of separator end the folder part, so the dot in "dir.d\file" belongs to the folder
  // and gives no extension. Only the last dot counts: "x.tar.qeds" has the extension "qeds".
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(std::u16string(DYX_FileNamePart(c.path)), c.name);
    const char16_t* extension = DYX_ExtensionPart(c.path);
    EXPECT_EQ(std::u16string(extension), c.extension);
    // Both point into the path itself.
    EXPECT_GE(extension, c.path);
    // The upper bound includes the terminating zero. A path without an extension returns a pointer
    // to that zero, so callers get an empty string and need no null check.
    EXPECT_LE(extension, c.path + DYX_WLen(c.path));
  }
}

// The extension is given without its dot, and the path must have a real one: "eds" has no dot and
// ".eds" only a leading one, so neither matches. In "x.eds.bak" the extension is "bak".
TEST_F(PathTest, ExtensionsMatchWithoutRegardToCase) {
  struct Case {
    const char16_t* path;
    const char16_t* extension;
    bool matches;
  };
  const Case kCases[] = {
      {u"/r/x.EDS", u"eds", true},     {u"x.Qeds", u"qeds", true}, {u"x.kvt", u"KVT", true},
      {u"English.LOC", u"loc", true},  {u"x.eds", u"kvt", false},  {u"eds", u"eds", false},
      {u"x.eds.bak", u"eds", false},   {u".eds", u"eds", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(DYX_HasExtension(c.path, c.extension), c.matches);
  }
}

// The separator itself is dropped, except in the root folder: "/file" gives "/", because an empty
// result already stands for a path without a folder, as with "file.txt". Backslashes come back as
// slashes.
TEST_F(PathTest, DirectoryPartCutsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case kCases[] = {
      {"file.txt", ""},
      {"/a/b.txt", "/a"},
      {"a\\b\\c.txt", "a/b"},
      {"/file", "/"},
      {"/x.eds", "/"},
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(DYX_DirectoryPartA(c.path), c.expected);
    std::u16string wide = Wide(c.path);
    EXPECT_EQ(Utf8(DYX_DirectoryPartW(wide.c_str())), c.expected);
  }
}

// Unlike DYX_AbsolutePathA, which returns null for a path that does not fit, the plain copies
// shorten it without failing. The rest of the buffer must be zero, so no part of an earlier path
// remains behind the terminator.
TEST_F(PathTest, PlainCopiesCutAt511AndZeroFill) {
  // A separator behind character 511 is cut off with the rest.
  std::string path = "/" + std::string(400, 'a') + "/" + std::string(100, 'b') + "/" + std::string(50, 'c');
  const char* copy = DYX_CopyPathA(path.c_str());
  EXPECT_EQ(std::strlen(copy), 511u);
  EXPECT_EQ(std::string(copy), path.substr(0, 511));
  for (int i = 511; i < DYX_PathCapacity; ++i) ASSERT_EQ(DYX_PathBufferA[i], 0);

  // The separators stand at indexes 0, 401 and 502 of the 553 characters. The cut at 511 keeps the
  // one at 502, so the folder part is the first 502 characters.
  EXPECT_EQ(std::string(DYX_DirectoryPartA(path.c_str())), path.substr(0, 502));
  std::u16string wide = Wide(path);
  EXPECT_EQ(DYX_WLen(DYX_DirectoryPartW(wide.c_str())), 502u);

  // The buffer still holds 511 characters from the long path. The ten characters of the short one
  // must replace them all, so the zeros are checked from index 10 onward.
  DYX_CopyPathA("short\\path");
  EXPECT_STREQ(DYX_PathBufferA, "short/path");
  for (int i = 10; i < DYX_PathCapacity; ++i) ASSERT_EQ(DYX_PathBufferA[i], 0);
}

// With lastIsFile set, the last component is taken as a file name and is not created. Doubled and
// trailing separators make no empty component, and a null relative path succeeds without creating
// anything.
TEST_F(PathTest, CreateDirectoriesCreatesEachComponent) {
  struct Case {
    const char16_t* relative;
    bool lastIsFile;
    std::vector<std::string> folders;  // below X, created
    std::vector<std::string> absent;
  };
  const Case kCases[] = {
      {u"A\\B", false, {"A", "A/B"}, {}},
      {u"A/f.txt", true, {"A"}, {"A/f.txt"}},
      {u"C//D/", false, {"C", "C/D"}, {}},
      {nullptr, false, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.relative));
    // Each row starts with an empty X. Otherwise folder "A" from the first row would hide a
    // failure to create it in the second.
    fs::remove_all(myRoot / "X");
    fs::create_directory(myRoot / "X");
    std::u16string parent = At("X");
    EXPECT_TRUE(DYX_CreateDirectories(parent.c_str(), c.relative, c.lastIsFile));
    for (const std::string& folder : c.folders) EXPECT_TRUE(fs::is_directory(myRoot / "X" / folder)) << folder;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(myRoot / "X" / name)) << name;
  }
}

TEST_F(PathTest, CreateDirectoriesFailures) {
  fs::create_directory(myRoot / "X");
  WriteFile(myRoot / "X" / "plain", "x");
  std::u16string parent = At("X");
  std::u16string missing = At("missing");
  // Grows by eight characters a round to exactly 600, which exceeds 511 even before the parent is
  // added. The table below keeps pointers into this string and the two above, so they must not
  // change after it is built.
  std::u16string deep;
  while (deep.size() < 600) deep += u"abcdefg/";
  struct Case {
    const char* what;
    const char16_t* parent;
    const char16_t* relative;
    uint32_t error;
  };
  // The parent itself is not created, only what lies below it. The three failures carry different
  // errors, so a caller can tell a missing parent from a blocked or an overlong path.
  const Case kCases[] = {
      {"missing parent", missing.c_str(), u"A", RIV_LOC_ERR_NOT_FOUND},
      {"a file in the way", parent.c_str(), u"plain/A", RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY},
      {"over 511 characters", parent.c_str(), deep.c_str(), RIV_LOC_ERR_BUFFER_TOO_SMALL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    EXPECT_FALSE(DYX_CreateDirectories(c.parent, c.relative, false));
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

TEST_F(PathTest, ExistenceTestsRecordTheMissingPath) {
  fs::create_directory(myRoot / "dir");
  WriteFile(myRoot / "file.eds", "x");
  std::u16string dir = At("dir"), file = At("file.eds"), missing = At("none");
  // The same folder spelled with backslashes must be found too, so the path is converted before
  // the system is asked.
  std::u16string backslashed = dir;
  for (char16_t& ch : backslashed)
    if (ch == u'/') ch = u'\\';

  EXPECT_TRUE(DYX_DirectoryExists(dir.c_str()));
  EXPECT_TRUE(DYX_DirectoryExists(backslashed.c_str()));
  EXPECT_TRUE(DYX_FileExists(file.c_str()));
  // SetUp cleared the last error, so this shows that successful tests leave it alone.
  EXPECT_EQ(DYX_GetLastError(), 0u);

  struct Case {
    const char16_t* path;
    bool asFolder;
  };
  // Two rows name something that exists but is of the other kind. A file is not accepted as a
  // folder nor a folder as a file, and both count as not found, just like a missing path.
  const Case kCases[] = {{file.c_str(), true}, {missing.c_str(), true}, {dir.c_str(), false}, {missing.c_str(), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.path) + (c.asFolder ? " as folder" : " as file"));
    DYX_SetLastError(0);
    EXPECT_FALSE(c.asFolder ? DYX_DirectoryExists(c.path) : DYX_FileExists(c.path));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
    EXPECT_EQ(std::u16string(DYX_GetLastErrorText().Text()), std::u16string(c.path));
  }
}

TEST_F(PathTest, DeleteFile) {
  WriteFile(myRoot / "a.txt", "x");
  WriteFile(myRoot / "ro.txt", "x");
  // The file is made read-only for the call that passes true. On Linux the permissions of the
  // folder, not those of the file, decide whether a name can be removed.
  chmod((myRoot / "ro.txt").c_str(), 0444);
  std::u16string a = At("a.txt"), ro = At("ro.txt");
  EXPECT_TRUE(DYX_DeleteFile(a.c_str(), false));
  EXPECT_FALSE(fs::exists(myRoot / "a.txt"));
  EXPECT_TRUE(DYX_DeleteFile(ro.c_str(), true));
  EXPECT_FALSE(fs::exists(myRoot / "ro.txt"));

  // The file went with the first call, so deleting it again must fail and not count as already
  // done.
  EXPECT_FALSE(DYX_DeleteFile(a.c_str(), false));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_READ_FILE);
}

// Adds a folder whose names are chosen to separate the rules: mixed case for matching and order, a
// folder "Z.txt" that matches a file pattern, "de.locx" to show that "*.loc" must match to the
// end, and sizes 5 and 1 to tell two files apart.
class ListingTest : public PathTest {
 protected:
  void SetUp() override {
    // Has to come first, because it sets myRoot, below which the rest is created.
    PathTest::SetUp();
    fs::create_directory(myRoot / "list");
    WriteFile(myRoot / "list" / "b.txt", "12345");
    WriteFile(myRoot / "list" / "A.txt", "1");
    fs::create_directory(myRoot / "list" / "a");
    fs::create_directory(myRoot / "list" / "Z.txt");
    WriteFile(myRoot / "list" / "English.LOC", "");
    WriteFile(myRoot / "list" / "de.loc", "");
    WriteFile(myRoot / "list" / "de.locx", "");
  }
  // Keeps the order of the listing, so comparing the result checks the sorting as well as the
  // matching.
  std::vector<std::string> Names(const DYX_DirectoryListingW& listing) {
    std::vector<std::string> names;
    for (const DYX_DirectoryEntryW* entry : listing) names.push_back(Utf8(entry->myName.Str()));
    return names;
  }
};

// Names are ordered without regard to case within the files and then within the folders: "b.txt"
// precedes "English.LOC", though a plain comparison of codes would reverse them. "*.*" also finds
// "a", which has no dot, and "?" stands for one character, so "?.TXT" leaves out "de.loc".
TEST_F(ListingTest, WildcardsMatchWithoutCaseAndSortFilesBeforeFolders) {
  using Names_ = std::vector<std::string>;
  struct Case {
    const char* wildcard;
    Names_ expected;
  };
  const Case kCases[] = {
      {"*", {"A.txt", "b.txt", "de.loc", "de.locx", "English.LOC", "a", "Z.txt"}},
      {"*.*", {"A.txt", "b.txt", "de.loc", "de.locx", "English.LOC", "a", "Z.txt"}},
      {"*.txt", {"A.txt", "b.txt", "Z.txt"}},
      {"*.loc", {"de.loc", "English.LOC"}},
      {"?.TXT", {"A.txt", "b.txt", "Z.txt"}},
      {"a", {"a"}},
      {"*.none", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wildcard);
    DYX_DirectoryListingW listing;
    std::u16string pattern = At("list") + u"/" + Wide(c.wildcard);
    ASSERT_TRUE(DYX_ListDirectoryW(&listing, pattern.c_str()));
    EXPECT_EQ(Names(listing), c.expected);

    DYX_DirectoryListingA narrow;
    std::string narrowPattern = (myRoot / "list" / c.wildcard).string();
    ASSERT_TRUE(DYX_ListDirectoryA(&narrow, narrowPattern.c_str()));
    Names_ narrowNames;
    for (const DYX_DirectoryEntryA* entry : narrow) narrowNames.push_back(entry->myName.Str());
    EXPECT_EQ(narrowNames, c.expected);
  }
}

TEST_F(ListingTest, EntriesCarrySizeAndFolderFlag) {
  DYX_DirectoryListingW listing;
  std::u16string pattern = At("list") + u"\\*.txt";
  ASSERT_TRUE(DYX_ListDirectoryW(&listing, pattern.c_str()));
  // An ASSERT, because the lines below index the first three entries. By the sort order these are
  // A.txt with 1 byte, b.txt with 5 and the folder Z.txt.
  ASSERT_EQ(listing.Count(), 3);
  EXPECT_EQ(listing[0]->mySize, 1u);
  EXPECT_EQ(listing[0]->myIsDirectory, 0);
  EXPECT_EQ(listing[1]->mySize, 5u);
  EXPECT_EQ(listing[2]->myIsDirectory, 1);

  // Listing again starts from an empty listing.
  std::u16string one = At("list") + u"/b.txt";
  // The same listing object is filled again. If the old entries stayed, there would be four names
  // here instead of one.
  ASSERT_TRUE(DYX_ListDirectoryW(&listing, one.c_str()));
  EXPECT_EQ(Names(listing), std::vector<std::string>{"b.txt"});
}

TEST_F(PathTest, CompareDirEntryPutsFilesFirstOnlyWithFlag2) {
  DYX_DirectoryEntryW file, folder;
  file.myName.Assign(u"b.txt");
  folder.myName.Assign(u"A");
  folder.myIsDirectory = 1;
  // The comparison takes pointers to entry pointers, the form a sort over an array of pointers
  // hands to its callback.
  const DYX_DirectoryEntryW* a = &file;
  const DYX_DirectoryEntryW* b = &folder;
  EXPECT_LT(DYX_CompareDirEntryW(&a, &b, 2), 0);
  EXPECT_GT(DYX_CompareDirEntryW(&a, &b, 0), 0);  // by name alone: "A" before "b.txt"
}

TEST_F(ListingTest, MissingFolderFails) {
  DYX_DirectoryListingW listing;
  std::u16string pattern = At("nowhere") + u"/*";
  // The pattern "*" is not the problem here: a folder that exists but has no match succeeds with
  // an empty listing, as "*.none" shows, while a missing folder is an error.
  EXPECT_FALSE(DYX_ListDirectoryW(&listing, pattern.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY);
  EXPECT_EQ(listing.Count(), 0);
}

TEST_F(PathTest, SpecialFoldersFollowTheXdgVariables) {
  struct Case {
    DYX_SpecialFolderType type;
    std::string expected;
  };
  const Case kCases[] = {
      {DYX_FOLDER_BASE, (myRoot / "base").string() + "/"},
      {DYX_FOLDER_COMMON_APPDATA, (myRoot / "data").string()},
      {DYX_FOLDER_LOCAL_APPDATA, (myRoot / "config").string()},
      {DYX_FOLDER_COMMON_DOCUMENTS, (myRoot / "docs").string()},
      {DYX_FOLDER_DOCUMENTS, (myRoot / "docs").string()},
  };
  // Only the base directory comes back with a trailing slash; the folders taken from the variables
  // have none. Code that appends a name has to allow for both.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(std::string(DYX_SpecialFolderPathA(c.type)), c.expected);
  }
  // The value 5 stands for no folder, so the result is null and not a fallback to the base
  // directory.
  EXPECT_EQ(DYX_SpecialFolderPathA(DYX_SpecialFolderType(5)), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
}

TEST_F(PathTest, SpecialFoldersDefaultBelowHomeThenToTheBaseDirectory) {
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  unsetenv("XDG_DOCUMENTS_DIR");
  std::string home = (myRoot / "home").string();
  EXPECT_EQ(std::string(DYX_SpecialFolderPathA(DYX_FOLDER_COMMON_APPDATA)), home + "/.local/share");
  EXPECT_EQ(std::string(DYX_SpecialFolderPathA(DYX_FOLDER_LOCAL_APPDATA)), home + "/.config");
  EXPECT_EQ(std::string(DYX_SpecialFolderPathA(DYX_FOLDER_DOCUMENTS)), home + "/Documents");

  // The defaults are built from HOME, so with both variables out of the way nothing remains but
  // the base directory. HOME is therefore removed only after the defaults below it were checked.
  unsetenv("HOME");
  std::string base = (myRoot / "base").string() + "/";
  EXPECT_EQ(std::string(DYX_SpecialFolderPathA(DYX_FOLDER_COMMON_APPDATA)), base);
  // The file path falls back to the file name under the base directory.
  EXPECT_EQ(Utf8(DYX_SpecialFolderFilePathW(DYX_FOLDER_LOCAL_APPDATA, u"Tarvo/ZEK CANopen", u"settings.dat")),
            base + "settings.dat");
}

// Without XDG_DOCUMENTS_DIR the documents folder comes from the user's folder list in
// $XDG_CONFIG_HOME/user-dirs.dirs, and only without an entry there from ~/Documents.
TEST_F(PathTest, DocumentsFolderComesFromTheUserDirsListWhenTheVariableIsUnset) {
  unsetenv("XDG_DOCUMENTS_DIR");
  std::string home = (myRoot / "home").string();
  struct Case {
    const char* what;
    const char* list;  // null: no list file
    std::string expected;
  };
  const Case kCases[] = {
      {"entry below home", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
      {"absolute entry", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"relative entry ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", home + "/Documents"},
      {"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/Documents"},
      {"no list", nullptr, home + "/Documents"},
  };
  // SetUp points XDG_CONFIG_HOME at this folder without creating it, and the list files are
  // written into it.
  fs::create_directories(myRoot / "config");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Removes the list of the previous row, so the row without a list really has none. Removing a
    // file that does not exist is no error here.
    fs::remove(myRoot / "config" / "user-dirs.dirs");
    if (c.list) {
      FILE* f = std::fopen((myRoot / "config" / "user-dirs.dirs").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(c.list, f);
      std::fclose(f);
    }
    // $HOME in an entry is replaced by the variable's value and a trailing slash is dropped, so
    // "/srv/docs/" becomes "/srv/docs". The folders named are never created, so the lookup does
    // not depend on their existence.
    EXPECT_EQ(std::string(DYX_SpecialFolderPathA(DYX_FOLDER_DOCUMENTS)), c.expected);
  }
}

// Every reader of the framework refuses a named pipe at once with the pipe's name, where
// opening it for reading would wait for a writer forever; a plain file still reads.
TEST_F(PathTest, ReadersRefuseANamedPipeWithoutWaiting) {
  // While this variable is set it decides the folder, and the list file, one of the readers under
  // test, would not be needed.
  unsetenv("XDG_DOCUMENTS_DIR");
  fs::create_directories(myRoot / "config");
  struct Case {
    const char* reader;
    std::string path;                     // made a named pipe
    bool (*read)(const std::string& path);  // true when it refused the pipe with its name
  };
  const Case kCases[] = {
      {"binary stream", (myRoot / "project.kvt").string(),
       [](const std::string& path) {
         DYX_BinaryStream stream;
         return !stream.Open(Wide(path).c_str(), DYX_STREAM_READ) && RefusedWithName(path);
       }},
      {"binary stream opened to read and write", (myRoot / "both.bin").string(),
       [](const std::string& path) {
         DYX_BinaryStream stream;
         // On Linux opening a pipe for reading and writing at once does not wait, so this row
         // depends on the check for a regular file, not on the time taken.
         return !stream.Open(Wide(path).c_str(), DYX_STREAM_READ | DYX_STREAM_WRITE) && RefusedWithName(path);
       }},
      {"text file", (myRoot / "x.loc").string(),
       [](const std::string& path) {
         DYX_TextFile file;
         return !file.Open(Wide(path).c_str(), DYX_TEXT_DETECT, DYX_TEXT_OPEN_READ) && RefusedWithName(path);
       }},
      {"CSV file", (myRoot / "Vendor_ID.csv").string(),
       [](const std::string& path) {
         DYX_CsvFile csv;
         return !csv.LoadA(path.c_str(), ';') && RefusedWithName(path);
       }},
      {"user folder list", (myRoot / "config" / "user-dirs.dirs").string(),
       [](const std::string&) {
         // This reader has a default to fall back on, so the pipe causes no error: the list is
         // passed over and the result is the Documents folder below HOME, which SetUp set to
         // "home" under the root.
         const char* documents = DYX_SpecialFolderPathA(DYX_FOLDER_DOCUMENTS);
         return documents && std::string(documents).ends_with("/home/Documents");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reader);
    ASSERT_TRUE(namedpipe::Make(c.path));
    bool refused = false;  // set on the reader's thread, which has its own last error
    // The read runs inside the lambda, and its verdict comes back through the captured variable.
    // The two checks are separate: a reader may return without waiting and still report the wrong
    // error.
    EXPECT_FALSE(namedpipe::WaitedOnPipe(c.path, [&] { refused = c.read(c.path); })) << "waited for a writer";
    EXPECT_TRUE(refused) << std::hex << DYX_GetLastError();
    fs::remove(c.path);
  }
  // A regular file is read as before.
  WriteFile(myRoot / "plain.bin", "abc");
  DYX_BinaryStream stream;
  ASSERT_TRUE(stream.Open(At("plain.bin").c_str(), DYX_STREAM_READ));
  EXPECT_EQ(stream.Size(), 3u);
}

// Every file a listing names can be opened and deleted, whatever bytes its name holds.
TEST_F(PathTest, AListedNameThatIsNoUtf8OpensAndDeletes) {
  fs::create_directories(myRoot / "names");
  // Three of the names are not valid UTF-8, and the third, with C3 A9, is valid for comparison. C0
  // AF is an overlong form of the slash: a lenient decoder would turn it into a separator and
  // split the name.
  const std::string kNames[] = {"caf\xE9.eds", "\xFF\xFE.eds", "ok\xC3\xA9.eds", "\xC0\xAF.eds"};
  // Each file holds its own name as content, so a file can be identified after opening, whatever
  // order the listing has.
  for (const std::string& name : kNames) WriteFile(myRoot / "names" / name, name);
  DYX_DirectoryListingW listing;
  ASSERT_TRUE(DYX_ListDirectoryW(&listing, At("names/*.eds").c_str()));
  ASSERT_EQ(listing.Count(), int32_t(std::size(kNames)));
  for (const DYX_DirectoryEntryW* entry : listing) {
    std::u16string path = At("names/") + entry->myName.Str();
    SCOPED_TRACE(DYX_ToUtf8(path.c_str()));
    DYX_BinaryStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), DYX_STREAM_READ)) << std::hex << DYX_GetLastError();
    // Copied into a string while the stream is still open, so the comparison does not rely on the
    // stream's data after Close.
    std::string content(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    // Converting the listed name back must give the original bytes, including those that are not
    // UTF-8. A replacement character would lose them, and the path would then name no file.
    EXPECT_EQ(DYX_ToUtf8(entry->myName.Str()), content);  // the name it was written under
    stream.Close();
    EXPECT_TRUE(DYX_FileExists(path.c_str()));
    EXPECT_TRUE(DYX_DeleteFile(path.c_str(), false));
  }
  // Shows that the deletions hit the listed files themselves.
  EXPECT_TRUE(fs::is_empty(myRoot / "names"));
}

TEST_F(PathTest, SpecialFolderFilePathComposesItsParts) {
  std::string data = (myRoot / "data").string();
  struct Case {
    const char16_t* subFolder;
    const char16_t* fileName;
    std::string expected;
  };
  // A null subfolder and an empty one give the same path, without a doubled slash. An empty file
  // name gives the folder without a trailing slash, and the file name may itself contain folders.
  const Case kCases[] = {
      {u"Tarvo\\ZEK CANopen", u"default.lng", data + "/Tarvo/ZEK CANopen/default.lng"},
      {u"", u"default.lng", data + "/default.lng"},
      {nullptr, u"default.lng", data + "/default.lng"},
      {u"Tarvo/ZEK CANopen", u"", data + "/Tarvo/ZEK CANopen"},
      {u"Export", u"sub\\x.dcf", data + "/Export/sub/x.dcf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Utf8(DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, c.subFolder, c.fileName)), c.expected);
  }
}

TEST_F(PathTest, SpecialFolderFilePathFailsRatherThanTruncates) {
  std::string data = (myRoot / "data").string();
  // The 1 is the slash between folder and name. With a data folder of 25 characters, fits has 485
  // and the path 25 + 1 + 485 = 511; tooLong has one more and would need 512.
  std::u16string fits(511 - data.size() - 1, u'f');
  std::u16string tooLong(511 - data.size(), u'f');
  const char16_t* path = DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, nullptr, fits.c_str());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(DYX_WLen(path), 511u);

  EXPECT_EQ(DYX_SpecialFolderFilePathW(DYX_FOLDER_COMMON_APPDATA, nullptr, tooLong.c_str()), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_PATH_TOO_COMPLEX);
}

TEST_F(PathTest, CreateSpecialFolderPathCreatesTheFolderItselfToo) {
  // SetUp only names the data folder, so the call has to create it as well as the three levels
  // below. DYX_CreateDirectories alone would fail here, since it needs an existing parent.
  ASSERT_FALSE(fs::exists(myRoot / "data"));
  const char16_t* path = DYX_CreateSpecialFolderPath(DYX_FOLDER_COMMON_APPDATA, u"Tarvo/ZEK CANopen/Repository");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Utf8(path), (myRoot / "data/Tarvo/ZEK CANopen/Repository").string());
  EXPECT_TRUE(fs::is_directory(myRoot / "data/Tarvo/ZEK CANopen/Repository"));
  // Present folders are fine the second time.
  EXPECT_NE(DYX_CreateSpecialFolderPath(DYX_FOLDER_COMMON_APPDATA, u"Tarvo/ZEK CANopen/Repository"), nullptr);
}

// Kept outside the test so that the hook's lambda can reach it without a capture.
std::vector<std::u16string> theOpened;

TEST_F(PathTest, ShellOpenGoesThroughTheHook) {
  theOpened.clear();
  DYX_SetShellOpenHook([](const char16_t* target) {
    theOpened.push_back(target);
    return true;
  });
  EXPECT_TRUE(DYX_ShellOpen(u"/tmp/help.html"));
  EXPECT_TRUE(DYX_ShellOpen(u"https://example.org/a b"));
  // The targets must reach the hook in call order and unchanged; the space in the address is not
  // escaped.
  EXPECT_EQ(theOpened, (std::vector<std::u16string>{u"/tmp/help.html", u"https://example.org/a b"}));
}

// The desktop's opener, played by a script on the path: one that is missing fails at once
// with the system's reason; one that ends with a failure is noted for the application.
TEST_F(PathTest, ShellOpenSaysWhenNoOpenerExistsOrTheOpenerFails) {
  // The value is copied at once, since setenv below may invalidate the pointer.
  const char* path = std::getenv("PATH");
  std::string savedPath = path ? path : "";
  fs::path bin = myRoot / "bin";
  fs::create_directories(bin);
  // The only folder on the path is still empty, so an opener installed on the machine cannot be
  // found. The scripts keep working, because they name /bin/sh in full and use only the shell's
  // own exit.
  setenv("PATH", bin.c_str(), 1);
  std::u16string failed;
  // Takes out failures noted earlier, which the checks below would otherwise count as their own.
  while (DYX_TakeFailedShellOpen(&failed)) {
  }

  DYX_SetLastError(0);
  EXPECT_FALSE(DYX_ShellOpen(u"/tmp/summary.html"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(Utf8(DYX_GetLastErrorText().Text()), "/tmp/summary.html: xdg-open");
  EXPECT_EQ(DYX_GetLastSystemError(), ENOENT);

  struct Case {
    const char* script;
    bool noted;
  };
  for (const Case& c : {Case{"#!/bin/sh\nexit 3\n", true}, Case{"#!/bin/sh\nexit 0\n", false}}) {
    SCOPED_TRACE(c.script);
    {
      // The inner block closes the file before it is run. Linux refuses to execute a file that is
      // still open for writing.
      std::ofstream opener(bin / "xdg-open");
      opener << c.script;
    }
    // ofstream creates files without the execute permission, and the script could not be started
    // without it.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // True even for the script that exits with 3: the result says only that the opener was
    // started. Its failure is known when it ends, hence the wait before the note is taken.
    EXPECT_TRUE(DYX_ShellOpen(u"/tmp/page one.html"));
    DYX_WaitForShellOpeners();
    EXPECT_EQ(DYX_TakeFailedShellOpen(&failed), c.noted);
    if (c.noted) {
      EXPECT_EQ(failed, u"/tmp/page one.html");
    }
    // Taking a note removes it, so a second call finds nothing, and after a successful opener
    // there was none to begin with.
    EXPECT_FALSE(DYX_TakeFailedShellOpen(&failed));
  }
  // PATH is not among the variables TearDown restores, so the test puts it back itself. The checks
  // above are EXPECTs apart from none that return early, so this line is reached after a failed
  // check too.
  setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(PathTest, PathBuffersBelongToTheirThread) {
  DYX_CopyPathA("/main/thread");
  std::string other;
  // The worker's text is copied into a string while its thread still runs, because its buffer
  // belongs to that thread. The join makes the copy complete before it is read, and the main
  // thread's buffer must still hold its own path.
  std::thread([&] { other = DYX_CopyPathA("/worker"); }).join();
  EXPECT_EQ(other, "/worker");
  EXPECT_STREQ(DYX_PathBufferA, "/main/thread");
}

}  // namespace
