// Qt's keys as the window system's virtual key codes.
#ifndef KR_PLATFORM_QT_KEY_MAP_H_
#define KR_PLATFORM_QT_KEY_MAP_H_

#include <QtCore/qnamespace.h>

namespace kr::qt {

// The virtual key of a Qt key; keypad says the key is on the numeric pad
// (Qt::KeypadModifier), which turns digits and operators into the pad's own
// codes. Shifted symbols give the code of the key they are on (a US layout:
// '!' is the 1 key, ':' the ';' key). Returns 0 for keys the system has no
// code for.
int VirtualKeyOf(int qt_key, bool keypad);

// Whether a key gives no character of its own (arrows, function keys,
// Delete), so that the text Qt reports with it is not a keystroke.
bool IsNonCharacterKey(int vk);

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_KEY_MAP_H_
