// PLT_Resources: the program's resources (bitmaps, icons, raw data) by id, and icons.
//
// Resources are the image files of the Resources folder beside the program (the build
// copies the repository's resources/ there): each id of the table below names one file,
// drawn as SVG and rendered at the size asked for (and at the screen's pixel density for
// icons). Where the desktop's icon theme has a standard icon for a resource (open, save,
// undo, help, the message icons...), the theme's icon is used and ours is the fallback.
//
// Usage:
//   HBITMAP b = PLT_AsBitmap(LoadImage(instance, MAKEINTRESOURCE(905), IMAGE_BITMAP, 0, 0,
//                                      LR_CREATEDIBSECTION));   // a 32-bit DIB section
//   HICON i = LoadIcon(nullptr, IDI_WARNING);                  // shared, never destroyed
//   DrawIconEx(dc, x, y, i, 16, 16, 0, nullptr, DI_NORMAL);
//   HRSRC r = FindResource(instance, MAKEINTRESOURCE(103), u"DATA");  // the logo GIF
//
// Bitmap resources are 32-bit DIB sections (bottom-up rows, blue, green, red, alpha, alpha
// not premultiplied) of their natural size unless cx and cy ask for another; the alpha
// bitmap preparation of the toolkit works on them as on BMP files.
//
// The resource table (id: what, natural size in pixels, theme icon if any):
//   101 icon: the program (application and window icon), 16 to 256
//   102 bitmap: the product logo of the About view, 360 x 72
//   103 DATA: the product logo as a GIF image (the project summary page's logo.gif)
//   110 import descriptions, 111 remove description (edit-delete), 112 export
//       description, 113 open the export folder (folder-open): 16 x 16 each
//   130 Line Listener view; 131 record, 132 record cyclically, 133 stop (media-playback-
//       stop), 134 save the log (document-save): 16 x 16
//   140 the link arrow of the connection list, 8 x 8
//   170 object access view, 180 description import view: 16 x 16
//   200 to 209 device pictures of the network window, 48 x 48 (200 the default)
//   901 undo (edit-undo), 902 redo (edit-redo), 903 new (document-new), 904 open
//       (document-open), 905 save (document-save), 906 save as (document-save-as),
//       908 exit (application-exit), 909 select connection, 910 connect, 911 disconnect,
//       912 download, 913 upload, 916 about (help-about), 917 help (help-contents),
//       918 project summary: 16 x 16
//   IDI_APPLICATION (the program), IDI_ERROR (dialog-error), IDI_WARNING (dialog-warning),
//   IDI_INFORMATION (dialog-information), IDI_QUESTION (dialog-question): system icons.
#pragma once

#include <cstdint>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Types.h"

// A resource id passed where a name is expected; names at or below 0xFFFF are ids.
inline const char16_t* MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<const char16_t*>(id); }
inline bool IS_INTRESOURCE(const char16_t* name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }
inline uintptr_t PLT_ResourceId(const char16_t* name) { return reinterpret_cast<uintptr_t>(name); }

constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- Icons ------------------------------------------------------------------------------------
constexpr uintptr_t IDI_APPLICATION = 32512;
constexpr uintptr_t IDI_ERROR = 32513;
constexpr uintptr_t IDI_HAND = IDI_ERROR;
constexpr uintptr_t IDI_QUESTION = 32514;
constexpr uintptr_t IDI_WARNING = 32515;
constexpr uintptr_t IDI_EXCLAMATION = IDI_WARNING;
constexpr uintptr_t IDI_INFORMATION = 32516;
constexpr uintptr_t IDI_ASTERISK = IDI_INFORMATION;

// An icon: with a null instance one of the IDI_ system icons, else an icon resource, at
// the system's icon size. Shared: the same handle every time, never destroyed.
HICON LoadIcon(HINSTANCE instance, const char16_t* name);
inline HICON LoadIcon(HINSTANCE instance, uintptr_t id) { return LoadIcon(instance, MAKEINTRESOURCE(id)); }
// Destroys an icon made by LoadImage(IMAGE_ICON) without LR_SHARED; shared ones stay.
BOOL DestroyIcon(HICON icon);

constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;
// Draws the icon at (x, y) in cx x cy pixels (0: its own size), sharp at any scaling.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- Raw data resources -----------------------------------------------------------------------
using HRSRC = struct PLT_ResourceTag*;
using HGLOBAL = struct PLT_GlobalTag*;
inline const char16_t* const RT_RCDATA = MAKEINTRESOURCE(10);

// A resource of the type (u"DATA", RT_RCDATA); null with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_RESOURCE_TYPE_NOT_FOUND. Its bytes stay loaded for the life of the program.
HRSRC FindResource(HINSTANCE instance, const char16_t* name, const char16_t* type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

// ---- Test hooks --------------------------------------------------------------------------------
// The folder the resource files are read from (null: Resources beside the program).
void PLT_SetResourceFolder(const char16_t* folder);
// Whether the desktop's icon theme is asked first (on by default); tests that compare
// pixels switch it off so that only the program's own images are drawn.
void PLT_SetIconThemeUse(bool use);
