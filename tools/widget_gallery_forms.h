// The gallery's second window: tree, splitter, tab control, form and edit fields.
#pragma once

#include "platform/PLT_Types.h"

class GOW_Dialog;

// Fills the frame with a dialog holding those pieces; null when it cannot be built.
GOW_Dialog* BuildFormsGallery(HWND frame);
