// One parameter group operation on an installation, as the advanced page runs
// it, for scripts/killloop-groups: the script kills it at random moments, or
// it kills itself with SIGKILL just before step N (--cut-at N, counted from 0)
// so that every step of a restore or backup is cut sooner or later. Prints
// each step's name to standard error as it is reached.
//
//   paragroupdrill <installation> restore|backup|delete <group> [--cut-at N] [--cameras C --detections D]
#include "settings/ParameterGroups.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int cut = -1;
    int cameras = 2;
    int detections = 2;
    for (int i = 0; i + 1 < args.size();) {
        bool known = true;
        if (args.at(i) == QLatin1String("--cut-at"))
            cut = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--cameras"))
            cameras = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--detections"))
            detections = args.at(i + 1).toInt();
        else
            known = false;
        if (known)
            args.erase(args.begin() + i, args.begin() + i + 2);
        else
            ++i;
    }
    if (args.size() != 3) {
        std::fprintf(stderr,
            "usage: paragroupdrill <installation> restore|backup|delete <group> [--cut-at N] "
            "[--cameras C --detections D]\n");
        return 2;
    }
    const QString root = QDir(args.at(0)).absolutePath();
    const QString command = args.at(1);
    const QString group = args.at(2);

    ParameterGroups groups(cameras, detections, root);
    int step = 0;
    groups.setStepObserver([&step, cut](const QString& name) {
        std::fprintf(stderr, "step %d: %s\n", step, qPrintable(name));
        if (step++ == cut)
            std::raise(SIGKILL);
    });
    QString error;
    bool ok = false;
    if (command == QLatin1String("restore"))
        ok = groups.stageRestore(group, &error) && groups.commitRestore(&error, groups.find(group));
    else if (command == QLatin1String("backup"))
        ok = groups.backup(group, &error);
    else if (command == QLatin1String("delete"))
        ok = groups.remove(group, &error);
    else
        error = QStringLiteral("unknown command ") + command;
    if (!ok)
        std::fprintf(stderr, "paragroupdrill: %s\n", qPrintable(error));
    return ok ? 0 : 1;
}
