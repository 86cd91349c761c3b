#pragma once
// Message boxes. Every box shown is also appended, as one line
// "caption<TAB>icon<TAB>text" (line breaks in the text as "\n"; icon one of
// None, Information, Warning, Stop), to the file named by the environment
// variable PLATFORM_MESSAGE_LOG when it is set, so that tests of whole
// programs can read what the user was shown. The line is written before the
// box opens. The box's window carries the caption as its title, so another
// process can find it by that title.
#include <QString>

class QWidget;

namespace platform {

enum class BoxIcon { None, Information, Warning, Stop };

// A modal box with one OK button; returns when the user closed it. Its own
// message loop keeps timers and queued calls running. Without an
// application object one is made for the time the box is open.
void messageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon);

// The default error box: the message with a full stop added when its last
// character's code is above that of "." (46), the application title as
// caption, the stop icon, one OK button.
QString withFullStop(const QString& message);
void showErrorBox(const QString& message);

// The last-resort box of a failed start: titled "Application Error", naming
// the kind of error and the program's module (its executable file's name)
// and giving the message:
// "Exception <kind> in module <module>.\n<message with full stop>".
void showApplicationError(const QString& kind, const QString& message);

}  // namespace platform
