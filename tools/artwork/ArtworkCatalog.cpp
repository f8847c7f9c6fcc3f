/*
 * Holds the table of pictures and turns one entry at a time into an image. Each entry ties a name
 * to a pixel size and a drawing function; render creates the canvas and hands it to that function,
 * while isResource and relativePath read the destination from the name alone. The name therefore
 * decides two things: its prefix tells a resource from a file, and its extension tells an opaque
 * picture from one with transparency.
 */
#include "tools/artwork/ArtworkCatalog.h"

#include "tools/artwork/Icons.h"
#include "tools/artwork/Panels.h"

namespace artwork {

namespace {

// beginIcon in Draw.cpp scales a 64 x 64 grid to the picture, so at this size one grid unit is
// exactly one pixel.
constexpr QSize kIcon(64, 64);

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers to its entries. To add a picture, add a row with a drawing function;
// render calls that function without checking it for null. Names are read as Latin-1, so keep them
// to plain characters. The using directives stay inside the function to keep short names such as
// line or close out of the rest of the namespace.
const std::vector<Artwork>& catalog()
{
    using namespace artwork::icons;
    using namespace artwork::panels;
    // Sizes suit a 1920 x 1080 panel; the widgets scale pictures where their boxes differ.
    static const std::vector<Artwork> entries = {
        // Shared images loaded at start-up.
        {"./images/logo.bmp", QSize(240, 80), logoBanner, nullptr},
        {"./images/background.png", QSize(1920, 1080), background, nullptr},
        {"./images/title.png", QSize(1920, 60), title, nullptr},
        {"./images/line.png", QSize(800, 10), line, nullptr},
        {"./images/edit.png", QSize(80, 40), edit, nullptr},
        // Slider: u the groove not yet passed, d the filled part, t the handle.
        {":/slideru.png", QSize(400, 16), sliderGroove, nullptr},
        {":/sliderd.png", QSize(400, 16), sliderFilled, nullptr},
        {":/slidert.png", QSize(40, 40), sliderHandle, nullptr},
        {"./images/buttonu.png", QSize(120, 60), buttonUp, nullptr},
        {"./images/buttond.png", QSize(120, 60), buttonDown, nullptr},
        {"./images/OUT1.png", QSize(40, 40), outputOn, nullptr},
        {"./images/OUT0.png", QSize(40, 40), outputOff, nullptr},
        // Zoom and move buttons floating over the camera grid.
        {"./images/Origin.png", kIcon, origin, nullptr},
        {"./images/MoveUp.png", kIcon, moveUp, nullptr},
        {"./images/MoveDown.png", kIcon, moveDown, nullptr},
        {"./images/MoveLeft.png", kIcon, moveLeft, nullptr},
        {"./images/MoveRight.png", kIcon, moveRight, nullptr},
        {"./images/EnlargeScale.png", kIcon, enlarge, nullptr},
        {"./images/ReductionScale.png", kIcon, reduce, nullptr},
        // Logo of the menu column.
        {"./logo/logo.png", QSize(96, 96), logoMark, nullptr},

        // Main menu and bottom bar.
        {":/SetSystem.png", kIcon, setSystem, nullptr},
        {":/SetROI.png", kIcon, setRegion, nullptr},
        {":/Statistics.png", kIcon, statistics, nullptr},
        {":/TemperatureChart.png", kIcon, temperatureChart, "TemperatureChart"},
        {":/CavityManual.png", kIcon, cavityManual, nullptr},
        {":/ProductManual.png", kIcon, productManual, nullptr},
        {":/Retrain.png", kIcon, retrain, nullptr},
        {":/Stop.png", kIcon, stop, nullptr},
        {":/StartStop.png", kIcon, start, nullptr},
        {":/Arrow2LeftBold.png", kIcon, arrowLeftBold, nullptr},

        // Region and template editor.
        {":/ViewTemp.png", kIcon, viewTemplate, nullptr},
        {":/EditArea.png", kIcon, editArea, nullptr},
        {":/DoNotDetectTemp.png", kIcon, doNotDetect, nullptr},
        {":/Rectangle.png", kIcon, rectangle, nullptr},
        {":/LastPage.png", kIcon, lastPage, nullptr},
        {":/AddTemplate.png", kIcon, addTemplate, nullptr},
        {":/Circle.png", kIcon, circle, nullptr},
        {":/NextPage.png", kIcon, nextPage, nullptr},
        {":/Polygon.png", kIcon, polygon, nullptr},
        {":/DeleteTemp.png", kIcon, deleteTemplate, nullptr},
        {":/DrawGestureArea.png", kIcon, drawGesture, nullptr},
        {":/CopyArea.png", kIcon, copyArea, nullptr},
        {":/DeleteSelect.png", kIcon, deleteSelect, nullptr},
        {":/Retest.png", kIcon, retest, nullptr},
        {":/DeleteAll.png", kIcon, deleteAll, nullptr},
        {":/RealTime2Temp.png", kIcon, realTimeToTemplate, nullptr},

        // Settings pages.
        {":/Backup.png", kIcon, backup, nullptr},
        {":/Restore.png", kIcon, restore, nullptr},
        {":/Delete.png", kIcon, deleteData, nullptr},
        {":/Export.png", kIcon, exportData, nullptr},
        {":/Update.png", kIcon, update, nullptr},
        {":/Shutoff.png", kIcon, shutoff, nullptr},
        {":/ModifyTime.png", kIcon, modifyTime, nullptr},
        {":/Calibrate.png", kIcon, calibrate, nullptr},
        {":/Reset.png", kIcon, factoryReset, nullptr},
        {":/Version.png", kIcon, version, nullptr},
        {":/Resume.png", kIcon, resume, nullptr},
        {":/Exposure.png", kIcon, exposure, nullptr},
        {":/Display.png", kIcon, display, nullptr},
        {":/CameraSwitch.png", kIcon, cameraSwitch, nullptr},

        // Dialogs, message boxes and pickers.
        {":/Close.png", QSize(60, 60), close, nullptr},
        {":/Warn.png", QSize(60, 54), warn, nullptr},
        {":/Checked.png", QSize(24, 24), checked, nullptr},
        {":/Unchecked.png", QSize(24, 24), unchecked, nullptr},
        // Calendar navigation sits on a light bar: dark glyphs, blue under the pointer.
        {":/Arrow2Left.png", QSize(32, 32), arrowLeft, nullptr},
        {":/Arrow2Right.png", QSize(32, 32), arrowRight, nullptr},
        {":/Arrow2Left_hovered.png", QSize(32, 32), arrowLeftHovered, nullptr},
        {":/Arrow2Right_hovered.png", QSize(32, 32), arrowRightHovered, nullptr},
    };
    return entries;
}

// Looks at the prefix only, so it answers without checking that the picture exists.
bool isResource(const Artwork& artwork)
{
    return QString::fromLatin1(artwork.name).startsWith(QLatin1String(":/"));
}

// Both prefixes are two characters long, so the same cut serves both: ":/Close.png" becomes
// "Close.png" and "./logo/logo.png" becomes "logo/logo.png". A name with neither prefix comes back
// unchanged.
QString relativePath(const Artwork& artwork)
{
    const QString name = QString::fromLatin1(artwork.name);
    if (name.startsWith(QLatin1String(":/")))
        return name.mid(2);
    if (name.startsWith(QLatin1String("./")))
        return name.mid(2);
    return name;
}

// Each call draws the picture afresh; nothing is cached.
QImage render(const Artwork& artwork)
{
    // The test is case-sensitive: a name ending in ".BMP" would get a transparent canvas.
    const bool opaque = QString::fromLatin1(artwork.name).endsWith(QLatin1String(".bmp"));
    // QPainter blends fastest on premultiplied pixels, so pictures with transparency are drawn in
    // that format and converted at the end.
    QImage image(artwork.size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn over
    // it.
    image.fill(opaque ? Qt::black : Qt::transparent);
    {
        // The inner block ends the painter before the image is converted or returned; an image
        // should not be copied while a painter is still active on it.
        QPainter painter(&image);
        artwork.draw(painter, QSizeF(artwork.size));
    }
    // Conversion to plain ARGB32 divides the colours by their alpha again, which gives the format
    // promised to callers.
    return opaque ? image : image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
