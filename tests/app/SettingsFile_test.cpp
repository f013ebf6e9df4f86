// settings.dat: the bytes written with every member and view record, the older version,
// members missing or unknown, view records of views that do not exist, damaged files kept
// aside without stopping anything, and default.lng's first line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "platform/PLT_Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/core/NamedPipe.h"

namespace {

std::string SettingsFolder() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tarvo/ZEK CANopen"; }
std::string SettingsPath() { return SettingsFolder() + "/settings.dat"; }

// Stored order. SettingsObject and LegacySettingsObject pair these names by position with the
// values from SettingsMemberValues, so both lists must change together.
const char* const kSettingsNames[] = {"myLanguageId", "myRecentFiles", "myConnectionSettings", "mySelectedConnectionId",
                                      "myTestOption"};
// The five members of a view record without the maximised state, in the order in which the shorter
// ViewRecord writes their values.
const char* const kViewNames[] = {"myViewX", "myViewY", "myViewWidth", "myViewHeight", "myZoom"};

// Fills a field of fixed size: "sim" in 64 bytes is three letters and 61 zeros. A text of the full
// size leaves no zero at the end, and a longer one is cut.
TestBytes FixedAscii(const std::string& text, size_t size) {
  TestBytes bytes;
  for (size_t i = 0; i < size; ++i) bytes.U8(i < text.size() ? uint8_t(text[i]) : 0);
  return bytes;
}

// The values of the settings members in stored order.
struct SettingsValues {
  // Language and option differ from the defaults the program falls back to (1033 and 7), so a read
  // that did nothing cannot pass for a good one.
  uint32_t myLanguage = 1031;
  std::u16string myRecentFile = u"/home/me/line 2.kvt";
  std::string myPluginId = "sim";
  std::vector<uint8_t> myBlock = {1, 2, 3};
  uint32_t myOption = 9;
};

// Gives one value per name in kSettingsNames. The plug-in id appears twice: in the connection
// record with its own length, and as the selected id in a field of 64 bytes.
std::vector<TestBytes> SettingsMemberValues(const SettingsValues& v) {
  TestBytes block;
  block.U32(1).I32(-2).Name(v.myPluginId).U32(uint32_t(v.myBlock.size())).Raw(v.myBlock);
  return {TestBytes().U32(v.myLanguage), TestBytes().U32(1).Wide(v.myRecentFile, 512), block,
          FixedAscii(v.myPluginId, 64), TestBytes().U32(v.myOption)};
}

// The current layout: first the number of members and all names, then all values in the same
// order, each in a frame.
TestBytes SettingsObject(const SettingsValues& v) {
  TestBytes bytes;
  bytes.U32(1).U16(5);
  for (const char* name : kSettingsNames) bytes.Name(name);
  for (const TestBytes& value : SettingsMemberValues(v)) bytes.Framed(value);
  return bytes;
}

// Version 3: the settings object in the legacy layout, every member named before its value.
TestBytes LegacySettingsObject(const SettingsValues& v) {
  // Unlike SettingsObject this has no leading 32-bit number, and each name stands directly before
  // its framed value.
  TestBytes bytes;
  bytes.U16(5);
  std::vector<TestBytes> values = SettingsMemberValues(v);
  for (size_t i = 0; i < values.size(); ++i) bytes.Name(kSettingsNames[i]).Framed(values[i]);
  return bytes;
}

// A view record as the program writes it: the placement with whether the window was left
// maximised, then the view's own member.
TestBytes ViewRecord(const std::string& typeName, int32_t x, int32_t y, int32_t w, int32_t h, int32_t maximised,
                     int32_t zoom) {
  // Six names, then six framed values in the same order. The whole chunk is framed again behind
  // the type name, which lets a reader step over a record it has no view for.
  TestBytes chunk;
  chunk.U32(1).U16(6);
  for (const char* name : {"myViewX", "myViewY", "myViewWidth", "myViewHeight", "myViewMaximized", "myZoom"})
    chunk.Name(name);
  for (int32_t value : {x, y, w, h, maximised, zoom}) chunk.Framed(TestBytes().I32(value));
  return TestBytes().Name(typeName).Framed(chunk);
}

// A view record of a file written before the maximised state was kept.
TestBytes ViewRecord(const std::string& typeName, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom) {
  // The overload is chosen by the number of integers alone: with five, the last is the zoom and no
  // maximised state is written. Leaving out one argument of the longer form compiles and shifts
  // the meaning.
  TestBytes chunk;
  chunk.U32(1).U16(5);
  for (const char* name : kViewNames) chunk.Name(name);
  for (int32_t value : {x, y, w, h, zoom}) chunk.Framed(TestBytes().I32(value));
  return TestBytes().Name(typeName).Framed(chunk);
}

// Builds a file as it is before scrambling. The header takes 12 bytes: two letters, the version,
// one more byte, the checksum and the content's length.
std::vector<uint8_t> SettingsFile(uint8_t version, const TestBytes& content) {
  TestBytes file;
  file.U8('Q').U8('S').U8(version).U8(5);
  // The checksum covers the content alone. Damage to the header has to be noticed by the checks of
  // its own fields.
  file.U32(TestAdler32(content.myBytes.data(), content.Size())).U32(uint32_t(content.Size()));
  return file.Raw(content.myBytes).myBytes;
}

// Holds an application with two tool views, an empty settings folder at the start of each test,
// and two ways to read: LoadSettings from the scrambled file on disk, and ReadFromMemory from
// plain bytes.
class SettingsFileTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Without this a settings.dat or a file kept aside by an earlier test would change what is
    // loaded and how the next damaged file is named.
    std::filesystem::remove_all(SettingsFolder());
    // The views exist before RegisterAll so that their types are registered with the rest. They
    // are written to the file in this order.
    myFirst = std::make_unique<TestView>(&myApp, "FirstView", ViewTypeTool, 10);
    mySecond = std::make_unique<TestView>(&myApp, "SecondView", ViewTypeTool, 20);
    myApp.RegisterAll();
  }
  void TearDown() override {
    // The failure switch outlives a test, so it is turned off here even when an assertion ended
    // the test before it could do so.
    DYX_TestFailStreamFileWrites(false);
    mySecond.reset();
    myFirst.reset();
    AppTest::TearDown();
  }

  // Brings the application to the state that SettingsObject describes in bytes for the same
  // values. A failed assertion leaves this helper but not the test that called it.
  void FillSettings(const SettingsValues& v) {
    TestSettings& s = myApp.myTestSettings;
    s.myLanguageId = v.myLanguage;
    DYX_StaticString<512> name;
    name.Assign(v.myRecentFile.c_str());
    ASSERT_TRUE(s.myRecentFiles.Append(name));
    auto* record = new TEM_ConnectionData();
    record->myId.Assign(v.myPluginId.c_str());
    ASSERT_TRUE(record->SetBlock(v.myBlock.data(), uint32_t(v.myBlock.size())));
    ASSERT_TRUE(s.myConnectionSettings.Append(record));
    s.mySelectedConnectionId.Assign(v.myPluginId.c_str());
    s.myTestOption = v.myOption;
  }

  // Takes unscrambled bytes, as SettingsFile returns them, and skips the disk and the file
  // handling of LoadSettings. A refusal therefore moves nothing aside.
  bool ReadFromMemory(const std::vector<uint8_t>& file) {
    uint32_t size = uint32_t(file.size());
    // OpenMemory wants a pointer to writable data; the stream is opened for reading. Size and
    // pointer are declared before the stream and so outlive it.
    uint8_t* data = const_cast<uint8_t*>(file.data());
    DYX_BinaryStream stream;
    EXPECT_TRUE(stream.OpenMemory(DYX_STREAM_READ, &size, &data));
    return myApp.ReadSettings(&stream);
  }

  // Declared before the views, which refer to it, so it is destroyed after them.
  TestApplication myApp;
  std::unique_ptr<TestView> myFirst;
  std::unique_ptr<TestView> mySecond;
};

// Builds the expected file from the helpers and compares it byte by byte with the one on disk.
TEST_F(SettingsFileTest, WrittenFileHoldsHeaderSettingsAndEveryViewRecord) {
  SettingsValues values;
  FillSettings(values);
  myFirst->myViewX = 10;
  myFirst->myViewY = 20;
  myFirst->myViewWidth = 300;
  myFirst->myViewHeight = 200;
  myFirst->myViewMaximized = 1;
  myFirst->myZoom = 150;
  ASSERT_TRUE(myApp.SaveSettings());

  TestBytes content = SettingsObject(values);
  // The number of view records comes first. Views are written whether or not they were ever
  // placed.
  content.U32(2).Raw(ViewRecord("FirstView", 10, 20, 300, 200, 1, 150).myBytes);
  // SecondView was not touched: its placement is stored as RIV_NotSet, not maximised, with a zoom
  // of 100.
  content.Raw(ViewRecord("SecondView", RIV_NotSet, RIV_NotSet, RIV_NotSet, RIV_NotSet, 0, 100).myBytes);
  std::vector<uint8_t> expected = SettingsFile(4, content);
  EXPECT_EQ(ReadRaw(SettingsPath()), Scrambled(expected));
  // The length is also compared with a plain number, so a change made alike in the program and in
  // the helpers still shows here if it alters the size.
  EXPECT_EQ(DYX_ReadLe32(expected.data() + 8), 1518u);  // bytes from offset 12 to the end
}

TEST_F(SettingsFileTest, SavedSettingsReadBackIntoAFreshApplication) {
  SettingsValues values;
  FillSettings(values);
  // A negative position is an ordinary value, as for a window partly left of the screen, and must
  // come back with its sign.
  mySecond->myViewX = -5;
  mySecond->myZoom = 80;
  ASSERT_TRUE(myApp.SaveSettings());

  // Starts from defaults, so whatever matches below was read from the file.
  TestApplication other;
  TestView first(&other, "FirstView", ViewTypeTool, 10);
  TestView second(&other, "SecondView", ViewTypeTool, 20);
  // The types are registered once per process: a second application finds them made.
  first.myReflectionType = myFirst->myReflectionType;
  // Without the type the record could not be matched to this view's members.
  second.myReflectionType = mySecond->myReflectionType;
  ASSERT_TRUE(other.LoadSettings());
  EXPECT_EQ(other.myTestSettings.myLanguageId, 1031u);
  ASSERT_EQ(other.myTestSettings.myRecentFiles.Count(), 1);
  EXPECT_EQ(std::u16string(other.myTestSettings.myRecentFiles[0].myText), values.myRecentFile);
  ASSERT_EQ(other.myTestSettings.myConnectionSettings.Count(), 1);
  const TEM_ConnectionData* record = other.myTestSettings.myConnectionSettings[0];
  EXPECT_EQ(std::string(record->myId.myText), "sim");
  EXPECT_EQ(std::vector<uint8_t>(record->myData, record->myData + record->mySize), values.myBlock);
  EXPECT_EQ(std::string(other.myTestSettings.mySelectedConnectionId.myText), "sim");
  EXPECT_EQ(other.myTestSettings.myTestOption, 9u);
  EXPECT_EQ(second.myViewX, -5);
  EXPECT_EQ(second.myZoom, 80);
  // The stored "not set" comes back as such and does not turn into a position.
  EXPECT_EQ(first.myViewX, RIV_NotSet);
}

TEST_F(SettingsFileTest, Version3ReadsAndTheNextSaveWritesVersion4) {
  SettingsValues values;
  values.myLanguage = 1036;
  TestBytes content = LegacySettingsObject(values);
  // Only the settings object has another layout in version 3. The view record has the names-first
  // form, here with the values 1 to 5, so the height is 4 and the zoom 5.
  content.U32(1).Raw(ViewRecord("FirstView", 1, 2, 3, 4, 5).myBytes);
  WriteRaw(SettingsPath(), Scrambled(SettingsFile(3, content)));

  ASSERT_TRUE(myApp.LoadSettings());
  EXPECT_EQ(myApp.myTestSettings.myLanguageId, 1036u);
  EXPECT_EQ(myApp.myTestSettings.myTestOption, 9u);
  EXPECT_EQ(std::string(myApp.myTestSettings.mySelectedConnectionId.myText), "sim");
  EXPECT_EQ(myFirst->myViewHeight, 4);
  EXPECT_EQ(myFirst->myZoom, 5);

  ASSERT_TRUE(myApp.SaveSettings());
  // Scrambling twice gives back the plain bytes. Byte 2 is the version, after the two letters.
  EXPECT_EQ(Scrambled(ReadRaw(SettingsPath()))[2], 4);
}

TEST_F(SettingsFileTest, AMissingMemberKeepsItsDefaultAndAnUnknownOneIsSkipped) {
  TestBytes content;
  // The unknown member comes first on purpose: its value of six bytes must be skipped by the
  // length of its frame, or the language would be read from the wrong place.
  content.U32(1).U16(2).Name("myRetiredOption").Name("myLanguageId");
  content.Framed(TestBytes().U32(0xDEADBEEF).U16(7)).Framed(TestBytes().U32(1031));
  content.U32(0);
  // The object in the file does not name this member, so the value present before the read has to
  // remain.
  myApp.myTestSettings.myTestOption = 7;
  ASSERT_TRUE(ReadFromMemory(SettingsFile(4, content)));
  EXPECT_EQ(myApp.myTestSettings.myLanguageId, 1031u);
  EXPECT_EQ(myApp.myTestSettings.myTestOption, 7u);
}

TEST_F(SettingsFileTest, RecordsOfViewsThatNoLongerExistArePassedOver) {
  struct Case {
    size_t myNameLength;
    bool myReads;
  };
  // The name goes into a buffer of 128 bytes with its terminator.
  const Case cases[] = {{12, true}, {127, true}, {128, false}};
  // 127 letters and the terminator fill the 128 bytes exactly; 128 letters would need 129 and make
  // the whole read fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myNameLength);
    TestBytes content = SettingsObject(SettingsValues());
    content.U32(2);
    content.Name(std::string(c.myNameLength, 'V')).Framed(TestBytes().U32(1).U16(1).Name("myGone").Framed(TestBytes().U8(1)));
    // A known record follows the unknown one. Its 7 arrives only if the reader stopped exactly at
    // the end of the record before.
    content.Raw(ViewRecord("SecondView", 7, 8, 9, 10, 11).myBytes);
    // Removes the 7 that an earlier case left, which would otherwise hide a failed read.
    mySecond->myViewX = 0;
    DYX_SetLastError(0);
    EXPECT_EQ(ReadFromMemory(SettingsFile(4, content)), c.myReads);
    if (c.myReads) {
      EXPECT_EQ(mySecond->myViewX, 7);
    } else {
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
    }
  }
}

// Every case must fail with its own error code and leave no connection record behind.
TEST_F(SettingsFileTest, BadHeadersAndBlocksAreRefused) {
  std::vector<uint8_t> good = SettingsFile(4, TestBytes().Raw(SettingsObject(SettingsValues()).myBytes).U32(0));
  std::vector<DamagedFile> cases = HeaderDamages(good, 2, 5, 40);
  // The header still states the old length, one byte more than the file now holds.
  cases.push_back({"shorter than its length", good, RIV_LOC_ERR_CFG_NOT_VALID});
  cases.back().myFile.pop_back();

  SettingsValues large;
  // 65536 + 1 bytes, with a correct checksum, so the refusal comes from the size of the block.
  large.myBlock.assign(65537, 0x55);
  cases.push_back({"block of 65537 bytes", SettingsFile(4, TestBytes().Raw(SettingsObject(large).myBytes).U32(0)),
                   RIV_LOC_ERR_CFG_NOT_VALID});
  SettingsValues longId;
  // 64 characters need 65 bytes with the terminator. The object is built by hand with this one
  // member, since in the full object the same id would also fill the selected id's field and the
  // error could come from there.
  longId.myPluginId = std::string(64, 'p');
  TestBytes longIdObject;
  longIdObject.U32(1).U16(1).Name("myConnectionSettings");
  longIdObject.Framed(TestBytes().U32(1).I32(-2).Name(longId.myPluginId).U32(0));
  cases.push_back({"plug-in id of 64 characters", SettingsFile(4, TestBytes().Raw(longIdObject.myBytes).U32(0)),
                   RIV_LOC_ERR_BUFFER_TOO_SMALL});

  for (const DamagedFile& c : cases) {
    SCOPED_TRACE(c.myWhat);
    DYX_SetLastError(0);
    EXPECT_FALSE(ReadFromMemory(c.myFile));
    EXPECT_EQ(DYX_GetLastError(), c.myCode);
    EXPECT_EQ(myApp.myTestSettings.myConnectionSettings.Count(), 0);
  }
}

// The counterpart of the refused id of 64 characters: 63 and the terminator fill 64 bytes exactly.
TEST_F(SettingsFileTest, APluginIdOf63CharactersReads) {
  SettingsValues values;
  values.myPluginId = std::string(63, 'p');
  ASSERT_TRUE(ReadFromMemory(SettingsFile(4, TestBytes().Raw(SettingsObject(values).myBytes).U32(0))));
  ASSERT_EQ(myApp.myTestSettings.myConnectionSettings.Count(), 1);
  EXPECT_EQ(std::string(myApp.myTestSettings.myConnectionSettings[0]->myId.myText), values.myPluginId);
}

TEST_F(SettingsFileTest, ADamagedFileIsKeptAsideAndTheDefaultsApply) {
  std::vector<uint8_t> damaged = Scrambled(SettingsFile(4, SettingsObject(SettingsValues())));
  // Byte 30 lies behind the 12 bytes of the header, so the content no longer matches its checksum
  // while the header stays valid.
  damaged[30] ^= 0xFF;
  WriteRaw(SettingsPath(), damaged);
  // Values other than the defaults, so the checks below show that a failed load resets both the
  // settings and the placement of the views.
  myApp.myTestSettings.myTestOption = 3;
  myFirst->myViewX = 44;

  EXPECT_FALSE(myApp.LoadSettings());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_CHECKSUM_FAILED);
  EXPECT_EQ(myApp.myTestSettings.myTestOption, 7u);
  EXPECT_EQ(myApp.myTestSettings.myLanguageId, 1033u);
  EXPECT_EQ(myFirst->myViewX, RIV_NotSet);
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
  // Kept exactly as found, still scrambled.
  EXPECT_EQ(ReadRaw(SettingsPath() + ".damaged"), damaged);

  // The run's settings are written anew; a second damaged file does not replace the first.
  ASSERT_TRUE(myApp.SaveSettings());
  WriteRaw(SettingsPath(), damaged);
  EXPECT_FALSE(myApp.LoadSettings());
  EXPECT_EQ(ReadRaw(SettingsPath() + ".damaged"), damaged);
  EXPECT_EQ(ReadRaw(SettingsPath() + ".damaged-2"), damaged);
  // Moving the damaged file away frees the name, so a save and a load work again.
  ASSERT_TRUE(myApp.SaveSettings());
  EXPECT_TRUE(myApp.LoadSettings());
}

// Something that is no file at settings.dat (a folder, a named pipe) is refused as the
// damaged file is, without waiting on it, and kept aside, so that the settings of the run
// are saved at its end rather than lost.
TEST_F(SettingsFileTest, SettingsThatAreNoFileAreKeptAsideAndTheRunsSettingsSaved) {
  for (const namedpipe::SpecialFile& special : namedpipe::kSpecialFiles) {
    SCOPED_TRACE(special.what);
    std::filesystem::remove_all(SettingsFolder());
    std::filesystem::create_directories(SettingsFolder());
    ASSERT_TRUE(special.make(SettingsPath()));
    // Starts as true, so the later check fails if the load was not run at all.
    bool loaded = true;
    uint32_t error = 0;
    // The load runs inside the watch on the pipe, as opening a named pipe for reading can block
    // until a writer comes. The error is taken right after the load, before another call can
    // replace it.
    EXPECT_FALSE(namedpipe::WaitedOnPipe(SettingsPath(), [&] {
      loaded = myApp.LoadSettings();
      error = DYX_GetLastError();
    })) << "waited for a writer";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
    EXPECT_TRUE(special.is(SettingsPath() + ".damaged"));

    myApp.myTestSettings.myTestOption = 5;
    ASSERT_TRUE(myApp.SaveSettings()) << std::hex << DYX_GetLastError();
    // Changed after the save, so the 5 found below can come only from the file.
    myApp.myTestSettings.myTestOption = 1;
    EXPECT_TRUE(myApp.LoadSettings()) << std::hex << DYX_GetLastError();
    EXPECT_EQ(myApp.myTestSettings.myTestOption, 5u);
  }
}

TEST_F(SettingsFileTest, AFailedSaveKeepsThePreviousFile) {
  FillSettings(SettingsValues());
  ASSERT_TRUE(myApp.SaveSettings());
  std::vector<uint8_t> before = ReadRaw(SettingsPath());
  // Makes the new content differ from the saved one; otherwise an overwritten file would look
  // unchanged.
  myApp.myTestSettings.myTestOption = 1;
  DYX_TestFailStreamFileWrites(true);
  EXPECT_FALSE(myApp.SaveSettings());
  DYX_TestFailStreamFileWrites(false);
  EXPECT_EQ(ReadRaw(SettingsPath()), before);
  // One entry means that the failed attempt left no half-written file beside settings.dat.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SettingsFolder()), std::filesystem::directory_iterator()),
            1);
}

// What accepting settings with OK ends with: whether the file was written, whether the file
// written before is still there unchanged, and the message boxes' texts.
struct AcceptOutcome {
  bool myWritten = false;
  bool myOldKept = false;
  std::string myBoxes;
};

// Settings accepted with OK are written at once. Where they cannot be, the user is told with
// the system's reason and the file written before stays: a read-only file system and a full
// one, each mounted over the settings folder in a child process with a mount namespace of
// its own (skipped where none can be made), and a link planted at the file's name, which
// gives way to the new file while what it named stays as it was.
TEST_F(SettingsFileTest, AcceptedSettingsAreWrittenAtOnceAndAFailureIsSaidWithItsReason) {
  enum class Where { Folder, ReadOnly, Full, Link };
  struct Case {
    const char* what;
    Where where;
    bool written;
    int reason;  // the system's reason the box names (0: no box)
  };
  const Case kCases[] = {
      {"a writable folder", Where::Folder, true, 0},
      {"a read-only file system", Where::ReadOnly, false, EROFS},
      {"a full file system", Where::Full, false, ENOSPC},
      {"a link planted at the file's name", Where::Link, true, 0},
  };
  // Passed as an exit status, which holds 0 to 255. It must differ from 0 for success and from 201
  // for a failed first save.
  constexpr int kNoNamespace = 200;
  // Lies beside the settings folder, not in it, so the file systems mounted there do not cover it.
  // The child can write its result here and the parent can read it.
  std::string outside = std::string(std::getenv("XDG_CONFIG_HOME")) + "/outside";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(SettingsFolder());
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(SettingsFolder());
    std::filesystem::create_directories(outside);
    myApp.myTestSettings.myTestOption = 1;
    std::string victim = outside + "/victim.dat";
    WriteRaw(victim, {'v'});
    // Runs the acceptance where the case puts the folder; the outcome goes to a file.
    std::string result = outside + "/result.txt";
    // Runs in this process or in a child. The settings a child changes are lost with it, so the
    // outcome leaves through the return value and the result file.
    auto accept = [&]() -> int {
      if (c.where == Where::ReadOnly || c.where == Where::Full) {
        // The mounts are first made private, down from the root, so that the small file system
        // mounted next is not passed on to the parent's view. It disappears with the child.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", SettingsFolder().c_str(), "tmpfs", 0, "size=64k") != 0)
          return kNoNamespace;
      }
      // With a link there is no earlier save, which would have replaced it. The other cases first
      // save a file with option 1 that a failure must preserve.
      if (c.where == Where::Link) {
        std::filesystem::create_symlink(victim, SettingsPath());
      } else if (!myApp.SaveSettings()) {
        return 201;
      }
      std::vector<uint8_t> old = ReadRaw(SettingsPath());
      // Made read-only after the first save, as that file has to exist beforehand.
      if (c.where == Where::ReadOnly &&
          mount(nullptr, SettingsFolder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return kNoNamespace;
      if (c.where == Where::Full) {
        std::ofstream filler(SettingsFolder() + "/filler", std::ios::binary);
        std::string block(4096, 'x');
        // Up to 64 blocks of 4096 bytes, 256 KiB in all, are offered to a file system of 64 KiB,
        // so it fills up. Flushing after each block brings the failure out at once instead of
        // leaving data in the stream's buffer.
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())) && filler.flush(); ++i) {
        }
      }
      myApp.myTestSettings.myTestOption = 2;
      // Discards earlier boxes, so those collected below belong to the acceptance.
      PLT_TakeMessageBoxRecords();
      bool written = myApp.SaveAcceptedSettings();
      std::string boxes;
      for (const PLT_MessageBoxRecord& box : PLT_TakeMessageBoxRecords()) boxes += DYX_ToUtf8(box.text.c_str()) + "\n";
      // The old bytes are compared just when the save failed; after a success they are meant to be
      // replaced.
      bool kept = written || ReadRaw(SettingsPath()) == old;
      // Two digits and then the boxes' texts: a failure that kept the old file begins with "01".
      // The stream closes when the lambda returns, before the child's _exit, which would not flush
      // it.
      std::ofstream out(result);
      out << (written ? 1 : 0) << (kept ? 1 : 0) << boxes;
      return 0;
    };
    int status = 0;
    if (c.where == Where::ReadOnly || c.where == Where::Full) {
      pid_t child = fork();
      // _exit ends the child here, so it does not go on with the remaining cases or run the test
      // program's exit handlers.
      if (child == 0) _exit(accept());
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      status = WEXITSTATUS(status);
      // Creating the namespace and mounting in it need rights the machine may not grant; the case
      // is then passed over and not failed.
      if (status == kNoNamespace) {
        std::printf("[  SKIPPED ] %s: no mount namespace can be made here\n", c.what);
        continue;
      }
    } else {
      status = accept();
    }
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> bytes = ReadRaw(result);
    std::string outcome(bytes.begin(), bytes.end());
    ASSERT_GE(outcome.size(), 2u);
    EXPECT_EQ(outcome[0] == '1', c.written);
    EXPECT_TRUE(outcome[1] == '1') << "the file written before did not stay";
    std::string boxes = outcome.substr(2);
    if (c.reason) {
      // The box must carry the system's own text for the error number as well as the name of the
      // file concerned.
      EXPECT_NE(boxes.find(std::strerror(c.reason)), std::string::npos) << boxes;
      EXPECT_NE(boxes.find("settings.dat"), std::string::npos) << boxes;
    } else {
      EXPECT_EQ(boxes, "");
    }
    if (c.written) {
      // The cases that write ran in this process, so the file can be loaded here. The 0 makes sure
      // that the 2 comes from it.
      myApp.myTestSettings.myTestOption = 0;
      EXPECT_TRUE(myApp.LoadSettings());
      EXPECT_EQ(myApp.myTestSettings.myTestOption, 2u);
      // Checked without following links: in the link case the new file has taken the link's place.
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(SettingsPath())));
    }
    EXPECT_EQ(ReadRaw(victim), (std::vector<uint8_t>{'v'}));
  }
}

TEST_F(SettingsFileTest, WithoutSettingsTheFirstLineOfDefaultLngChoosesTheLanguage) {
  struct Case {
    const char* myLine;
    uint32_t myLanguage;
  };
  // The prefix decides the base: 0x407 is 4 * 256 + 7 = 1031, and 01031 is octal, 512 + 3 * 8 + 1
  // = 537. Text after the number is ignored, a line without a number gives 0, and the line end may
  // be absent.
  const Case cases[] = {{"0x407\r\n", 1031}, {"01031\r\n", 537}, {"1031 German\r\n", 1031}, {"German\r\n", 0},
                        {"1036", 1036}};
  std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/Tarvo/ZEK CANopen/default.lng";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myLine);
    std::string line = c.myLine;
    WriteRaw(path, std::vector<uint8_t>(line.begin(), line.end()));
    // 1 is the result of none of the cases, so a language that was not set would be noticed.
    myApp.myTestSettings.myLanguageId = 1;
    myApp.LoadSettings();
    EXPECT_EQ(myApp.myTestSettings.myLanguageId, c.myLanguage);
  }
  std::filesystem::remove(path);
  // With neither file present the load reports false and the language keeps the value it had.
  myApp.myTestSettings.myLanguageId = 1;
  EXPECT_FALSE(myApp.LoadSettings());
  EXPECT_EQ(myApp.myTestSettings.myLanguageId, 1u);
}

}  // namespace
