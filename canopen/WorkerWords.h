// WorkerWords: what an online worker hands the GUI thread to say, as values: a text key with
// its arguments and, for a failure, the error whose text ends them. The worker looks nothing
// up in the language tables; the GUI thread makes the words (Application::MakeWords) when the
// line reaches the log or the text the progress view, in the language of that moment.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DYX_Error.h"

struct WorkerWords {
  // What stands when the key's text cannot be made (a table without it, an argument count
  // that differs): nothing, the key itself, or the error's text alone.
  enum class Otherwise : uint8_t { Nothing, Key, Error };

  // The key's text with args as %1, %2, ...
  static WorkerWords Of(const char* key, std::initializer_list<std::u16string> args = {},
                        Otherwise otherwise = Otherwise::Nothing);
  // The same with the calling thread's last error (code, detail and the system's reason):
  // its text is the last argument.
  static WorkerWords WithLastError(const char* key, std::initializer_list<std::u16string> args,
                                   Otherwise otherwise);
  // The calling thread's last error's text alone (none for code 0).
  static WorkerWords LastError();
  // The same two with an error kept as a value (a failed exchange's, ModuleResultTaken),
  // the calling thread's last error left alone.
  static WorkerWords WithError(const char* key, std::initializer_list<std::u16string> args,
                               const DYX_TakenError& error, Otherwise otherwise) {
    WorkerWords words = Of(key, args, otherwise);
    words.myWithError = true;
    words.myError = error;
    return words;
  }
  static WorkerWords Error(const DYX_TakenError& error) { return WithError(nullptr, {}, error, Otherwise::Error); }

  const char* myKey = nullptr;          // a literal of the program; null: the error's text alone
  std::vector<std::u16string> myArgs;   // the arguments before the error's text
  bool myWithError = false;
  DYX_TakenError myError;               // when myWithError
  Otherwise myOtherwise = Otherwise::Nothing;
};
