// The instance guard's named locks: within one process and across processes, the first
// free name of eight is taken, a ninth instance finds none, and an instance that ends
// (however it ends) frees its name for the next one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PLT_Loop.h"
#include "platform/PLT_Mutex.h"

extern char** environ;

namespace {

// The guard as the program runs it: names "<base>_7" down to "<base>_0", the first that
// is new is kept; -1 when all exist.
int TakeFirstFreeName(const char* base, HANDLE* kept) {
  for (int n = 7; n >= 0; --n) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s_%d", base, n);
    HANDLE h = CreateMutex(nullptr, FALSE, name);
    if (!h) continue;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(h);
      continue;
    }
    *kept = h;
    return n;
  }
  return -1;
}

// A child instance: takes its name, says which, and holds it until its input closes.
TEST(InstanceGuardChild, HoldsTheFirstFreeNameUntilItsInputCloses) {
  if (!getenv("ZEK_GUARD_CHILD")) GTEST_SKIP() << "runs only as a child of InstanceGuard tests (ZEK_GUARD_CHILD)";
  HANDLE kept = nullptr;
  int slot = TakeFirstFreeName("ZEK guard", &kept);
  std::printf("SLOT %d\n", slot);
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
}

struct Child {
  pid_t pid = -1;
  int input = -1;  // closing it ends the child
  int slot = -2;
};

Child Spawn(const std::string& runtimeFolder) {
  Child child;
  int toChild[2];
  int fromChild[2];
  // Close-on-exec: a later child must not hold an earlier child's input open.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::vector<std::string> env = {"ZEK_GUARD_CHILD=1", "XDG_RUNTIME_DIR=" + runtimeFolder, "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=InstanceGuardChild.*";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  child.input = toChild[1];
  // Its word on the slot it took.
  FILE* out = fdopen(fromChild[0], "r");
  char line[256];
  while (out && std::fgets(line, sizeof(line), out)) {
    if (std::sscanf(line, "SLOT %d", &child.slot) == 1) break;
  }
  if (out) std::fclose(out);
  return child;
}

void End(Child& child) {
  if (child.input >= 0) close(child.input);
  child.input = -1;
  if (child.pid > 0) waitpid(child.pid, nullptr, 0);
  child.pid = -1;
}

class InstanceGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/plt-guard-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    myFolder = folder;
  }
  void TearDown() override {
    PLT_SetLockFolder(nullptr);
    std::string cmd = "rm -rf '" + myFolder + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string myFolder;
};

TEST_F(InstanceGuardTest, ANameHeldInThisProcessExistsUntilItsHandleCloses) {
  PLT_SetLockFolder(myFolder.c_str());
  HANDLE first = CreateMutex(nullptr, FALSE, "ZEK one");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE second = CreateMutex(nullptr, FALSE, "ZEK one");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  CloseHandle(first);
  HANDLE again = CreateMutex(nullptr, FALSE, "ZEK one");
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(again);
  // A name is one file in the folder, never a path out of it.
  HANDLE odd = CreateMutex(nullptr, FALSE, "../a/b");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(access((myFolder + "/.._a_b.lock").c_str(), F_OK), -1);
  EXPECT_EQ(access((myFolder + "/_._a_b.lock").c_str(), F_OK), 0);
  CloseHandle(odd);
}

TEST_F(InstanceGuardTest, EightInstancesRunTheNinthFindsNoNameAndAnEndedOneFreesItsName) {
  std::vector<Child> children;
  for (int i = 0; i < 9; ++i) children.push_back(Spawn(myFolder));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[size_t(i)].slot, 7 - i);
  }
  EXPECT_EQ(children[8].slot, -1);
  End(children[8]);
  // The instance on name 5 ends; the next start takes that name.
  End(children[2]);
  Child next = Spawn(myFolder);
  EXPECT_EQ(next.slot, 5);
  // An instance killed outright frees its name as well.
  kill(children[0].pid, SIGKILL);
  End(children[0]);
  Child after = Spawn(myFolder);
  EXPECT_EQ(after.slot, 7);
  End(next);
  End(after);
  for (Child& c : children) End(c);
}

}  // namespace
