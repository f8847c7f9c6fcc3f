/*
 * Handles mouse presses ahead of Qt's normal delivery, with log throttling timed from
 * construction; other events pass straight through.
 */
#include "app/ui/MApplication.h"

#include <QDebug>
#include <QEvent>

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    sinceStart_.start();
}

bool MApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (touchLog_.shouldLog(sinceStart_.elapsed()))
            qInfo() << "MApplication::notify touch once!" << receiver->objectName() << event;
        // True ends the press here: the receiver never sees it.
        if (pressHandler_ && pressHandler_(receiver))
            return true;
    }
    return QApplication::notify(receiver, event);
}
