// Pictures of a camera tile with a camera health warning, as an operator sees it,
// in the four languages: each alone and the four together (the README's picture).
// Not part of the test run (disabled); scripts/screenshots runs it and names the
// folder in MM_SCREENSHOT_DIR. The tile is rendered by the widget itself; its view
// shows the simulated camera's mould through a fogged lens.
#include "app/DisplayLanguage.h"
#include "app/TextTable.h"
#include "monitor/ScreenTexts.h"
#include "monitor/ui/CameraWgtBox.h"
#include "tests/support/TestSupport.h"
#include "vision/CameraHealth.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

const QSize kTile(720, 440);

QPixmap FoggedMould()
{
    cv::Mat mould = cv::imread(
        (testsupport::binaryDir() + "/samples/cammer15/template0.bmp").toStdString(), cv::IMREAD_GRAYSCALE);
    if (mould.empty())
        mould = cv::Mat(1080, 1920, CV_8UC1, cv::Scalar(90));
    cv::Mat small;
    cv::resize(mould, small, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(), 3);
    small.convertTo(small, CV_8UC1, 0.7, 60); // the veil of release agent mist
    const QImage image(
        small.data, small.cols, small.rows, static_cast<int>(small.step), QImage::Format_Grayscale8);
    return QPixmap::fromImage(image.copy());
}

TEST(HealthTileTour, DISABLED_TileWithAHealthWarning)
{
    const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(textTable().loadBuiltIn());
    QDir().mkpath(dir);
    const QPixmap fogged = FoggedMould();
    const QDateTime now(QDate(2026, 3, 2), QTime(14, 32));
    QImage all(kTile.width() * 2, kTile.height() * 2, QImage::Format_RGB32);
    QPainter montage(&all);
    for (int language = 0; language < 4; ++language) {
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
        QApplication::processEvents();
        const QPixmap picture = tile.grab();
        const QString file = QStringLiteral("%1/%2x%3-lang%4-health-tile.png")
                                 .arg(dir)
                                 .arg(kTile.width())
                                 .arg(kTile.height())
                                 .arg(language);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
        montage.drawPixmap((language % 2) * kTile.width(), (language / 2) * kTile.height(), picture);
    }
    montage.end();
    EXPECT_TRUE(all.save(dir + QStringLiteral("/health-tile-4-languages.png")));
}

} // namespace
