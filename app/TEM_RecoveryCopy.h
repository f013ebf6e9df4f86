// TEM_RecoveryCopy: the unsaved work that an end by a termination signal keeps in the user's
// data folder, one folder per end, and the claim of the start that offers it:
//   <data>/Tarvo/ZEK CANopen/Recovery/<yyyymmdd-HHMMSS>-<pid>[-n]/project.kvt  the project file
//   <data>/Tarvo/ZEK CANopen/Recovery/<yyyymmdd-HHMMSS>-<pid>[-n]/origin       the project's own
//                                                   file, its path in UTF-8 (empty: untitled)
// A copy is written whole into a hidden folder of its writer (".writing-<pid>-<n>") and then
// renamed into place: a copy that can be seen is complete, and no two ends share a folder. The
// start that offers a copy holds a lock on its folder (flock) until it is answered, so that of
// the instances started together only one offers it.
#pragma once

#include <functional>
#include <string>

class TEM_RecoveryCopy {
 public:
  TEM_RecoveryCopy() = default;
  // Lets a claimed copy go, kept.
  ~TEM_RecoveryCopy() { Release(); }
  TEM_RecoveryCopy(const TEM_RecoveryCopy&) = delete;
  TEM_RecoveryCopy& operator=(const TEM_RecoveryCopy&) = delete;

  // The folder that holds the copies: "Tarvo/ZEK CANopen/Recovery" in the user's data folder.
  static std::u16string Folder();
  // Writes a new copy: writeProject writes the project file at the path it is given, origin
  // is the path of the project's own file. The Recovery folder is made private (0700) when
  // missing; a link or another user's folder in its place is refused. False with the last
  // error set (and the system's reason); nothing of the copy stays then.
  static bool Write(const char16_t* origin, const std::function<bool(const char16_t* path)>& writeProject);

  // Claims the oldest copy that no other start holds; false when there is none. On the way,
  // what a writer killed half-way left (its process gone) is removed.
  bool ClaimOldest();
  // The claimed copy's project file, the path of the project's own file (empty: untitled),
  // and when the program ended ("yyyy-mm-dd HH:MM:SS", from the folder's name).
  std::u16string ProjectPath() const;
  const std::u16string& Origin() const { return myOrigin; }
  std::u16string EndedAt() const;
  // Removes the claimed copy, its files and its folder, and lets it go.
  void Remove();
  // Lets the claimed copy go, kept for a later start.
  void Release();

 private:
  std::string myFolder;     // the claimed copy's folder (UTF-8 path), empty when none
  std::string myName;       // its name in the Recovery folder
  std::u16string myOrigin;
  int myLock = -1;          // the open folder that holds the lock
};
