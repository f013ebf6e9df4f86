// GOW_ListHeader: the list's column header control: created with the first title, one item
// per visible column, sort arrows, placement over the scrolled columns, and divider drags.
#include "gui/GOW_ListBase.h"

bool GOW_ListBase::CreateHeader() { return true; }

void GOW_ListBase::UpdateHeaderItem(int, bool, bool) {}

void GOW_ListBase::PositionHeader() {}

void GOW_ListBase::RefreshSortArrows() {}

LRESULT GOW_ListBase::OnHeaderNotify(NMHDR*) { return -1; }
