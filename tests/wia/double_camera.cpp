// A camera made of the WIA doubles, built as a camwia.dll of its own: the demo, placed
// beside it, opens it as it opens a real WIA camera and lists, downloads and tethers
// through the library's own logic (camwia_objects), the doubles standing in for WIA. The
// camera has one folder with two pictures; each take-picture command adds one and
// announces it with WIA_EVENT_ITEM_CREATED.
#include "wia_doubles.h"

namespace {

struct DoubleCamera {
  wia_doubles::Manager manager{{{L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001", L"Camera (doubles)",
                                 L"Doubles", L"WIA doubles as a camera", 0x00020000}}};
  DoubleCamera() {
    wia_doubles::platform.manager = &manager;
    wia_doubles::Item& root = manager.devices[0].root;
    root.name = L"Root";
    root.fullName = L"0001\\Root";
    wia_doubles::Item& folder = root.AddFolder(L"DCIM").AddFolder(L"100CAMERA");
    for (const wchar_t* name : {L"IMG_0001", L"IMG_0002"}) {
      std::string bytes(50000, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + name[7]) & 0xFF);
      folder.AddPicture(name, L"JPG", bytes);
    }
  }
} camera;

}  // namespace
