// DYX_ShortPath: a long path shortened in the middle for showing where it does not fit (a
// menu entry, a list or tree item): its beginning and its end stay, the file name whole when
// it can, with an ellipsis between. The whole path belongs in the item's tooltip.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The ellipsis that stands for what was left out.
inline constexpr char16_t DYX_Ellipsis = u'\u2026';

// The path in at most maxChars characters: whole when it fits; otherwise "head…tail", where
// the tail is the file name with up to half of the room for the folders just above it, and
// the head takes the rest, both cut at a '/' where they can:
// "/home/ann/projects/plant/line/network.kvt" in 30 gives "/home/ann/…/line/network.kvt".
// A file name that leaves no room keeps its end: "…name.kvt".
std::u16string DYX_ShortenPathMiddle(std::u16string_view path, size_t maxChars);

// The longest shortening (as above) that fits() accepts, down to the ellipsis alone.
std::u16string DYX_ShortenPathToFit(std::u16string_view path, const std::function<bool(const std::u16string&)>& fits);
