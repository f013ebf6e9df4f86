// DYX_ShortPath: shortening a path in the middle.
#include "core/DYX_ShortPath.h"

namespace {

// The start of the path's last component with its '/' (0 without one).
size_t LastComponentStart(std::u16string_view path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? 0 : slash;
}

}  // namespace

std::u16string DYX_ShortenPathMiddle(std::u16string_view path, size_t maxChars) {
  if (path.size() <= maxChars) return std::u16string(path);
  if (maxChars == 0) return std::u16string();
  // Pass 1: the file name; one that leaves no room for a head keeps its end.
  size_t tailStart = LastComponentStart(path);
  if (path.size() - tailStart + 1 >= maxChars) {
    std::u16string end(1, DYX_Ellipsis);
    return end.append(path.substr(path.size() - (maxChars - 1)));
  }
  // Pass 2: the folders just above the name, whole, in up to half of the room left.
  const size_t room = maxChars - 1 - (path.size() - tailStart);
  size_t taken = 0;
  while (tailStart > 0) {
    size_t slash = path.rfind(u'/', tailStart - 1);
    if (slash == std::u16string_view::npos || slash == 0) break;
    if (taken + (tailStart - slash) > room / 2) break;
    taken += tailStart - slash;
    tailStart = slash;
  }
  // Pass 3: the head takes what is left, cut after a '/' when it holds one past its start.
  size_t headLength = maxChars - 1 - (path.size() - tailStart);
  size_t slash = path.substr(0, headLength).rfind(u'/');
  if (slash != std::u16string_view::npos && slash > 0) headLength = slash + 1;
  std::u16string shown(path.substr(0, headLength));
  shown.push_back(DYX_Ellipsis);
  return shown.append(path.substr(tailStart));
}

std::u16string DYX_ShortenPathToFit(std::u16string_view path, const std::function<bool(const std::u16string&)>& fits) {
  std::u16string shown(path);
  for (size_t chars = path.size(); chars > 1; --chars) {
    shown = DYX_ShortenPathMiddle(path, chars);
    if (fits(shown)) return shown;
  }
  return DYX_ShortenPathMiddle(path, 1);
}
