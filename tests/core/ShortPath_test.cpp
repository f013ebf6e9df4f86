// Paths shortened in the middle for showing: the file name kept, the cut on folder bounds.
#include "core/DYX_ShortPath.h"

#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Text.h"

namespace {

TEST(DYX_ShortPath, AShortenedPathKeepsItsBeginningAndItsFileName) {
  struct Case {
    const char16_t* path;
    size_t maxChars;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"/home/ann/network.kvt", 40, u"/home/ann/network.kvt"},
      {u"/home/ann/network.kvt", 21, u"/home/ann/network.kvt"},
      {u"/home/ann/projects/plant/line/network.kvt", 30, u"/home/ann/\u2026/line/network.kvt"},
      {u"/home/ann/projects/plant/line/network.kvt", 36, u"/home/ann/\u2026/plant/line/network.kvt"},
      {u"/home/ann/projects/plant/line/network.kvt", 20, u"/home/\u2026/network.kvt"},
      // A head without a '/' in its room is cut where the room ends.
      {u"/averyveryverylongfolder/network.kvt", 24, u"/averyveryv\u2026/network.kvt"},
      // A file name that fills the room keeps its end, with the extension.
      {u"/tmp/a_file_name_that_is_long.eds", 12, u"\u2026is_long.eds"},
      {u"no_folder_but_a_long_name.kvt", 10, u"\u2026_name.kvt"},
      {u"/tmp/x.eds", 1, u"\u2026"},
      {u"/tmp/x.eds", 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DYX_ToUtf8(c.path) + " in " + std::to_string(c.maxChars));
    std::u16string shown = DYX_ShortenPathMiddle(c.path, c.maxChars);
    EXPECT_EQ(DYX_ToUtf8(shown.c_str()), DYX_ToUtf8(c.shown));
    EXPECT_LE(shown.size(), c.maxChars);
  }
}

TEST(DYX_ShortPath, TheLongestShorteningThatFitsIsTaken) {
  const std::u16string path = u"/home/ann/projects/plant/line/network.kvt";
  std::u16string shown = DYX_ShortenPathToFit(path, [](const std::u16string& text) { return text.size() <= 30; });
  EXPECT_EQ(DYX_ToUtf8(shown.c_str()), DYX_ToUtf8(u"/home/ann/\u2026/line/network.kvt"));
  EXPECT_EQ(DYX_ShortenPathToFit(path, [](const std::u16string&) { return true; }), path);
  EXPECT_EQ(DYX_ShortenPathToFit(path, [](const std::u16string&) { return false; }), u"\u2026");
}

}  // namespace
