// Application: the words of the online workers. A worker hands over what to say (WorkerWords)
// with the place it goes, the info log or the progress view; the GUI thread makes the words
// and delivers them in the order they were handed over, at once when it handed them over
// itself, else at its next tick.
#include "canopen/Application.h"

#include <new>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "canopen/ApplicationViews.h"

namespace {

// The words of a line or a progress text: at most 511 characters.
constexpr int32_t kWordsCapacity = 512;

}  // namespace

// ---- What a worker hands over ----

WorkerWords WorkerWords::Of(const char* key, std::initializer_list<std::u16string> args, Otherwise otherwise) {
  WorkerWords words;
  words.myKey = key;
  words.myArgs.assign(args.begin(), args.end());
  words.myOtherwise = otherwise;
  return words;
}

WorkerWords WorkerWords::WithLastError(const char* key, std::initializer_list<std::u16string> args,
                                       Otherwise otherwise) {
  WorkerWords words = Of(key, args, otherwise);
  words.myWithError = true;
  words.myError.Take();
  return words;
}

WorkerWords WorkerWords::LastError() { return WithLastError(nullptr, {}, Otherwise::Error); }

// ---- The queue ----

void Application::LogWords(WorkerWords words) { QueueWords(QueuedWords{std::move(words), false, 0, false}); }

void Application::ShowProgress(const WorkerWords& text, int32_t percent, bool done) {
  if (!done && myProgressSteps.Record(text, percent)) {
    DeliverWords();
    return;
  }
  QueuedWords queued{WorkerWords(), true, percent, done};
  try {
    queued.myWords = text;
  } catch (const std::bad_alloc&) {
    return;  // dropped like a text that cannot be queued
  }
  uint32_t serial = QueueWords(std::move(queued));
  if (serial != 0) myProgressSteps.Keep(text, serial, done);
}

uint32_t Application::QueueWords(QueuedWords queued) {
  uint32_t serial = 0;
  try {
    std::lock_guard<std::mutex> lock(myWordsLock);
    // After the steps recorded so far; the text's own steps come after its number is out.
    queued.myStepMark = myProgressSteps.Recorded();
    if (queued.myProgress) serial = queued.mySerial = myProgressSteps.Number();
    myQueuedWords.push_back(std::move(queued));
  } catch (const std::bad_alloc&) {
    // Dropped like a log line that cannot be stored; the worker's own error stays.
    return 0;
  }
  // On the GUI thread they are delivered at once, after those handed over before them.
  DeliverWords();
  return serial;
}

void Application::DeliverWords() {
  if (std::this_thread::get_id() != myGuiThread) return;
  // Every step recorded before this count names a text queued before it, so delivered now.
  uint64_t recorded = myProgressSteps.Recorded();
  std::vector<QueuedWords> queued;
  {
    std::lock_guard<std::mutex> lock(myWordsLock);
    queued.swap(myQueuedWords);
  }
  for (QueuedWords& item : queued) {
    DeliverProgressSteps(item.myStepMark);
    if (!item.myProgress) {
      std::u16string text = MakeWords(item.myWords);
      if (!text.empty()) LogLine(text.c_str());
      continue;
    }
    myShownProgress = std::move(item.myWords);
    myShownSerial = item.myDone ? 0 : item.mySerial;
    std::u16string text = MakeWords(myShownProgress);
    if (myViews) myViews->SetProgress(text.c_str(), item.myPercent, item.myDone);
  }
  DeliverProgressSteps(recorded);
}

void Application::DeliverProgressSteps(uint64_t upTo) {
  myProgressSteps.Take(upTo, [this](uint32_t serial, int32_t percent) {
    // A step of a text another one has followed meanwhile is out of date.
    if (serial != myShownSerial || !myViews) return;
    std::u16string text = MakeWords(myShownProgress);
    myViews->SetProgress(text.c_str(), percent, false);
  });
}

// ---- The words ----

std::u16string Application::MakeWords(const WorkerWords& words) {
  // A key the tables lack is no failure of the GUI thread's own.
  DYX_QuietScope quiet;
  std::u16string error;
  if (words.myWithError) error = GetErrorText(words.myError);
  if (!words.myKey) return error;
  std::vector<const char16_t*> args;
  args.reserve(words.myArgs.size() + 1);
  for (const std::u16string& arg : words.myArgs) args.push_back(arg.c_str());
  if (words.myWithError) args.push_back(error.c_str());
  char16_t text[kWordsCapacity];
  if (DYX_GlobalLocalization &&
      DYX_GlobalLocalization->FormatText(words.myKey, args.data(), int32_t(args.size()), text, kWordsCapacity))
    return text;
  switch (words.myOtherwise) {
    case WorkerWords::Otherwise::Key: return DYX_FromUtf8(words.myKey);
    case WorkerWords::Otherwise::Error: return error;
    case WorkerWords::Otherwise::Nothing: break;
  }
  return std::u16string();
}
