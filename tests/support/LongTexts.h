// LongTexts: a test language whose every text is a third longer than the English one, made
// from the English table, for checking that the views stay readable when a translation is
// longer (as German texts are). Not a language of the program: it lives with the tests.
// Every run of letters grows by repeating its own letters, in proportion to its length, so
// that placeholders (%1), escapes (\n) and punctuation stay as they are; what are patterns
// rather than words stays too: file name patterns in parentheses ("(*.kvt)"), the patterns
// and the separators of a list of file types ("Projects (*.kvt)|*.kvt|"), texts with zeros,
// the words that build a name around a placeholder (the exported files' "%1/%2.dcf.bin"),
// and the help file's name.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The language id and name of the long table.
inline constexpr uint32_t kLongTextsLcid = 4105;
inline constexpr const char* kLongTextsName = "English, a third longer (test)";

// Whether the word (the run of characters between blanks) around text[at] holds a
// placeholder: the program fills it in to build a name, a file's ("%1/%2.dcf.bin", "%1.eds")
// or an object's, whose letters are no words of the language.
inline bool InWordWithPlaceholder(const std::string& text, size_t at) {
  size_t start = text.rfind(' ', at);
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = text.find(' ', at);
  if (end == std::string::npos) end = text.size();
  for (size_t i = start; i + 1 < end; ++i)
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') return true;
  return false;
}

// The words of the text made a third longer (counting an escape as one character). Words
// that hold a placeholder stay as they are.
inline std::string LongerWords(const std::string& text) {
  struct Run {
    size_t start, length;
  };
  std::vector<Run> runs;
  size_t visible = 0, letters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    ++visible;
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;  // an escape is one character and never a letter
      continue;
    }
    if ((unsigned char)text[i] >= 0x80) continue;  // one byte of a wider character: kept
    if (!std::isalpha((unsigned char)text[i])) continue;
    if (InWordWithPlaceholder(text, i)) continue;
    size_t start = i;
    while (i + 1 < text.size() && std::isalpha((unsigned char)text[i + 1])) ++i;
    runs.push_back({start, i + 1 - start});
    letters += i + 1 - start;
    visible += i - start;
  }
  if (!letters) return text;
  const size_t extra = (visible + 2) / 3;
  std::string out;
  size_t done = 0, given = 0, seen = 0;
  for (const Run& run : runs) {
    out.append(text, done, run.start + run.length - done);
    seen += run.length;
    // What this run adds: its share of the extra characters, rounded over the runs so far.
    size_t add = (extra * seen + letters / 2) / letters - given;
    for (size_t k = 0; k < add; ++k) out.push_back(text[run.start + k % run.length]);
    given += add;
    done = run.start + run.length;
  }
  out.append(text, done, std::string::npos);
  return out;
}

// The text made a third longer, but for the file name patterns in parentheses: a longer
// pattern finds other files.
inline std::string LongerDescription(const std::string& text) {
  std::string out;
  size_t done = 0, from = 0;
  for (size_t open; (open = text.find('(', from)) != std::string::npos;) {
    size_t close = text.find(')', open);
    if (close == std::string::npos) break;
    from = close + 1;
    if (text.find('*', open) > close) continue;  // words in parentheses grow as any
    out += LongerWords(text.substr(done, open - done));
    out.append(text, open, close + 1 - open);
    done = close + 1;
  }
  return out + LongerWords(text.substr(done));
}

// The text made a third longer. A list of file types (description and patterns by turns, each
// ended by '|') keeps its patterns and separators whole: only the descriptions grow.
inline std::string LongerText(const std::string& text) {
  if (text.find("\\0") != std::string::npos) return text;
  if (text.find('|') == std::string::npos) return LongerDescription(text);
  std::string out;
  bool description = true;
  for (size_t start = 0;; description = !description) {
    size_t bar = text.find('|', start);
    std::string field = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    out += description ? LongerDescription(field) : field;
    if (bar == std::string::npos) break;
    out += '|';
    start = bar + 1;
  }
  return out;
}

// The long table made from the English table's lines.
inline std::string LongTextTable(const std::string& english) {
  std::istringstream in(english);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (line.rfind("//", 0) == 0 || tab == std::string::npos) {
      out << line << '\n';
      continue;
    }
    std::string key = line.substr(0, tab);
    std::string text = line.substr(tab + 1);
    if (key == "LANGUAGE_NAME") text = kLongTextsName;
    else if (key == "LCID") text = std::to_string(kLongTextsLcid);
    else if (key != "HELPFILE") text = LongerText(text);
    out << key << '\t' << text << '\n';
  }
  return out.str();
}

// Writes the long table made from the English table at englishPath; false when either file
// cannot be read or written.
inline bool WriteLongTextTable(const std::string& englishPath, const std::string& outPath) {
  std::ifstream in(englishPath, std::ios::binary);
  if (!in) return false;
  std::stringstream english;
  english << in.rdbuf();
  std::ofstream out(outPath, std::ios::binary);
  out << LongTextTable(english.str());
  return bool(out.flush());
}
