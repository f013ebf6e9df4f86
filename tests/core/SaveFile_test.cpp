// Saving files, as both writers do it (binary streams and text files): through symbolic
// links to the file they name, keeping the file's permission bits, and never replacing the
// file with a save that was given up half-way.
#include "core/DYX_SaveFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "core/DYX_TextFile.h"
#include "tests/core/NamedPipe.h"

namespace fs = std::filesystem;

// Every rename of this program passes here, to the system's own. While a test watches, it
// first notes whether the file being renamed is still locked by its writer.
namespace {
std::atomic<bool> theRenameWatched{false};
std::atomic<int> theRenamesLocked{0};
std::atomic<int> theRenamesUnlocked{0};
}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  using RenameFn = int (*)(const char*, const char*);
  static const RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  if (theRenameWatched.load()) {
    int fd = open(from, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // Another open file of the same process is refused a lock that the writer holds.
      bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      (locked ? theRenamesLocked : theRenamesUnlocked).fetch_add(1);
      close(fd);
    }
  }
  return real(from, to);
}

namespace {

// Saves "new" into the file at path; true when the save succeeded.
struct Writer {
  const char* what;
  std::function<bool(const std::string& path)> save;
};

// The writers of a file the program keeps for itself.
const Writer kOwnFileWriters[] = {
    {"binary stream of an own file",
     [](const std::string& path) {
       DYX_BinaryStream stream;
       return stream.Open(DYX_FromUtf8(path.c_str()).c_str(), DYX_STREAM_WRITE | DYX_STREAM_OWN_FILE) &&
              stream.Write(3, "new") && stream.Close();
     }},
    {"text file of an own file",
     [](const std::string& path) {
       DYX_TextFile file;
       return file.Open(DYX_FromUtf8(path.c_str()).c_str(), DYX_TEXT_8BIT,
                        DYX_TEXT_OPEN_WRITE | DYX_TEXT_OPEN_OWN_FILE) &&
              file.AppendLineA("new") && file.Close();
     }},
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

// A file the program keeps for itself is never written through a link planted at its
// name: the name gets the new regular file, and what the link named (a file, a folder,
// nothing, another link, a loop) stays exactly as it was.
TEST_F(SaveFileTest, AnOwnFileReplacesALinkAtItsNameAndLeavesWhatItNamed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> plant;  // the link at own.dat
  };
  const Case kCases[] = {
      {"link to another file", [](const std::string& f) { fs::create_symlink(f + "/victim.txt", f + "/own.dat"); }},
      {"link to a file not made yet", [](const std::string& f) { fs::create_symlink("missing.txt", f + "/own.dat"); }},
      {"link to a folder", [](const std::string& f) { fs::create_directory_symlink(f + "/store", f + "/own.dat"); }},
      {"chain of links",
       [](const std::string& f) {
         fs::create_symlink(f + "/victim.txt", f + "/middle");
         fs::create_symlink("middle", f + "/own.dat");
       }},
      {"loop of links",
       [](const std::string& f) {
         fs::create_symlink("own.dat", f + "/other");
         fs::create_symlink("other", f + "/own.dat");
       }},
  };
  for (const Writer& writer : kOwnFileWriters) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(writer.what) + ", " + c.what);
      fs::remove_all(myFolder);
      fs::create_directory(myFolder);
      fs::create_directory(At("store"));
      Put(At("victim.txt"), "victim");
      chmod(At("victim.txt").c_str(), 0604);
      c.plant(myFolder.string());
      ASSERT_TRUE(writer.save(At("own.dat"))) << std::hex << DYX_GetLastError();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(At("own.dat"))));
      EXPECT_EQ(Get(At("own.dat")).substr(0, 3), "new");
      EXPECT_EQ(Get(At("victim.txt")), "victim");
      struct stat st;
      ASSERT_EQ(stat(At("victim.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0604u);
      EXPECT_TRUE(fs::is_empty(At("store")));
      EXPECT_FALSE(fs::exists(At("missing.txt")));
      // A regular file of its own is replaced as before, keeping its rights.
      chmod(At("own.dat").c_str(), 0640);
      ASSERT_TRUE(writer.save(At("own.dat")));
      ASSERT_EQ(lstat(At("own.dat").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
}

// The writer's lock on its temporary file lasts until the rename has made it the file: a
// save of another process that cleans up meanwhile never takes it for a dead save's.
TEST_F(SaveFileTest, TheTemporaryFileIsLockedUntilItIsRenamed) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    theRenamesLocked = 0;
    theRenamesUnlocked = 0;
    theRenameWatched = true;
    bool saved = writer.save(At("x.kvt"));
    theRenameWatched = false;
    ASSERT_TRUE(saved);
    EXPECT_EQ(theRenamesLocked.load(), 1);
    EXPECT_EQ(theRenamesUnlocked.load(), 0);
    EXPECT_EQ(Get(At("x.kvt")).substr(0, 3), "new");
    EXPECT_EQ(Entries(), 1u);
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

// The save a process had begun when it was killed leaves its hidden temporary file beside
// the target. The next save of that file removes it, and only what is surely dead: a file of
// the target's own pattern whose process is gone and whose lock nobody holds. A live
// process's file, one that another pid namespace's writer still locks, this process's own,
// another target's and a name of another form stay.
TEST_F(SaveFileTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
  // A save killed half-way, as kill -9 leaves it.
  auto killedSave = [this] {
    pid_t child = fork();
    if (child == 0) {
      DYX_SaveFile save;
      if (save.Begin(At("x.kvt")) && write(save.Descriptor(), "half", 4) == 4) raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return child;
  };
  pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(live, 0);
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    fs::remove_all(myFolder);
    fs::create_directory(myFolder);
    Put(At("x.kvt"), "old");
    pid_t dead = killedSave();
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(myFolder)) left.insert(entry.path().filename().string());
    ASSERT_EQ(left.size(), 2u) << "the killed save left no temporary file";
    std::string killed = *std::next(left.begin(), left.begin()->ends_with("x.kvt") ? 1 : 0);
    std::string deadPid = std::to_string(dead);
    const std::set<std::string> kept = {
        ".x.kvt.~" + std::to_string(live) + "-1",         // a live process's
        ".x.kvt.~" + deadPid + "-77",                       // locked: a writer that another pid namespace hides
        ".x.kvt.~" + std::to_string(getpid()) + "-9999",  // this process's own
        ".y.kvt.~" + deadPid + "-1",                        // another target's
        ".x.kvt.~" + deadPid + "-1x",                       // not of the pattern
        "x.kvt.~" + deadPid + "-1",                         // not hidden
    };
    for (const std::string& name : kept) Put(At(name), "temp");
    Put(At(".x.kvt.~" + deadPid + "-2"), "temp");  // dead as well
    int locked = open(At(".x.kvt.~" + deadPid + "-77").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(writer.save(At("x.kvt"))) << std::hex << DYX_GetLastError();
    close(locked);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(myFolder)) names.insert(entry.path().filename().string());
    std::set<std::string> expected = kept;
    expected.insert("x.kvt");
    EXPECT_EQ(names, expected) << killed;
    EXPECT_EQ(Get(At("x.kvt")).substr(0, 3), "new");
  }
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
}

// Outcome of a save on a read-only file system, run in a child process with a mount
// namespace of its own: the system's reason, or kNoNamespace when none could be made.
constexpr int kNoNamespace = 200;
int SaveOnReadOnlyFileSystem(const Writer& writer, const std::string& folder) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Without the right to mount: as the root of a user namespace of its own.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoNamespace;
    auto put = [](const char* file, const std::string& text) {
      int fd = open(file, O_WRONLY | O_CLOEXEC);
      bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return kNoNamespace;
  }
  // Nothing mounted here reaches the rest of the system.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("none", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    return kNoNamespace;
  Put(folder + "/project.kvt", "old");
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kNoNamespace;
  if (writer.save(folder + "/project.kvt")) return 0;
  if (DYX_GetLastError() != RIV_LOC_ERR_FAILED_TO_OPEN_FILE || Get(folder + "/project.kvt") != "old") return 201;
  return DYX_GetLastSystemError();
}

// A read-only file system is reported as such, not as a file without write permission.
TEST_F(SaveFileTest, AReadOnlyFileSystemIsReportedAsSuch) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    pid_t child = fork();
    if (child == 0) _exit(SaveOnReadOnlyFileSystem(writer, myFolder.string()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace can be made here";
    char text[128];
    EXPECT_EQ(WEXITSTATUS(status), EROFS) << DYX_SystemErrorText(WEXITSTATUS(status), text, sizeof text);
  }
}

}  // namespace
