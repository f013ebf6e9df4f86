// SimErrors: the error texts, one static table.
#include "SimErrors.h"

namespace {

// Looks up the fixed UTF-16 text of a simulator error code by scanning one constant table from the
// front. The texts are string literals, so the pointer handed out stays valid without a copy and
// the caller must not free it.
struct ErrorText {
  uint32_t code;
  const char16_t* text;
};

constexpr ErrorText kErrorTexts[] = {
    {kSimErrNotInitialised, u"The simulator has not been initialised."},
    {kSimErrTimeout, u"The simulated manager module did not answer in time."},
    {kSimErrFailedSend, u"The request could not be sent to the simulated manager module."},
    {kSimErrFailedReceive, u"No reply is expected from the simulated manager module."},
    {kSimErrNotConnected, u"The simulated manager module is not connected."},
    {kSimErrSettings, u"The simulator's settings are not valid."},
    {kSimErrNetworkFile, u"The simulated network's file or one of its EDS files cannot be read."},
    {kSimErrNetworkInvalid, u"The simulated network's file or one of its EDS files is not valid."},
    {kSimErrAlreadyOpen, u"The simulated manager module is connected already."},
    {kSimErrNoPage, u"The simulator's settings page cannot be shown."},
    {kSimErrReplyTooLong, u"The reply of the simulated manager module does not fit the buffer."},
    {kSimErrLogNotRegular, u"The simulator keeps no communication log: its file is not a regular file."},
    {kSimErrLogNotOpened, u"The simulator keeps no communication log: its file cannot be opened."},
};

}  // namespace

const char16_t* SimErrorText(uint32_t code) {
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return e.text;
  // A code without a row ends here, and so does kSimOk: 0 has no text. A code added to the enum
  // needs a row above too, or its caller gets null.
  return nullptr;
}
