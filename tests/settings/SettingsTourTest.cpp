// Pictures of the settings dialogs as an operator sees them: the five pages of
// the system parameters (the tall ones also scrolled to their end), the IO
// assignment and IO name dialogs, the camera order dialog and the version
// library, the exports' folder picker, in every language on the two panel sizes we ship. Not part of
// the test run (disabled); scripts/screenshots runs it and names the folder in
// MM_SCREENSHOT_DIR. Each picture is the panel with the dialogs standing on it,
// rendered by the widgets themselves, so it needs no display.
#include "app/CameraOrderTable.h"
#include "app/DisplayLanguage.h"
#include "app/ParamStore.h"
#include "cameras/ui/WidgetChangeCamera.h"
#include "io/ui/CustomIONameWidget.h"
#include "io/ui/IOWidget.h"
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/SystemParamDialog.h"
#include "settings/ui/VersionDownloadDialog.h"
#include "tests/settings/IndexServer.h"
#include "tests/settings/PageRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScreenTexts.h"
#include "tests/support/TestSupport.h"
#include "widgets/DateTimePickers.h"
#include "widgets/FolderPicker.h"
#include "widgets/Keypads.h"
#include "widgets/LoginBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTabWidget>

namespace {

// One run of a tour: the panel size in pixels and the display language as its TextTable number.
struct Tour {
    QSize panel;
    int language;
};

class SettingsTour : public PageRig, public testing::WithParamInterface<Tour> {
protected:
    void SetUp() override
    {
        PageRig::SetUp();
        // The pages show what a new installation holds: the factory parameters.
        {
            ASSERT_TRUE(QFile::copy(testsupport::binaryDir() + "/paraGroup/default/PARAM.db", "PARAM.db"));
            // Lives only in this block, so the store is gone before its named connection is
            // removed below.
            ParamStore factory(QStringLiteral("tourFactory"));
            ASSERT_TRUE(factory.open());
            factory.load(state.params);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tourFactory"));
        // The dialogs work on the edit copy, so it has to start out equal to the loaded
        // parameters.
        state.editParams = state.params;
        // Set before any dialog is built, so that their texts are created in the language under
        // test.
        setDisplayLanguage(GetParam().language);
        panel.setStyleSheet(QStringLiteral("background-color: #262E34;"));
        panel.resize(GetParam().panel);
        panel.show();
    }

    // The fixed texts of later cases are Chinese again.
    void TearDown() override
    {
        setDisplayLanguage(TextTable::SimplifiedChinese);
        PageRig::TearDown();
    }

    // The panel with the given windows on it, back to front.
    void shoot(const QString& name, const QList<QWidget*>& windows)
    {
        // Lets pending layout and paint events run first, so the windows are grabbed in their
        // final shape.
        QCoreApplication::processEvents();
        QImage picture(GetParam().panel, QImage::Format_RGB32);
        QPainter painter(&picture);
        // A new QImage has undefined pixels; the panel is drawn first and fills the picture, and
        // the windows go on top in list order, the last one in front.
        painter.drawPixmap(0, 0, panel.grab());
        for (QWidget* window : windows)
            painter.drawPixmap(window->geometry().topLeft() - panel.geometry().topLeft(), window->grab());
        painter.end();
        const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
        QDir().mkpath(dir);
        // Size and language are part of the name, so the runs do not overwrite each other: the
        // first page on the large panel begins with 1920x1080-lang and ends with
        // -settings-1-system.png.
        const QString file = QStringLiteral("%1/%2x%3-lang%4-settings-%5.png")
                                 .arg(dir)
                                 .arg(GetParam().panel.width())
                                 .arg(GetParam().panel.height())
                                 .arg(GetParam().language)
                                 .arg(name);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }

    QWidget panel; // the main window behind the dialogs
};

TEST_P(SettingsTour, DISABLED_PagesAndDialogs)
{
    ASSERT_FALSE(qEnvironmentVariable("MM_SCREENSHOT_DIR").isEmpty());
    SystemParamDialog dialog(context(), &panel);
    dialog.show();
    const char* pages[] = {"1-system", "2-camera", "3-inputs-outputs", "4-advanced", "5-record"};
    for (int index = 0; index < dialog.tabWidget()->count(); ++index) {
        dialog.tabWidget()->setCurrentIndex(index);
        shoot(QString::fromLatin1(pages[index]), {&dialog});
        // A page taller than the panel, scrolled down as a finger would: what lies below the fold.
        for (QScrollArea* area : dialog.tabWidget()->widget(index)->findChildren<QScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || bar->maximum() <= 0)
                continue;
            bar->setValue(bar->maximum());
            shoot(QString::fromLatin1(pages[index]) + QStringLiteral("-scrolled"), {&dialog});
            bar->setValue(0);
            break;
        }
    }

    dialog.tabWidget()->setCurrentIndex(2);
    {
        IOWidget assignment(state.editParams, &dialog);
        assignment.show();
        shoot(QStringLiteral("6-io-assignment"), {&dialog, &assignment});
    }
    {
        CustomIONameWidget names(state.editParams, &dialog);
        names.show();
        shoot(QStringLiteral("7-io-names"), {&dialog, &names});
    }
    dialog.tabWidget()->setCurrentIndex(1);
    {
        CameraOrderTable table(QStringLiteral("tourOrder"));
        WidgetChangeCamera order(
            {QString(), QString()}, table, record, GetParam().language, [] {}, &dialog);
        order.show();
        shoot(QStringLiteral("8-camera-order"), {&dialog, &order});
    }

    // The advanced page with saved groups, and the version library over three categories.
    for (const char* group : {"default", "mould-A", "mould-B"})
        QDir().mkpath(QStringLiteral("paraGroup/%1").arg(group));
    state.editParams[340] = 1;
    dialog.advancedPage()->load();
    dialog.tabWidget()->setCurrentIndex(3);
    shoot(QStringLiteral("9-advanced-groups"), {&dialog});
    {
        IndexServer server;
        server.bodies.insert(
            "/monitor/", IndexServer::indexPage("/monitor/", {"product", "mould", "twocolor"}, {}));
        QStringList product;
        for (int i = 0; i < 9; ++i)
            product << QStringLiteral("V17.4.1.%1.tar.gz").arg(i);
        server.bodies.insert("/monitor/product/", IndexServer::indexPage("/monitor/product/", {}, product));
        server.bodies.insert("/monitor/mould/", IndexServer::indexPage("/monitor/mould/", {"V17"}, {}));
        server.bodies.insert("/monitor/mould/V17/",
            IndexServer::indexPage("/monitor/mould/V17/", {}, {"V17.5.0.1.tar.gz", "V17.5.0.2.tar.gz"}));
        server.bodies.insert(
            "/monitor/twocolor/", IndexServer::indexPage("/monitor/twocolor/", {}, {"V17.6.0.1.rar"}));
        VersionLibrary::Settings settings;
        settings.port = server.port();
        VersionDownloadDialog library(settings, QStringLiteral("."), &record, &dialog);
        // Where the library places itself on the panel: its title and exit on it.
        library.show();
        shoot(QStringLiteral("10-version-library"), {&dialog, &library});
    }
    // The exports' folder picker, on a stick with a few folders.
    {
        for (const char* folder : {"stick/2026-12", "stick/2027-01", "stick/line-3", "export"})
            QDir().mkpath(QString::fromLatin1(folder));
        FolderPicker picker(
            {{textEntry(1204), QStringLiteral("stick")}, {textEntry(1205), QStringLiteral("export")}},
            &panel);
        centreOnPanel(&picker);
        picker.show();
        shoot(QStringLiteral("11-export-folder"), {&picker});
    }
}

// Four languages on two panel sizes make eight runs; a new language needs a row for each size.
INSTANTIATE_TEST_SUITE_P(Panels, SettingsTour,
    testing::Values(Tour{QSize(1920, 1080), TextTable::SimplifiedChinese},
        Tour{QSize(1920, 1080), TextTable::English}, Tour{QSize(1920, 1080), TextTable::TraditionalChinese},
        Tour{QSize(1920, 1080), TextTable::Japanese}, Tour{QSize(1280, 800), TextTable::SimplifiedChinese},
        Tour{QSize(1280, 800), TextTable::English}, Tour{QSize(1280, 800), TextTable::TraditionalChinese},
        Tour{QSize(1280, 800), TextTable::Japanese}));

// The same dialogs, and the boxes, keypads and pickers every dialog uses, on
// a panel set to English or Japanese: no Chinese text is left on them.
class TranslatedSettings : public SettingsTour { };

// Gathers the texts of all the dialogs in one list and checks it once at the end, so a single
// failure names everything left untranslated. The language and the parameters are set up by
// SettingsTour.
TEST_P(TranslatedSettings, ShowNoChinese)
{
    QStringList shown;
    SystemParamDialog dialog(context(), &panel);
    dialog.show();
    shown << screencheck::texts(&dialog);
    {
        IOWidget assignment(state.editParams, &dialog);
        assignment.show();
        shown << screencheck::texts(&assignment);
    }
    {
        CustomIONameWidget names(state.editParams, &dialog);
        names.show();
        shown << screencheck::texts(&names);
    }
    {
        CameraOrderTable table(QStringLiteral("translatedOrder"));
        WidgetChangeCamera order(
            {QString(), QString()}, table, record, GetParam().language, [] {}, &dialog);
        order.show();
        shown << screencheck::texts(&order);
    }
    {
        IndexServer server;
        server.bodies.insert("/monitor/", IndexServer::indexPage("/monitor/", {"product"}, {}));
        server.bodies.insert(
            "/monitor/product/", IndexServer::indexPage("/monitor/product/", {}, {"V17.4.1.1.tar.gz"}));
        VersionLibrary::Settings settings;
        settings.port = server.port();
        VersionDownloadDialog library(settings, QStringLiteral("."), &record, &dialog);
        library.show();
        // Lets waiting events run before the dialog's texts are read.
        QCoreApplication::processEvents();
        shown << screencheck::texts(&library);
    }
    {
        tipbox question(2, &panel);
        Warnbox warning(&panel);
        ManualClock clock;
        inputbox password(1, state, clock, &panel);
        FromTimeToTime range(&panel);
        _RollingTime rolling(&panel);
        DateTimeWidget calendar(&panel);
        modifyTimeWidget clockSetting(&panel);
        NumberInput numbers(&panel);
        // The list type is written out because the pointers are of different classes, and a braced
        // list can't deduce their common QWidget base.
        for (QWidget* widget : std::initializer_list<QWidget*>{
                 &question, &warning, &password, &range, &rolling, &calendar, &clockSetting, &numbers}) {
            widget->show();
            shown << screencheck::texts(widget);
        }
    }
    // The check is given the language, since Japanese shares many characters with Chinese and
    // can't be judged like English.
    const QStringList left = screencheck::untranslated(shown, GetParam().language);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
}

// A derived suite does not inherit the rows of SettingsTour, so it needs its own; the Chinese
// settings are left out because Chinese text is right there.
INSTANTIATE_TEST_SUITE_P(Languages, TranslatedSettings,
    testing::Values(Tour{QSize(1280, 800), TextTable::English}, Tour{QSize(1280, 800), TextTable::Japanese}));

} // namespace
