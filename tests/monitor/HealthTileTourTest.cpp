// Pictures of a camera tile with a camera health warning, as an operator sees it,
// in the four languages: each alone and the four together (the README's picture);
// and a tile in each of its states (OK, NG, not judged, let through, stopped,
// lost) with its report form, in the four languages.
// Not part of the test run (disabled); scripts/screenshots runs it and names the
// folder in MM_SCREENSHOT_DIR. The tile is rendered by the widget itself; its view
// shows the simulated camera's mould through a fogged lens.
#include "app/DisplayLanguage.h"
#include "app/TextTable.h"
#include "monitor/ScreenTexts.h"
#include "monitor/ui/CameraWgtBox.h"
#include "results/ui/CameraReportForm.h"
#include "tests/support/TestSupport.h"
#include "vision/CameraHealth.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <limits>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

// The size of one picture; the montage of the four languages is twice this each way, 1440 x 880.
const QSize kTile(720, 440);
const QSize kStateTile(1000, 480); // room for the report form's columns and the badge

// Scales the mould to 480 x 270, blurs it and lifts its greys, so the view looks as if seen
// through a dirty lens. The pixmap returned owns its pixels.
QPixmap FoggedMould()
{
    cv::Mat mould = cv::imread(
        (testsupport::binaryDir() + "/samples/cammer15/template0.bmp").toStdString(), cv::IMREAD_GRAYSCALE);
    if (mould.empty())
        mould = cv::Mat(1080, 1920, CV_8UC1, cv::Scalar(90));
    cv::Mat small;
    cv::resize(mould, small, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
    // With an empty kernel size OpenCV derives the kernel from the sigma of 3.
    cv::GaussianBlur(small, small, cv::Size(), 3);
    // Each grey v becomes 0.7 v + 60: black rises to 60, 200 stays at 200 and white falls to about
    // 238. The range shrinks and nothing saturates.
    small.convertTo(small, CV_8UC1, 0.7, 60); // the veil of release agent mist
    // The QImage only wraps the matrix's buffer. The row step is passed because Qt would otherwise
    // assume rows aligned to 32 bits.
    const QImage image(
        small.data, small.cols, small.rows, static_cast<int>(small.step), QImage::Format_Grayscale8);
    // The deep copy cuts the tie to the matrix, whose buffer is freed on return.
    return QPixmap::fromImage(image.copy());
}

// Builds a new tile per language, saves its picture and paints the same picture into a two by two
// montage. GoogleTest skips the DISABLED_ prefix unless disabled tests are asked for.
TEST(HealthTileTour, DISABLED_TileWithAHealthWarning)
{
    const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
    // An unset variable reads as empty; stopping here keeps the file names from starting at the
    // root folder.
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(textTable().loadBuiltIn());
    QDir().mkpath(dir);
    const QPixmap fogged = FoggedMould();
    // A fixed time keeps the time passed to the warning the same on every run; it starts 25
    // minutes earlier, at 14:07.
    const QDateTime now(QDate(2026, 3, 2), QTime(14, 32));
    QImage all(kTile.width() * 2, kTile.height() * 2, QImage::Format_RGB32);
    QPainter montage(&all);
    for (int language = 0; language < 4; ++language) {
        // Set before the texts are fetched below, as they are looked up anew on each round.
        setDisplayLanguage(language);
        auto* view = new QLabel;
        view->setPixmap(fogged);
        view->setScaledContents(true);
        view->setStyleSheet(QStringLiteral("background:#262E34;"));
        CameraWgt_DataWidget tile(0, view);
        tile.resize(kTile);
        // The report form folded away with the arrow, as an operator may: the view is the subject.
        if (auto* fold = tile.findChild<QPushButton*>(QStringLiteral("btn_hide")))
            fold->click();
        // The camera number is filled in first; the two-argument arg then replaces %2 and %3 in
        // one pass, so a percent sign in the first text is not taken for a marker.
        tile.normalTitle()->setTexts(screentexts::coloured(QStringLiteral("#00FF00"),
                                         QCoreApplication::translate("ScreenTexts", "%1号相机 %2 %3")
                                             .arg(1)
                                             .arg(screentexts::detectionName(1, 0),
                                                 QCoreApplication::translate("ScreenTexts", "等待中"))),
            screentexts::tileCounters(12, 3, 1250));
        tile.showVerdict(true);
        tile.showHealthWarning(screentexts::healthWarning(
            true, kHealthBlurred | kHealthLowContrast, now.addSecs(-25 * 60), now, &textEntry));
        tile.show();
        // Lets the events queued by showing the tile run before it is grabbed.
        QApplication::processEvents();
        const QPixmap picture = tile.grab();
        const QString file = QStringLiteral("%1/%2x%3-lang%4-health-tile.png")
                                 .arg(dir)
                                 .arg(kTile.width())
                                 .arg(kTile.height())
                                 .arg(language);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
        // Language 3 lands in column 1, row 1, at (720, 440).
        montage.drawPixmap((language % 2) * kTile.width(), (language / 2) * kTile.height(), picture);
    }
    // The painter must let go of the image before it is saved.
    montage.end();
    EXPECT_TRUE(all.save(dir + QStringLiteral("/health-tile-4-languages.png")));
}

// The same scaling and fallback as FoggedMould, without blur or veil, so the badge and report form
// stand out.
QPixmap ClearMould()
{
    cv::Mat mould = cv::imread(
        (testsupport::binaryDir() + "/samples/cammer15/template0.bmp").toStdString(), cv::IMREAD_GRAYSCALE);
    if (mould.empty())
        mould = cv::Mat(1080, 1920, CV_8UC1, cv::Scalar(90));
    cv::Mat small;
    cv::resize(mould, small, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
    const QImage image(
        small.data, small.cols, small.rows, static_cast<int>(small.step), QImage::Format_Grayscale8);
    return QPixmap::fromImage(image.copy());
}

// Gives each state a tile of its own, so nothing carries over from the one before, and saves one
// three by two montage per language.
TEST(HealthTileTour, DISABLED_TileInEachState)
{
    using screentexts::TileBadge;
    struct State {
        const char* name;
        TileBadge badge;
        const char* word; // the title's state word (ScreenTexts)
        const char* colour;
    };
    // Only the stopped state changes the title's word and colour; the others differ by badge,
    // counter or report rows.
    const State states[]
        = {{"ok", TileBadge::kOk, "等待中", "#00FF00"}, {"ng", TileBadge::kNg, "等待中", "#00FF00"},
            {"not-judged", TileBadge::kNotJudged, "等待中", "#00FF00"},
            {"let-through", TileBadge::kLetThrough, "等待中", "#00FF00"},
            {"stopped", TileBadge::kStopped, "停止中", "#FF0000"},
            {"lost", TileBadge::kLost, "等待中", "#00FF00"}};
    const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(textTable().loadBuiltIn());
    QDir().mkpath(dir);
    const QPixmap mould = ClearMould();
    // NaN marks a row without a measured value; no comparison with a limit can hold for it.
    const double notJudged = std::numeric_limits<double>::quiet_NaN();
    for (int language = 0; language < 4; ++language) {
        setDisplayLanguage(language);
        QImage all(kStateTile.width() * 3, kStateTile.height() * 2, QImage::Format_RGB32);
        QPainter montage(&all);
        int index = 0;
        for (const State& state : states) {
            auto* view = new QLabel;
            view->setPixmap(mould);
            view->setScaledContents(true);
            view->setStyleSheet(QStringLiteral("background:#262E34;"));
            CameraWgt_DataWidget tile(0, view);
            tile.resize(kStateTile);
            tile.normalTitle()->setTexts(screentexts::coloured(QString::fromLatin1(state.colour),
                                             QCoreApplication::translate("ScreenTexts", "%1号相机 %2 %3")
                                                 .arg(1)
                                                 .arg(screentexts::detectionName(1, 0),
                                                     QCoreApplication::translate("ScreenTexts", state.word))),
                screentexts::tileCounters(state.badge == TileBadge::kLost ? 0 : 12, 3, 1250));
            // Only OK and NG carry a result; the other four states get rows without values.
            const bool judged = state.badge == TileBadge::kOk || state.badge == TileBadge::kNg;
            QList<ReportRow> rows;
            for (int r = 0; r < 4; ++r) {
                // In the NG state the second row gets 62 and fails, while the other rows get 96
                // and pass.
                ReportRow row
                    = reportRowFor(r, 1, 80, 0, r == 1 && state.badge == TileBadge::kNg ? 62 : 96, true);
                // Set by hand, so the pass mark shown does not depend on what reportRowFor
                // decided.
                row.passed = !(r == 1 && state.badge == TileBadge::kNg);
                if (!judged) {
                    row.value = notJudged;
                    row.passed = false;
                }
                rows.append(row);
            }
            tile.reportForm()->setRows(rows);
            tile.showBadge(state.badge, screentexts::tileBadgeText(state.badge, &textEntry));
            tile.show();
            QApplication::processEvents();
            const QPixmap picture = tile.grab();
            const QString file = QStringLiteral("%1/%2x%3-lang%4-tile-%5.png")
                                     .arg(dir)
                                     .arg(kStateTile.width())
                                     .arg(kStateTile.height())
                                     .arg(language)
                                     .arg(QString::fromLatin1(state.name));
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
            // Index 4, the stopped state, lands in column 1, row 1, at (1000, 480).
            montage.drawPixmap((index % 3) * kStateTile.width(), (index / 3) * kStateTile.height(), picture);
            ++index;
        }
        montage.end();
        EXPECT_TRUE(all.save(QStringLiteral("%1/lang%2-tile-states.png").arg(dir).arg(language)));
    }
    // The loop ends on language 3; this keeps that from carrying over to tests run later in the
    // same process.
    setDisplayLanguage(TextTable::SimplifiedChinese);
}

} // namespace
