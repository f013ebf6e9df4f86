// GOW_ComponentWindow: making a widget's child window, enabling with a redraw.
#include "gui/GOW_ComponentWindow.h"

#include "core/DYX_Error.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"

bool GOW_CreateComponentWindow(GOW_Component* component, GOW_Core* parent, int classSlot, int x, int y, int width,
                               int height, uint32_t style, uint32_t extraWindowStyle) {
  if (!parent || !parent->myWindow || !gGuiSystem || classSlot < 0 || classSlot >= GOW_CLASS_COUNT) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  DWORD exStyle = (style & GOW_STYLE_CLIENT_EDGE) ? WS_EX_CLIENTEDGE : 0;
  const char16_t* windowClass = gGuiSystem->myClassNames[classSlot].myText;
  if (component->DeferWindow(style, windowClass, WS_CHILD | WS_CLIPSIBLINGS | extraWindowStyle, exStyle)) return true;
  component->myWindow = CreateWindowEx(exStyle, windowClass, nullptr,
                                       WS_CHILD | WS_CLIPSIBLINGS | extraWindowStyle, x, y, width < 0 ? 0 : width,
                                       height < 0 ? 0 : height, parent->myWindow, nullptr, GOW_System::ourInstance,
                                       nullptr);
  if (!component->myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  return true;
}

void GOW_EnableAndRedraw(GOW_Component* component, bool enabled) {
  uint8_t was = component->myEnabled;
  component->GOW_Component::Enable(enabled);
  if (was != component->myEnabled) component->Invalidate();
}
