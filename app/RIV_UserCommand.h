// RIV_UserCommand: one of the application's own entries of the Tools menu and the toolbar.
#pragma once

#include <cstdint>

#include "app/RIV_LocString.h"

class TEM_Application;

// The id the shell adds of its own; the dispatcher receives RIV_UserCommandBase + id. The
// application's own ids, from 1 up, are its own.
enum UserCommandType : int32_t {
  UserCommandProjectSummary = 28670,  // handled by the dispatcher itself (61472)
};
inline constexpr int32_t RIV_UserCommandBase = 32802;

// The work of a user command: a member of the application, reached through it.
using RIV_UserCommandCallback = bool (*)(TEM_Application* application);

struct RIV_UserCommand {
  RIV_UserCommand(const char* menuKey, const char* tooltipKey) : myMenuText(menuKey), myTooltipText(tooltipKey) {}

  RIV_LocString myMenuText;
  int32_t myId = 0;                               // the command id is RIV_UserCommandBase + myId
  RIV_LocString myTooltipText;
  int32_t myBitmap = -1;                          // -1: no toolbar button and no menu image
  int32_t myOrder = 0;                            // sorts and groups it among the views
  int32_t myStateMask = 0;                        // ViewFlagOnline / ViewFlagOffline bits
  RIV_UserCommandCallback myCallback = nullptr;   // null: the dispatcher passes it over
};
