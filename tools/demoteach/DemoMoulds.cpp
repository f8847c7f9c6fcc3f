/*
 * Teaches a working directory by copying template images and writing region tables and the display
 * language into PARAM.db. Paths are relative, so the current directory must be set first. Database
 * work sits in an inner block, because Qt wants no handle left when the connection is removed by
 * name after it. Failures go through fail(), which prints one line and returns false.
 */
#include "tools/demoteach/DemoMoulds.h"

#include "app/ParamStore.h"
#include "app/SystemParams.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSqlDatabase>

#include <cstdio>
#include <memory>

namespace demomoulds {
namespace {

constexpr int kMould = 1; // the mould (cavity) detection

std::unique_ptr<ROIInterface> rectangle(const QRect& rect)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
    return shape;
}

bool fail(const QString& what)
{
    std::fprintf(stderr, "demoteach: %s\n", qPrintable(what));
    return false;
}

} // namespace

bool teachTheCavities()
{
    for (int camera = 1; camera <= 2; ++camera) {
        // Camera 1 copies cammer15/template0.bmp to cammer12, camera 2 copies
        // cammer25/template0.bmp to cammer22. QFile::copy() doesn't overwrite, so an earlier
        // target is removed first.
        const QString dir = QStringLiteral("cammer%1%2").arg(camera).arg(kMould + 1);
        const QString target = dir + "/template0.bmp";
        QFile::remove(target);
        if (!QDir().mkpath(dir)
            || !QFile::copy(QStringLiteral("cammer%1/template0.bmp").arg(camera * 10 + 5), target))
            return fail(QStringLiteral("cannot write %1").arg(target));
    }
    // The cavities of the sample moulds the simulated cameras show.
    RegionParamSet lids(0);
    for (const QRect& cavity : {QRect(510, 230, 410, 280), QRect(1000, 230, 410, 280),
             QRect(510, 570, 410, 280), QRect(1000, 570, 410, 280)})
        lids.AppendRegion(kMould, rectangle(cavity), 3, 25, 100, kFunctionDefect);
    RegionParamSet caps(1);
    // x and y are centres: (420, 380) becomes the 200 by 200 square at (320, 280).
    for (int y : {380, 720})
        for (int x : {420, 780, 1140, 1500})
            caps.AppendRegion(
                kMould, rectangle(QRect(x - 100, y - 100, 200, 200)), 3, 25, 100, kFunctionDefect);
    bool saved = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demoteach"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        // SQLite would create a missing database on opening, so the file's presence is checked
        // first.
        saved = QFile::exists(QStringLiteral("PARAM.db")) && db.open() && lids.SaveRegionTable(db)
            && caps.SaveRegionTable(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demoteach"));
    return saved || fail(QStringLiteral("cannot write the region tables into PARAM.db"));
}

bool setLanguage(int language)
{
    bool saved = false;
    {
        ParamStore store(QStringLiteral("demolanguage"));
        SystemParams params;
        if (store.open()) {
            // Loaded first, so that save() gets the stored parameters along with the new language.
            store.load(params);
            saved = store.save(params, language);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demolanguage"));
    return saved || fail(QStringLiteral("cannot store the display language in PARAM.db"));
}

} // namespace demomoulds
