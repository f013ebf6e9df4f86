// Saving files, as both writers do it (binary streams and text files): through symbolic
// links to the file they name, keeping the file's permission bits, and never replacing the
// file with a save that was given up half-way.
#include "core/DYX_SaveFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "tests/core/NamedPipe.h"

namespace fs = std::filesystem;

namespace {

// Saves "new" into the file at path; true when the save succeeded.
struct Writer {
  const char* what;
  std::function<bool(const std::string& path)> save;
};

const Writer kWriters[] = {
    {"binary stream",
     [](const std::string& path) {
       DYX_BinaryStream stream;
       return stream.Open(DYX_FromUtf8(path.c_str()).c_str(), DYX_STREAM_WRITE) && stream.Write(3, "new") &&
              stream.Close();
     }},
    {"text file",
     [](const std::string& path) {
       DYX_TextFile file;
       return file.Open(DYX_FromUtf8(path.c_str()).c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE) &&
              file.AppendLineA("new") && file.Close();
     }},
};

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    char pattern[] = "/tmp/zek_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
  }
  void TearDown() override {
    DYX_TestFailAllocationsAfter(-1);
    fs::remove_all(myFolder);
  }
  std::string At(const std::string& name) const { return (myFolder / name).string(); }
  // The names in the folder and its sub-folders: no temporary file may be left behind.
  size_t Entries() const {
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(myFolder); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
  }

  fs::path myFolder;
};

// The link stays a link and the file it names gets the new content with its own rights, for
// a link in the same folder, a relative link into another folder, a chain of links and a
// link whose file does not exist yet.
TEST_F(SaveFileTest, SavingThroughASymbolicLinkWritesTheFileItNames) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& folder)> arrange;  // makes the link; the file it leads to
  };
  const Case kCases[] = {
      {"link beside the file",
       [](const std::string& f) {
         Put(f + "/real.kvt", "old");
         fs::create_symlink("real.kvt", f + "/link.kvt");
         return f + "/real.kvt";
       }},
      {"relative link into another folder",
       [](const std::string& f) {
         fs::create_directory(f + "/store");
         Put(f + "/store/real.kvt", "old");
         fs::create_symlink("store/real.kvt", f + "/link.kvt");
         return f + "/store/real.kvt";
       }},
      {"chain of links",
       [](const std::string& f) {
         Put(f + "/real.kvt", "old");
         fs::create_symlink(f + "/real.kvt", f + "/middle.kvt");
         fs::create_symlink("middle.kvt", f + "/link.kvt");
         return f + "/real.kvt";
       }},
      {"link to a file not made yet",
       [](const std::string& f) {
         fs::create_symlink("later.kvt", f + "/link.kvt");
         return f + "/later.kvt";
       }},
  };
  for (const Writer& writer : kWriters) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(writer.what) + ", " + c.what);
      fs::remove_all(myFolder);
      fs::create_directory(myFolder);
      std::string real = c.arrange(myFolder.string());
      if (fs::exists(real)) chmod(real.c_str(), 0640);
      ASSERT_TRUE(writer.save(At("link.kvt"))) << std::hex << DYX_GetLastError();
      EXPECT_TRUE(fs::is_symlink(At("link.kvt")));
      EXPECT_EQ(Get(real).substr(0, 3), "new");
      struct stat st;
      ASSERT_EQ(stat(real.c_str(), &st), 0);
      if (std::string(c.what) != "link to a file not made yet") {
        EXPECT_EQ(st.st_mode & 07777, 0640u);
      }
    }
  }
}

TEST_F(SaveFileTest, ALoopOfLinksIsRefusedAndLeftAlone) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    fs::remove_all(myFolder);
    fs::create_directory(myFolder);
    fs::create_symlink("b.kvt", At("a.kvt"));
    fs::create_symlink("a.kvt", At("b.kvt"));
    EXPECT_FALSE(writer.save(At("a.kvt")));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
    EXPECT_TRUE(fs::is_symlink(At("a.kvt")));
    EXPECT_EQ(Entries(), 2u);
  }
}

// A file that is not regular is never replaced, nor waited on: the write is refused with the
// file's name and the reason, and the pipe or folder stays as it was, also behind a link.
TEST_F(SaveFileTest, AFileThatIsNotRegularIsRefusedAndLeftAlone) {
  for (const Writer& writer : kWriters) {
    for (const namedpipe::SpecialFile& special : namedpipe::kSpecialFiles) {
      for (bool linked : {false, true}) {
        SCOPED_TRACE(std::string(writer.what) + ", " + special.what + (linked ? " behind a link" : ""));
        fs::remove_all(myFolder);
        fs::create_directory(myFolder);
        ASSERT_TRUE(special.make(At("special.kvt")));
        if (linked) fs::create_symlink("special.kvt", At("link.kvt"));
        std::string path = At(linked ? "link.kvt" : "special.kvt");
        bool saved = true;
        uint32_t code = 0;
        std::string name;
        int reason = 0;
        EXPECT_FALSE(namedpipe::WaitedOnPipe(At("special.kvt"), [&] {
          saved = writer.save(path);  // the last error is the writing thread's own
          code = DYX_GetLastError();
          name = DYX_ToUtf8(DYX_GetLastErrorText().Text());
          reason = DYX_GetLastSystemError();
        })) << "waited for a reader";
        EXPECT_FALSE(saved);
        EXPECT_EQ(code, RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
        EXPECT_EQ(name, path);
        char text[128];
        EXPECT_STREQ(DYX_SystemErrorText(reason, text, sizeof text), special.reason);
        EXPECT_TRUE(special.is(At("special.kvt")));
        EXPECT_EQ(Entries(), linked ? 2u : 1u);
      }
    }
  }
}

// A text writer given up half-way (an append that failed, or no Close at all) never
// replaces the file, and leaves no temporary file.
TEST_F(SaveFileTest, ATextWriterGivenUpHalfWayKeepsTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(DYX_TextFile&)> write;  // the file is open for writing
  };
  const Case kCases[] = {
      {"append fails, then the writer goes out of scope",
       [](DYX_TextFile& file) {
         EXPECT_TRUE(file.AppendLineA("first"));
         DYX_TestFailAllocationsAfter(0);
         EXPECT_FALSE(file.AppendLineA("second"));
         DYX_TestFailAllocationsAfter(-1);
       }},
      {"append fails, then Close",
       [](DYX_TextFile& file) {
         EXPECT_TRUE(file.AppendLineA("first"));
         DYX_TestFailAllocationsAfter(0);
         EXPECT_FALSE(file.AppendLineA("second"));
         DYX_TestFailAllocationsAfter(-1);
         EXPECT_FALSE(file.Close());
         EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
       }},
      {"the caller gives up before Close", [](DYX_TextFile& file) { EXPECT_TRUE(file.AppendLineA("partial")); }},
      {"the caller discards", [](DYX_TextFile& file) {
         EXPECT_TRUE(file.AppendLineA("partial"));
         file.Discard();
         EXPECT_TRUE(file.Close());  // nothing left to write
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Put(At("export.dcf"), "good copy\r\n");
    {
      DYX_TextFile file;
      ASSERT_TRUE(file.Open(DYX_FromUtf8(At("export.dcf").c_str()).c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE));
      c.write(file);
    }
    EXPECT_EQ(Get(At("export.dcf")), "good copy\r\n");
    EXPECT_EQ(Entries(), 1u);
  }
}

}  // namespace
