// PLT_Resources: the resource table, the rendering of its images into DIB sections and
// icons, the desktop theme's standard icons, and raw data resources.
#include "platform/PLT_Resources.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "core/DYX_Path.h"
#include "platform/PLT_Internal.h"

struct PLT_IconTag {
  QIcon icon;
  int width = 32;
  int height = 32;
  bool shared = false;
};

namespace {

enum class Kind { kBitmap, kIcon, kData };

struct ResourceEntry {
  uintptr_t id;
  Kind kind;
  const char* file;   // in the resource folder
  const char* theme;  // the desktop theme's standard icon, or null
};

// The program's resources. Standard actions take the desktop theme's icon when it has one.
constexpr ResourceEntry kResources[] = {
    {101, Kind::kIcon, "program.svg", nullptr},
    {102, Kind::kBitmap, "logo.svg", nullptr},
    {103, Kind::kData, "logo.gif", nullptr},
    {110, Kind::kBitmap, "import-description.svg", nullptr},
    {111, Kind::kBitmap, "remove-description.svg", "edit-delete"},
    {112, Kind::kBitmap, "export-description.svg", nullptr},
    {113, Kind::kBitmap, "open-folder.svg", "folder-open"},
    {130, Kind::kBitmap, "line-listener.svg", nullptr},
    {131, Kind::kBitmap, "record.svg", nullptr},
    {132, Kind::kBitmap, "record-cyclic.svg", nullptr},
    {133, Kind::kBitmap, "stop.svg", "media-playback-stop"},
    {134, Kind::kBitmap, "save.svg", "document-save"},
    {140, Kind::kBitmap, "link-arrow.svg", nullptr},
    {150, Kind::kBitmap, "nmt-operational.svg", nullptr},
    {151, Kind::kBitmap, "nmt-pre-operational.svg", nullptr},
    {152, Kind::kBitmap, "nmt-reset.svg", nullptr},
    {153, Kind::kBitmap, "network-scan.svg", nullptr},
    {170, Kind::kBitmap, "object-access.svg", nullptr},
    {180, Kind::kBitmap, "description-import.svg", nullptr},
    {200, Kind::kBitmap, "device-generic.svg", nullptr},
    {201, Kind::kBitmap, "device-manager.svg", nullptr},
    {202, Kind::kBitmap, "device-io.svg", nullptr},
    {203, Kind::kBitmap, "device-analog.svg", nullptr},
    {204, Kind::kBitmap, "device-drive.svg", nullptr},
    {205, Kind::kBitmap, "device-encoder.svg", nullptr},
    {206, Kind::kBitmap, "device-sensor.svg", nullptr},
    {207, Kind::kBitmap, "device-valve.svg", nullptr},
    {208, Kind::kBitmap, "device-display.svg", nullptr},
    {209, Kind::kBitmap, "device-gateway.svg", nullptr},
    {901, Kind::kBitmap, "undo.svg", "edit-undo"},
    {902, Kind::kBitmap, "redo.svg", "edit-redo"},
    {903, Kind::kBitmap, "new.svg", "document-new"},
    {904, Kind::kBitmap, "open.svg", "document-open"},
    {905, Kind::kBitmap, "save.svg", "document-save"},
    {906, Kind::kBitmap, "save-as.svg", "document-save-as"},
    {908, Kind::kBitmap, "exit.svg", "application-exit"},
    {909, Kind::kBitmap, "select-connection.svg", nullptr},
    {910, Kind::kBitmap, "connect.svg", nullptr},
    {911, Kind::kBitmap, "disconnect.svg", nullptr},
    {912, Kind::kBitmap, "download.svg", nullptr},
    {913, Kind::kBitmap, "upload.svg", nullptr},
    {916, Kind::kBitmap, "about.svg", "help-about"},
    {917, Kind::kBitmap, "help.svg", "help-contents"},
    {918, Kind::kBitmap, "project-summary.svg", nullptr},
};

// The system icons: the program's own, and the message icons.
struct SystemIcon {
  uintptr_t id;
  const char* file;
  const char* theme;
};
constexpr SystemIcon kSystemIcons[] = {
    {IDI_APPLICATION, "program.svg", nullptr},
    {IDI_ERROR, "error.svg", "dialog-error"},
    {IDI_QUESTION, "question.svg", "dialog-question"},
    {IDI_WARNING, "warning.svg", "dialog-warning"},
    {IDI_INFORMATION, "information.svg", "dialog-information"},
};

std::mutex gLock;
std::u16string gFolderOverride;
bool gUseTheme = true;
// Icons live as long as the process may draw them: the tables are never destroyed, so that
// shared icons handed out to windows stay valid through the static destructors at exit.
std::unordered_set<PLT_IconTag*>& gIcons = *new std::unordered_set<PLT_IconTag*>;
std::map<uintptr_t, PLT_IconTag*>& gSharedIcons = *new std::map<uintptr_t, PLT_IconTag*>;  // by id; system icons by IDI_ id + 0x10000
std::map<uintptr_t, std::vector<uint8_t>> gData;

const ResourceEntry* FindEntry(uintptr_t id) {
  for (const ResourceEntry& e : kResources) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

QString ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return QString();
  path[n] = 0;
  QString exe = QString::fromLocal8Bit(path);
  return exe.left(exe.lastIndexOf(QLatin1Char('/')));
}

QString FilePath(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  QString folder = gFolderOverride.empty() ? ProgramFolder() + QStringLiteral("/Resources")
                                           : QString::fromStdU16String(gFolderOverride);
  return folder + QLatin1Char('/') + QString::fromLatin1(file);
}

// Only a regular file is read: the drawing library would wait forever on a named pipe.
bool IsRegularFile(const QString& path) {
  int fd = DYX_OpenRegularFile(path.toUtf8().constData());
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool UseTheme() {
  std::lock_guard<std::mutex> lock(gLock);
  return gUseTheme;
}

// The desktop theme's icon of that name, null when the theme has none.
QIcon ThemeIcon(const char* name) {
  if (!name || !UseTheme()) return QIcon();
  return QIcon::fromTheme(QString::fromLatin1(name));
}

// Our own image as an icon; null with ERROR_RESOURCE_DATA_NOT_FOUND when the file is
// missing or not a drawing.
QIcon OwnIcon(const char* file) {
  QString path = FilePath(file);
  if (!IsRegularFile(path)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return QIcon();
  }
  QSvgRenderer probe(path);
  if (!probe.isValid()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return QIcon();
  }
  return QIcon(path);
}

QSize NaturalSize(const char* file) {
  if (!IsRegularFile(FilePath(file))) return QSize();
  QSvgRenderer renderer(FilePath(file));
  return renderer.isValid() ? renderer.defaultSize() : QSize();
}

// The image of a resource at a size: the theme's icon when it has one, else our drawing.
QImage RenderImage(const ResourceEntry& e, QSize size) {
  QIcon theme = ThemeIcon(e.theme);
  if (!theme.isNull()) {
    QPixmap p = theme.pixmap(size);
    if (!p.isNull()) {
      QImage image = p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      return image;
    }
  }
  if (!IsRegularFile(FilePath(e.file))) return QImage();
  QSvgRenderer renderer(FilePath(e.file));
  if (!renderer.isValid()) return QImage();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
  return image;
}

// A 32-bit bottom-up DIB section of the image, alpha not premultiplied.
HBITMAP DibOf(const QImage& source) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  BITMAPINFO info;
  info.bmiHeader.biWidth = image.width();
  info.bmiHeader.biHeight = image.height();
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  const size_t stride = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    // Row 0 of a bottom-up DIB is the image's last row; ARGB32 is stored as B, G, R, A.
    std::memcpy(static_cast<uint8_t*>(bits) + size_t(image.height() - 1 - y) * stride, image.constScanLine(y),
                stride);
  }
  return bitmap;
}

HICON NewIcon(const QIcon& icon, int width, int height, bool shared) {
  auto* rec = new PLT_IconTag{icon, width, height, shared};
  std::lock_guard<std::mutex> lock(gLock);
  gIcons.insert(rec);
  return rec;
}

HICON SharedIcon(uintptr_t key, const QIcon& icon) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gSharedIcons.find(key);
    if (it != gSharedIcons.end()) return it->second;
  }
  int size = GetSystemMetrics(SM_CXICON);
  HICON made = NewIcon(icon, size, size, true);
  std::lock_guard<std::mutex> lock(gLock);
  gSharedIcons[key] = made;
  return made;
}

QIcon ResourceIcon(uintptr_t id) {
  const ResourceEntry* e = FindEntry(id);
  if (!e || e->kind == Kind::kData) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return QIcon();
  }
  QIcon theme = ThemeIcon(e->theme);
  return theme.isNull() ? OwnIcon(e->file) : theme;
}

QIcon SystemIconOf(uintptr_t id) {
  for (const SystemIcon& s : kSystemIcons) {
    if (s.id != id) continue;
    QIcon theme = ThemeIcon(s.theme);
    return theme.isNull() ? OwnIcon(s.file) : theme;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return QIcon();
}

PLT_IconTag* ValidIcon(HICON icon) {
  std::lock_guard<std::mutex> lock(gLock);
  return gIcons.count(icon) ? icon : nullptr;
}

HANDLE LoadResourceBitmap(uintptr_t id, int cx, int cy) {
  const ResourceEntry* e = FindEntry(id);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (e->kind != Kind::kBitmap) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  QSize size = NaturalSize(e->file);
  if (size.isEmpty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (cx > 0 && cy > 0) size = QSize(cx, cy);
  QImage image = RenderImage(*e, size);
  if (image.isNull()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(DibOf(image));
}

HANDLE LoadResourceIcon(HINSTANCE instance, uintptr_t id, int cx, int cy, UINT flags) {
  QIcon icon = instance || id < IDI_APPLICATION ? ResourceIcon(id) : SystemIconOf(id);
  if (icon.isNull()) return nullptr;
  int w = cx > 0 ? cx : GetSystemMetrics(SM_CXICON);
  int h = cy > 0 ? cy : GetSystemMetrics(SM_CYICON);
  return reinterpret_cast<HANDLE>(NewIcon(icon, w, h, (flags & LR_SHARED) != 0));
}

}  // namespace

QIcon PLT_QIconOf(HICON icon) {
  PLT_IconTag* rec = ValidIcon(icon);
  return rec ? rec->icon : QIcon();
}

// Bitmaps from files keep their own reader (PLT_Gdi); resources are read here.
HANDLE PLT_LoadResourceImage(HINSTANCE instance, const char16_t* name, UINT type, int cx, int cy, UINT flags) {
  if (!IS_INTRESOURCE(name)) {
    // Named resources: the table has ids only.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  uintptr_t id = PLT_ResourceId(name);
  if (type == IMAGE_BITMAP) return LoadResourceBitmap(id, cx, cy);
  if (type == IMAGE_ICON) {
    if (flags & LR_DEFAULTSIZE) cx = cy = 0;
    return LoadResourceIcon(instance, id, cx, cy, flags);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HICON LoadIcon(HINSTANCE instance, const char16_t* name) {
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  uintptr_t id = PLT_ResourceId(name);
  if (!instance) {
    QIcon icon = SystemIconOf(id);
    return icon.isNull() ? nullptr : SharedIcon(id + 0x10000, icon);
  }
  QIcon icon = ResourceIcon(id);
  return icon.isNull() ? nullptr : SharedIcon(id, icon);
}

BOOL DestroyIcon(HICON icon) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gIcons.count(icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A shared icon lives as long as the program.
  if (icon->shared) return TRUE;
  gIcons.erase(icon);
  delete icon;
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flickerFree, UINT) {
  PLT_IconTag* rec = ValidIcon(icon);
  QPainter* painter = PLT_PainterOf(dc);
  if (!rec || !painter) return FALSE;
  int w = cx > 0 ? cx : rec->width;
  int h = cy > 0 ? cy : rec->height;
  QRect target(x, y, w, h);
  if (flickerFree) {
    QColor back;
    if (PLT_BrushColor(flickerFree, &back)) painter->fillRect(target, back);
  }
  // Drawn at the device's pixel density, so the icon stays sharp at any scaling.
  qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  QPixmap pixmap = rec->icon.pixmap(QSize(w, h), ratio);
  painter->drawPixmap(target, pixmap);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

HRSRC FindResource(HINSTANCE, const char16_t* name, const char16_t* type) {
  bool dataType = type == RT_RCDATA || (!IS_INTRESOURCE(type) && type && std::u16string(type) == u"DATA");
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const ResourceEntry* e = FindEntry(PLT_ResourceId(name));
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!dataType || e->kind != Kind::kData) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (gData.count(e->id)) return reinterpret_cast<HRSRC>(e->id);
  }
  QFile file(FilePath(e->file));
  if (!IsRegularFile(file.fileName()) || !file.open(QIODevice::ReadOnly)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  QByteArray bytes = file.readAll();
  std::lock_guard<std::mutex> lock(gLock);
  gData[e->id].assign(bytes.begin(), bytes.end());
  return reinterpret_cast<HRSRC>(e->id);
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
  std::lock_guard<std::mutex> lock(gLock);
  return gData.count(reinterpret_cast<uintptr_t>(resource)) ? reinterpret_cast<HGLOBAL>(resource) : nullptr;
}

const void* LockResource(HGLOBAL data) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gData.find(reinterpret_cast<uintptr_t>(data));
  if (it == gData.end()) return nullptr;
  // An empty resource still has an address.
  static const uint8_t sNothing = 0;
  return it->second.empty() ? &sNothing : it->second.data();
}

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gData.find(reinterpret_cast<uintptr_t>(resource));
  return it == gData.end() ? 0 : DWORD(it->second.size());
}

void PLT_SetResourceFolder(const char16_t* folder) {
  std::lock_guard<std::mutex> lock(gLock);
  gFolderOverride = folder ? folder : u"";
  // Shared icons and data were read from the old folder.
  gData.clear();
}

void PLT_SetIconThemeUse(bool use) {
  std::lock_guard<std::mutex> lock(gLock);
  gUseTheme = use;
}

void PLT_SetApplicationIcon() {
  QIcon icon = SystemIconOf(IDI_APPLICATION);
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}
