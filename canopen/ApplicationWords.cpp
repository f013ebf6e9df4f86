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

void Application::ShowProgress(WorkerWords text, int32_t percent, bool done) {
  QueueWords(QueuedWords{std::move(text), true, percent, done});
}

void Application::QueueWords(QueuedWords queued) {
  try {
    std::lock_guard<std::mutex> lock(myWordsLock);
    myQueuedWords.push_back(std::move(queued));
  } catch (const std::bad_alloc&) {
    // Dropped like a log line that cannot be stored; the worker's own error stays.
    return;
  }
  // On the GUI thread they are delivered at once, after those handed over before them.
  DeliverWords();
}

void Application::DeliverWords() {
  if (std::this_thread::get_id() != myGuiThread) return;
  std::vector<QueuedWords> queued;
  {
    std::lock_guard<std::mutex> lock(myWordsLock);
    queued.swap(myQueuedWords);
  }
  for (const QueuedWords& item : queued) {
    std::u16string text = MakeWords(item.myWords);
    if (item.myProgress) {
      if (myViews) myViews->SetProgress(text.c_str(), item.myPercent, item.myDone);
    } else if (!text.empty()) {
      LogLine(text.c_str());
    }
  }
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
