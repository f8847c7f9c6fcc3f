#include "app/AppState.h"
#include "app/LogManager.h"
#include "app/TextTable.h"
#include "app/ui/MApplication.h"
#include "io/IOThread.h"
#include "monitor/ui/TaskManager.h"
#include "monitor/ui/VaReZerudu.h"
#include "resources/Resources.h"
#include "widgets/SharedImages.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTextCodec>

int main(int argc, char* argv[])
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    QLoggingCategory::defaultCategory()->setEnabled(QtInfoMsg, true);
    MApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    LogManager logManager(argv[0]);
    TaskManager taskManager;
    qInfo() << "application" << "17.4.0.17" << " release";

    AppState state; // holds the IO lock and the image-slot lock
    if (QString error; !textTable().loadBuiltIn(&error))
        qCritical() << "text table:" << error;
    initResources();
    sharedImages().load();

    VaReZerudu mainWindow(state);
    // The result and temperature store come here.

    // 12. The IO polling thread on the main window's IO link.
    IOThread ioThread(state, *mainWindow.controlPort());
    ioThread.start();

    mainWindow.showFullScreen();
    taskManager.start();
    return app.exec();
}
