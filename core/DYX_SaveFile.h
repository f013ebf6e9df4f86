// DYX_SaveFile: how every file is saved. The data goes into a temporary file beside the file
// it replaces, and a rename puts it in place only once it is complete and on disk, so a
// failed save leaves the last good copy. A user's file reached through a symbolic link is
// saved where the link leads: the file it names is replaced and the link stays a link. A
// file the program keeps for itself is never written through a link: a link at its name is
// replaced by the new regular file, and what it named stays as it was. The new file keeps
// the old one's permission bits.
#pragma once

#include <string>

// What a save does with a symbolic link at the name it saves.
enum class DYX_SaveLinks {
  Follow,   // a user's file (a project, an export): the file the link names is replaced
  Replace,  // a file the program keeps for itself: the link itself gives way to the file
};

class DYX_SaveFile {
 public:
  DYX_SaveFile() = default;
  // Abandons a save that was not committed.
  ~DYX_SaveFile();
  DYX_SaveFile(const DYX_SaveFile&) = delete;
  DYX_SaveFile& operator=(const DYX_SaveFile&) = delete;

  // Abandons any save in progress, then starts one of the file at path (UTF-8, absolute):
  // resolves symbolic links (with DYX_SaveLinks::Follow), removes the temporary files that saves of it killed half-way
  // left (only those of processes that are gone) and creates its own. A file that cannot
  // be written is refused (errno EACCES when it is write-protected, EROFS on a read-only
  // file system), a folder (EISDIR) and any other file that is not regular
  // (DYX_NotRegularFileError: a named pipe, a device), a loop of links too (ELOOP); on
  // failure errno tells why.
  bool Begin(const std::string& path, DYX_SaveLinks links = DYX_SaveLinks::Follow);
  // The temporary file to write, or -1.
  int Descriptor() const { return myFile; }
  // Flushes the temporary file to disk, renames it over the file and closes it: the
  // writer's lock on it lasts until it is the file, so no cleaner ever takes it for a dead
  // save's. False leaves the file as it was; the temporary file stays open for another try
  // when the flush failed, and is removed with Abandon or the destructor.
  bool Commit();
  // Closes and removes the temporary file; the file is untouched.
  void Abandon();
  bool IsOpen() const { return !myTempPath.empty(); }
  // The file that Commit replaces: the path given, or what its links lead to (Follow).
  const std::string& Target() const { return myTargetPath; }

 private:
  int myFile = -1;
  std::string myTargetPath;
  std::string myTempPath;
};

// The path that a symbolic link at path leads to, following chains of links (a relative
// link counts from its own folder); the path itself when it is no link or does not exist.
// An empty text, with errno ELOOP, for a chain of more than 40 links.
std::string DYX_ResolveLinks(const std::string& path);

// A process that writes past its file-size limit (ulimit -f) gets SIGXFSZ, which ends it
// at once: the unsaved work is lost and the temporary file stays. Called once at start-up,
// this ignores the signal, so the write fails with EFBIG instead, the save reports it and
// the last good copy stays.
void DYX_IgnoreFileSizeSignal();
