/*
 * Fills one set of pixmaps that the widgets share. Most come from ./images, relative to the
 * working directory, while the three slider pictures come from Qt resources.
 */
#include "widgets/SharedImages.h"

// Load results are not checked: a failed load leaves a null pixmap, which painting code can test
// with isNull().
void SharedImages::load()
{
    logo.load(QStringLiteral("./images/logo.bmp"));
    background.load(QStringLiteral("./images/background.png"));
    title.load(QStringLiteral("./images/title.png"));
    line.load(QStringLiteral("./images/line.png"));
    edit.load(QStringLiteral("./images/edit.png"));
    sliderUp.load(QStringLiteral(":/slideru.png"));
    sliderDown.load(QStringLiteral(":/sliderd.png"));
    sliderTrack.load(QStringLiteral(":/slidert.png"));
    buttonUp.load(QStringLiteral("./images/buttonu.png"));
    buttonDown.load(QStringLiteral("./images/buttond.png"));
    outputOn.load(QStringLiteral("./images/OUT1.png"));
    outputOff.load(QStringLiteral("./images/OUT0.png"));
    origin.load(QStringLiteral("./images/Origin.png"));
    moveUp.load(QStringLiteral("./images/MoveUp.png"));
    moveDown.load(QStringLiteral("./images/MoveDown.png"));
    moveLeft.load(QStringLiteral("./images/MoveLeft.png"));
    moveRight.load(QStringLiteral("./images/MoveRight.png"));
    enlarge.load(QStringLiteral("./images/EnlargeScale.png"));
    reduce.load(QStringLiteral("./images/ReductionScale.png"));
}

// Created empty on the first call; the pictures appear once load() has run on it.
SharedImages& sharedImages()
{
    static SharedImages images;
    return images;
}
