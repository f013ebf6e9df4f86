// long_texts_table: writes the test language whose every text is a third longer, made from
// the English table, for the smoke test and for looking at the views with it.
//
//   long_texts_table <English.loc> <output .loc>
#include <cstdio>

#include "tests/support/LongTexts.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: long_texts_table <English.loc> <output .loc>\n");
    return 2;
  }
  if (WriteLongTextTable(argv[1], argv[2])) return 0;
  std::fprintf(stderr, "long_texts_table: cannot make %s from %s\n", argv[2], argv[1]);
  return 1;
}
