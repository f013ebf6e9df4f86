// The end of the day: the info log's splitter moved, then Exit; the question about the
// unsaved changes first cancelled (the program goes on) and then answered No; the settings
// written with the views' layouts; the summary folder gone; the program shut down cleanly.
#include "tests/working_day/WorkingDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "app/TEM_Application.h"
#include "app/TEM_ProjectSummary.h"
#include "gui/GOW_Splitter.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "views/ViewsApplication.h"

namespace fs = std::filesystem;

namespace {

// The members of one view's placement record in settings.dat, by name, with their bytes:
// the record is the view's type name (u16 length, bytes), a u32 chunk length and the chunk,
// an object stream of one class: u32 format 1, u16 member count, the names (u16 length,
// bytes), then per member a u32 length and the value.
using Members = std::map<std::string, std::vector<uint8_t>>;

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

bool PlacementOf(const std::vector<uint8_t>& file, const std::string& view, Members* members) {
  std::vector<uint8_t> key{uint8_t(view.size()), uint8_t(view.size() >> 8)};
  key.insert(key.end(), view.begin(), view.end());
  auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
  if (found == file.end()) return false;
  size_t at = size_t(found - file.begin()) + key.size();
  auto need = [&](size_t n) { return at + n <= file.size(); };
  if (!need(4 + 4 + 2)) return false;
  size_t end = at + 4 + Le(file, at, 4);
  at += 4;
  if (end > file.size() || Le(file, at, 4) != 1) return false;
  at += 4;
  uint32_t count = Le(file, at, 2);
  at += 2;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    if (!need(2)) return false;
    uint32_t length = Le(file, at, 2);
    at += 2;
    if (!need(length)) return false;
    names.emplace_back(file.begin() + long(at), file.begin() + long(at + length));
    at += length;
  }
  for (const std::string& name : names) {
    if (!need(4)) return false;
    uint32_t length = Le(file, at, 4);
    at += 4;
    if (at + length > end) return false;
    (*members)[name] = std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at + length));
    at += length;
  }
  return at == end;
}

int32_t IntOf(const Members& members, const std::string& name) {
  auto it = members.find(name);
  EXPECT_NE(it, members.end()) << "no member " << name;
  if (it == members.end() || it->second.size() != 4) return -1;
  return int32_t(Le(it->second, 0, 4));
}

std::string SummaryFolder(WorkingDay& day) { return DYX_ToUtf8(day.App().mySummaryFolder); }

}  // namespace

void StepExit(WorkingDay& day) {
  ASSERT_TRUE(day.Running());
  // The scan of the online step added node 5 and the export step wrote the summary.
  ASSERT_TRUE(day.App().HasUnsavedChanges());
  std::string summary = SummaryFolder(day);
  ASSERT_FALSE(summary.empty());
  ASSERT_TRUE(fs::exists(summary)) << "no summary folder before Exit";

  // The info log's splitter dragged 40 pixels up, as the user likes it.
  MainView& main = day.Main();
  ASSERT_NE(main.myInfoSplitter, nullptr);
  HWND bar = main.myInfoSplitter->myWindow;
  RECT barRect{};
  GetClientRect(bar, &barRect);
  POINT grip{barRect.right / 2, barRect.bottom / 2};
  int32_t before = main.myInfoSplitterPos;
  day.Drag(bar, grip, bar, POINT{grip.x, grip.y - 40});
  day.Pass(2);

  // Exit, the question cancelled: nothing ends.
  std::u16string question = DYX_GetText("RIV_LOC_CONFIG_NEEDS_SAVE");
  std::u16string caption = DYX_GetText("RIV_LOC_WARNING");
  std::string box = DYX_ToUtf8(question.c_str()) + "|" + DYX_ToUtf8(caption.c_str()) + "|" +
                    std::to_string(MB_YESNOCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  day.TakeMessageBoxes();
  day.AnswerMessageBox(IDCANCEL);
  day.Command(ShellCommandExit);
  day.Pass(3);
  EXPECT_EQ(day.TakeMessageBoxes(), std::vector<std::string>{box});
  ASSERT_TRUE(day.Running()) << "a cancelled question ended the program";
  EXPECT_TRUE(fs::exists(summary));
  day.Screenshot("10-before-exit");

  // Exit again, the changes dropped: the main loop ends with 0 and the program shuts down.
  std::string settings = day.ConfigFolder() + "/settings.dat";
  fs::remove(settings);
  day.AnswerMessageBox(IDNO);
  day.Command(ShellCommandExit);
  ASSERT_TRUE(day.PassUntil([&] { return day.Quit(); })) << "Exit did not end the main loop";
  EXPECT_EQ(day.TakeMessageBoxes(), std::vector<std::string>{box});
  EXPECT_EQ(day.QuitCode(), 0);
  int32_t after = main.myInfoSplitterPos;
  day.Finish();
  EXPECT_EQ(after, before + 40) << "the splitter's distance from the bottom";
  EXPECT_FALSE(fs::exists(summary)) << "the summary folder outlived the program";
  EXPECT_TRUE(day.TakeMessageBoxes().empty());
  EXPECT_EQ(PLT_LiveWindowCount(), 0) << "windows outlived the program";

  // settings.dat holds the layouts: the main view's splitter and the import view's place.
  ASSERT_TRUE(fs::exists(settings)) << "no settings written";
  std::vector<uint8_t> file = ReadFileBytes(settings);
  ASSERT_GT(file.size(), 12u);
  DYX_Scramble(file.data(), uint32_t(file.size()));
  ASSERT_EQ(std::memcmp(file.data(), "QS", 2), 0);
  Members mainView, importView;
  ASSERT_TRUE(PlacementOf(file, "MainView", &mainView)) << "no placement record of the main view";
  EXPECT_EQ(IntOf(mainView, "myInfoSplitterPos"), before + 40);
  ASSERT_TRUE(PlacementOf(file, "ImportEdsView", &importView)) << "no placement record of the import view";
  for (const char* member : {"myViewX", "myViewY", "myViewWidth", "myViewHeight"}) {
    SCOPED_TRACE(member);
    EXPECT_NE(IntOf(importView, member), 9999999) << "the import view's placement was not recorded";
  }
}
