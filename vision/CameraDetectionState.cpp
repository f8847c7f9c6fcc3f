/*
 * Keeps one camera's working images, taught templates, ignore points, region masks and results in
 * memory, and mirrors the templates and ignore points as BMP files in one folder per detection.
 * LoadTemplates fills memory from disk and gives a detection without a usable template 0 a
 * synthetic one. After that, SetTemplate writes the file first and memory second, and AddTemplate
 * picks a slot and goes through SetTemplate. An empty ignore matrix means no point is ignored, and
 * the loading and editing methods keep to that. RebuildActiveMasks has to run again whenever the
 * regions change, since ActiveMask only reads what it stored.
 */
#include "vision/CameraDetectionState.h"

#include "app/TextFile.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QtDebug>
#include <QtEndian>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>

namespace {

// Maps index i to grey i, so a grey image saved as an indexed BMP shows its true levels, and
// LoadImageFile can copy the indices straight back as pixels.
QVector<QRgb> GreyTable()
{
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

// Counts pixels only, not row padding. Two matrices that share one buffer are each counted in
// full.
int64_t Bytes(const cv::Mat& image)
{
    return image.empty() ? 0 : static_cast<int64_t>(image.total() * image.elemSize());
}

// A BMP cut short (a write stopped by a power cut or a full disk) still decodes,
// with the missing rows black, so its length is checked against its header.
bool CompleteBmp(const QByteArray& data)
{
    constexpr int kFileHeader = 14;
    constexpr int kInfoHeader = 40;
    // This must come before the reads below, which use fixed offsets up to byte 33 and would run
    // past the end of a shorter buffer.
    if (data.size() < kFileHeader + kInfoHeader || !data.startsWith("BM"))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 fileSize = qFromLittleEndian<quint32>(bytes + 2);
    const qint64 pixelsAt = qFromLittleEndian<quint32>(bytes + 10);
    const qint64 width = qFromLittleEndian<qint32>(bytes + 18);
    // A BMP stored top row first has a negative height. Widening to 64 bits before qAbs keeps the
    // lowest 32-bit value from overflowing.
    const qint64 height = qAbs(static_cast<qint64>(qFromLittleEndian<qint32>(bytes + 22)));
    const qint64 bitsPerPixel = qFromLittleEndian<quint16>(bytes + 28);
    const quint32 compression = qFromLittleEndian<quint32>(bytes + 30);
    if (compression != 0 && compression != 3) // run-length coded: only the stated size tells
        return fileSize > 0 && data.size() >= fileSize;
    // BMP rows are padded to a multiple of 4 bytes. A row of 5 pixels at 8 bits gives (40 + 31) /
    // 32 = 2 words, so 8 bytes.
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return width > 0 && data.size() >= pixelsAt + rowBytes * height;
}

} // namespace

// Negative sizes become 0 and the template limit is held to 1..100. Every detection gets exactly
// maxTemplates_ slots here, which is what lets ValidSlot check an index against maxTemplates_
// alone.
CameraDetectionState::CameraDetectionState(int camera, int width, int height, bool colour, int maxTemplates)
    : camera_(camera)
    , width_(std::max(width, 0))
    , height_(std::max(height, 0))
    , colour_(colour)
    , maxTemplates_(std::clamp(maxTemplates, 1, 100))
{
    for (int d = 0; d < kDetections; ++d) {
        templates_[static_cast<size_t>(d)].resize(static_cast<size_t>(maxTemplates_));
        templateValid_[static_cast<size_t>(d)].assign(static_cast<size_t>(maxTemplates_), 0);
    }
}

// The four-channel type has the 4 bytes per pixel of QImage's RGB32, so rows can be copied between
// the two without conversion.
int CameraDetectionState::FrameType() const
{
    return colour_ ? CV_8UC4 : CV_8UC1;
}

int64_t CameraDetectionState::FrameBytes() const
{
    // The cast comes first so that the whole product is computed in 64 bits.
    return static_cast<int64_t>(width_) * height_ * (colour_ ? 4 : 1);
}

QString CameraDetectionState::DetectionDir(int detect) const
{
    // Relative to the working directory, with both numbers counted from 1: camera 0, detection 1
    // gives "./cammer12". A changed pattern would leave the templates already on disk unread.
    return QStringLiteral("./cammer%1%2").arg(camera_ + 1).arg(detect + 1);
}

QString CameraDetectionState::TemplatePath(int detect, int index) const
{
    return QStringLiteral("%1/template%2.bmp").arg(DetectionDir(detect)).arg(index);
}

QString CameraDetectionState::IgnorePointPath(int detect) const
{
    return DetectionDir(detect) + QStringLiteral("/ignorepoint.bmp");
}

bool CameraDetectionState::ValidSlot(int detect, int index) const
{
    return ValidDetect(detect) && index >= 0 && index < maxTemplates_;
}

// Writes to out only when the result is Loaded, so on any other result out still holds its earlier
// content and the caller must release it. size is filled only for OtherFrame.
CameraDetectionState::FileState CameraDetectionState::LoadImageFile(
    const QString& path, int type, cv::Mat& out, QSize* size) const
{
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    // A file that exists but cannot be opened gives empty data, fails CompleteBmp and so counts as
    // Unusable, not Missing.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!CompleteBmp(data)) {
        qWarning() << path << "is damaged (cut short or not a picture):" << data.size() << "bytes";
        return FileState::Unusable;
    }
    const QImage image = QImage::fromData(data, "BMP");
    const int bytesPerPixel = CV_ELEM_SIZE(type);
    if (image.isNull()) {
        qWarning() << path << "is damaged (not a picture)";
        return FileState::Unusable;
    }
    // The depth compared is that of the decoded image, not of the file: Qt decodes a 24-bit BMP to
    // 32-bit pixels, so such a file fits a colour camera.
    if (image.width() != width_ || image.height() != height_ || image.depth() != 8 * bytesPerPixel) {
        qWarning() << path << "does not fit camera" << camera_ + 1 << ":" << image.width() << "x"
                   << image.height() << "at" << image.depth() << "bits, the camera gives" << width_ << "x"
                   << height_ << "at" << 8 * bytesPerPixel;
        if (size)
            *size = image.size();
        return FileState::OtherFrame;
    }
    out.create(height_, width_, type);
    const size_t rowBytes = static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel);
    // Copied row by row because QImage pads its lines to 4 bytes and the matrix does not: at 5
    // grey pixels a line takes 8 bytes against 5.
    for (int y = 0; y < height_; ++y)
        std::memcpy(out.ptr(y), image.constScanLine(y), rowBytes);
    return FileState::Loaded;
}

// Anything but CV_8UC4 is written as 8-bit indexed, so callers must pass one of the two frame
// types. Returns true only once the new file has replaced the old one.
bool CameraDetectionState::SaveImageFile(const QString& path, const cv::Mat& image) const
{
    if (image.empty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool colour = image.type() == CV_8UC4;
    QImage file(image.cols, image.rows, colour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (!colour)
        file.setColorTable(GreyTable());
    const size_t rowBytes = static_cast<size_t>(image.cols) * image.elemSize();
    for (int y = 0; y < image.rows; ++y)
        std::memcpy(file.scanLine(y), image.ptr(y), rowBytes);
    // Written beside the old file and renamed over it: a cut leaves the old picture.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning() << "cannot write" << path << out.errorString();
        return false;
    }
    if (!file.save(&out, "BMP")) {
        qWarning() << "cannot write" << path << out.errorString();
        // Drops the partly written data, so the picture already at path stays as it was.
        out.cancelWriting();
        return false;
    }
    if (!textfile::commit(out)) {
        qWarning() << "cannot write" << path << out.errorString();
        return false;
    }
    return true;
}

void CameraDetectionState::MakeSyntheticTemplate(int detect)
{
    // White centre, black border: something to learn from before the first resample.
    cv::Mat synthetic(height_, width_, FrameType(), cv::Scalar::all(0));
    const int w4 = width_ / 4;
    const int h4 = height_ / 4;
    // Covers the middle half plus one pixel. At a width of 640, w4 is 160 and the rectangle is 321
    // wide, columns 160 to 480. With a camera size of 0 it would still be one pixel wide, hence
    // the clipping below.
    const cv::Rect centre(w4, h4, w4 * 3 - w4 + 1, h4 * 3 - h4 + 1);
    if (colour_)
        synthetic(centre & cv::Rect(0, 0, width_, height_)).setTo(cv::Scalar(255, 255, 255, 0));
    else
        synthetic(centre & cv::Rect(0, 0, width_, height_)).setTo(255);
    templates_[static_cast<size_t>(detect)][0] = synthetic;
    // Marked valid like a taught template, so TemplateValid and ValidTemplateCount include it;
    // only TemplateSynthetic tells the difference. It is not written to disk.
    templateValid_[static_cast<size_t>(detect)][0] = 1;
    synthetic_[static_cast<size_t>(detect)] = true;
}

bool CameraDetectionState::TemplateSynthetic(int detect) const
{
    return ValidDetect(detect) && synthetic_[static_cast<size_t>(detect)];
}

// Returns the paths of files that exist but could not be used; missing files are normal and not
// listed. Detections from detectCount upwards keep what they had.
QStringList CameraDetectionState::LoadTemplates(int detectCount)
{
    QStringList unusable;
    detectCount = std::clamp(detectCount, 0, kDetections);
    for (int d = 0; d < detectCount; ++d) {
        auto& stored = templates_[static_cast<size_t>(d)];
        auto& valid = templateValid_[static_cast<size_t>(d)];
        misfit_[static_cast<size_t>(d)] = QSize();
        for (int i = 0; i < maxTemplates_; ++i) {
            cv::Mat& slot = stored[static_cast<size_t>(i)];
            QSize taught;
            const FileState state = LoadImageFile(TemplatePath(d, i), FrameType(), slot, &taught);
            valid[static_cast<size_t>(i)] = state == FileState::Loaded ? 1 : 0;
            if (state == FileState::Unusable || state == FileState::OtherFrame)
                unusable << TemplatePath(d, i);
            // Only the first misfitting size is kept. A default QSize is empty, which is how
            // TemplatesMisfit reads "no misfit".
            if (state == FileState::OtherFrame && misfit_[static_cast<size_t>(d)].isEmpty())
                misfit_[static_cast<size_t>(d)] = taught;
            // A failed load leaves the slot untouched, so without this a reload would keep the
            // previous template's pixels.
            if (!valid[static_cast<size_t>(i)])
                slot.release();
        }
        synthetic_[static_cast<size_t>(d)] = false;
        // Slot 0 is the reference and must hold an image even when other slots loaded well.
        if (!valid[0])
            MakeSyntheticTemplate(d);
    }
    for (int d = 0; d < detectCount; ++d) {
        cv::Mat& points = ignore_[static_cast<size_t>(d)];
        const FileState state = LoadImageFile(IgnorePointPath(d), CV_8UC1, points);
        if (state == FileState::Unusable || state == FileState::OtherFrame)
            unusable << IgnorePointPath(d);
        // An all-zero picture is what SaveIgnorePoints writes for "nothing ignored", so it is
        // turned back into the empty matrix here.
        if (state != FileState::Loaded || cv::countNonZero(points) == 0)
            points.release();
    }
    return unusable;
}

bool CameraDetectionState::TemplatesMisfit(int detect) const
{
    return ValidDetect(detect) && !misfit_[static_cast<size_t>(detect)].isEmpty();
}

QSize CameraDetectionState::MisfitSize(int detect) const
{
    return ValidDetect(detect) ? misfit_[static_cast<size_t>(detect)] : QSize();
}

bool CameraDetectionState::TemplateValid(int detect, int index) const
{
    return ValidSlot(detect, index)
        && templateValid_[static_cast<size_t>(detect)][static_cast<size_t>(index)];
}

// Includes a synthetic template 0, so the count is at least 1 for a detection that LoadTemplates
// has covered.
int CameraDetectionState::ValidTemplateCount(int detect) const
{
    if (!ValidDetect(detect))
        return 0;
    const auto& valid = templateValid_[static_cast<size_t>(detect)];
    return static_cast<int>(std::count(valid.begin(), valid.end(), 1));
}

// Returns a reference to a shared empty matrix when the slot holds nothing, so callers test
// empty() and need no null check.
const cv::Mat& CameraDetectionState::Template(int detect, int index) const
{
    static const cv::Mat none;
    if (!TemplateValid(detect, index))
        return none;
    return templates_[static_cast<size_t>(detect)][static_cast<size_t>(index)];
}

// Gives a black frame of the camera's size where Template would be empty. A stored template is
// returned sharing its pixels, so writing into the result would change the template.
cv::Mat CameraDetectionState::TemplateImage(int detect, int index) const
{
    const cv::Mat& stored = Template(detect, index);
    return stored.empty() ? cv::Mat(height_, width_, FrameType(), cv::Scalar::all(0)) : stored;
}

bool CameraDetectionState::SetTemplate(int detect, int index, const cv::Mat& frame)
{
    if (!ValidSlot(detect, index) || frame.size() != Size() || frame.type() != FrameType()) {
        qWarning() << "template" << index << "of camera" << camera_ + 1 << "detection" << detect + 1
                   << "not stored: the frame does not fit the camera";
        return false;
    }
    // Cloned because the caller's frame buffer may be overwritten by a later frame, while the
    // template has to stay as taught.
    cv::Mat stored = frame.clone();
    // Memory follows the file: a template that is not on disk would be gone at
    // the next start while the operator believes it taught.
    if (!SaveImageFile(TemplatePath(detect, index), stored))
        return false;
    templates_[static_cast<size_t>(detect)][static_cast<size_t>(index)] = stored;
    templateValid_[static_cast<size_t>(detect)][static_cast<size_t>(index)] = 1;
    if (index == 0) {
        synthetic_[static_cast<size_t>(detect)] = false;
        // A new reference taught on this camera's own frames.
        misfit_[static_cast<size_t>(detect)] = QSize();
    }
    return true;
}

// Returns the slot used, -1 when the request is refused (bad detection, a limit of one template, a
// frame that does not fit), or kWriteFailed when the file could not be saved.
int CameraDetectionState::AddTemplate(int detect, const cv::Mat& frame)
{
    if (!ValidDetect(detect) || maxTemplates_ <= 1 || frame.size() != Size() || frame.type() != FrameType())
        return -1;
    int slot = -1;
    if (ValidTemplateCount(detect) < maxTemplates_) {
        const auto& valid = templateValid_[static_cast<size_t>(detect)];
        // The count above is below the limit, so a zero entry exists and find cannot reach the
        // end.
        slot = static_cast<int>(std::find(valid.begin(), valid.end(), 0) - valid.begin());
    } else {
        // Full: the oldest file other than template 0 makes room.
        QFileInfoList files
            = QDir(DetectionDir(detect))
                  .entryInfoList({QStringLiteral("template*.bmp")}, QDir::Files, QDir::Time | QDir::Reversed);
        // Template 0 is the reference and must never be replaced by an added template, however old
        // its file is.
        files.erase(std::remove_if(files.begin(), files.end(),
                        [](const QFileInfo& f) { return f.fileName() == QLatin1String("template0.bmp"); }),
            files.end());
        slot = maxTemplates_ - 1;
        if (!files.isEmpty()) {
            bool ok = false;
            // Skips the 8 letters of "template", so "template12" gives 12. Overwriting that slot
            // makes its file the newest, so repeated additions go round the slots. A file whose
            // number is not a usable slot is removed instead, and the last slot is taken.
            const int number = files.first().completeBaseName().mid(8).toInt(&ok);
            if (ok && number >= 1 && number < maxTemplates_)
                slot = number;
            else
                QFile::remove(files.first().filePath());
        }
    }
    return SetTemplate(detect, slot, frame) ? slot : kWriteFailed;
}

// Refuses index 0, the reference. A slot without a file still succeeds and is cleared in memory.
bool CameraDetectionState::DeleteTemplate(int detect, int index)
{
    if (!ValidSlot(detect, index) || index == 0)
        return false;
    const QString path = TemplatePath(detect, index);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        // Kept in memory too: the file would bring it back at the next start.
        qWarning() << "cannot delete" << path;
        return false;
    }
    templates_[static_cast<size_t>(detect)][static_cast<size_t>(index)].release();
    templateValid_[static_cast<size_t>(detect)][static_cast<size_t>(index)] = 0;
    return true;
}

void CameraDetectionState::DeleteAllTemplates()
{
    for (int d = 0; d < kDetections; ++d) {
        const QDir dir(DetectionDir(d));
        // Template 0 stays until its successor is on disk (SetTemplate renames over
        // it), so a power cut during the resample leaves the last taught one.
        for (const QString& name : dir.entryList({QStringLiteral("template*")}, QDir::Files))
            if (name != QLatin1String("template0.bmp") && !QFile::remove(dir.filePath(name)))
                qWarning() << "cannot delete" << dir.filePath(name);
        // Slot 0 stays in memory as it does on disk. The file pattern above also catches numbers
        // at or beyond maxTemplates_, which have no slot here.
        for (int i = 1; i < maxTemplates_; ++i) {
            templates_[static_cast<size_t>(d)][static_cast<size_t>(i)].release();
            templateValid_[static_cast<size_t>(d)][static_cast<size_t>(i)] = 0;
        }
    }
}

bool CameraDetectionState::SaveIgnorePoints(int detect) const
{
    const cv::Mat& points = ignore_[static_cast<size_t>(detect)];
    if (!points.empty())
        return SaveImageFile(IgnorePointPath(detect), points);
    // Writes a black picture instead of deleting the file, so the points of an earlier save are
    // not loaded again at the next start.
    return SaveImageFile(IgnorePointPath(detect), cv::Mat(height_, width_, CV_8UC1, cv::Scalar(0)));
}

void CameraDetectionState::ClearIgnorePoints(int detect)
{
    if (!ValidDetect(detect))
        return;
    ignore_[static_cast<size_t>(detect)].release();
    SaveIgnorePoints(detect);
}

// Clears only the part of rect that lies on the frame; a rectangle wholly outside changes nothing.
// The file is rewritten in either case.
void CameraDetectionState::ClearIgnorePoints(int detect, const QRect& rect)
{
    if (!ValidDetect(detect))
        return;
    cv::Mat& points = ignore_[static_cast<size_t>(detect)];
    if (!points.empty()) {
        const cv::Rect area
            = cv::Rect(rect.x(), rect.y(), rect.width(), rect.height()) & cv::Rect(0, 0, width_, height_);
        if (!area.empty())
            points(area).setTo(0);
        // Back to the empty form once the last point is gone, so that empty() alone tells whether
        // anything is ignored.
        if (cv::countNonZero(points) == 0)
            points.release();
    }
    SaveIgnorePoints(detect);
}

// Memory is updated before the file, unlike SetTemplate: when false comes from a failed save, the
// new points are already in use.
bool CameraDetectionState::SetIgnorePoints(int detect, const cv::Mat& points)
{
    if (!ValidDetect(detect) || points.size() != Size() || points.type() != CV_8UC1)
        return false;
    cv::Mat& stored = ignore_[static_cast<size_t>(detect)];
    if (cv::countNonZero(points) == 0)
        stored.release();
    else
        points.copyTo(stored);
    return SaveIgnorePoints(detect);
}

// Created black on first use, so an image nobody asks for costs no memory. The same holds for
// Located, Display and Overlay.
cv::Mat& CameraDetectionState::Raw()
{
    if (raw_.empty())
        raw_ = cv::Mat(height_, width_, FrameType(), cv::Scalar::all(0));
    return raw_;
}

cv::Mat& CameraDetectionState::Located()
{
    if (located_.empty())
        located_ = cv::Mat(height_, width_, FrameType(), cv::Scalar::all(0));
    return located_;
}

cv::Mat& CameraDetectionState::Display()
{
    if (display_.empty())
        display_ = cv::Mat(height_, width_, FrameType(), cv::Scalar::all(0));
    return display_;
}

cv::Mat& CameraDetectionState::Overlay()
{
    // One channel even on a colour camera, unlike the other working images.
    if (overlay_.empty())
        overlay_ = cv::Mat(height_, width_, CV_8UC1, cv::Scalar(0));
    return overlay_;
}

// Copies the pixels, since Located() is a working image that changes with later frames. The
// counter runs on and its remainder picks the slot: with a ring of 3, the fourth frame replaces
// the first.
void CameraDetectionState::KeepNgFrame(int detect)
{
    if (!ValidDetect(detect))
        return;
    int& counter = ngCounter_[static_cast<size_t>(detect)];
    Located().copyTo(ngFrames_[static_cast<size_t>(detect)][static_cast<size_t>(counter % kNgRing)]);
    ++counter;
}

void CameraDetectionState::KeepNgFrame(int detect, const cv::Mat& located)
{
    if (!ValidDetect(detect) || located.empty())
        return;
    int& counter = ngCounter_[static_cast<size_t>(detect)];
    // Shares the pixels instead of copying them, so the caller must not write into that buffer
    // afterwards or the kept frame changes too.
    ngFrames_[static_cast<size_t>(detect)][static_cast<size_t>(counter % kNgRing)] = located;
    ++counter;
}

// slot is a position in the ring, not an age: once the ring has wrapped, slot 0 can be newer than
// slot 1.
const cv::Mat& CameraDetectionState::NgFrame(int detect, int slot) const
{
    static const cv::Mat none;
    if (!ValidDetect(detect) || slot < 0 || slot >= kNgRing)
        return none;
    return ngFrames_[static_cast<size_t>(detect)][static_cast<size_t>(slot)];
}

void CameraDetectionState::RebuildActiveMasks(const RegionParamSet& regions)
{
    for (int d = 0; d < kDetections; ++d) {
        auto& masks = activeMasks_[static_cast<size_t>(d)];
        masks.clear();
        const int count = regions.RegionCount(d);
        masks.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ROIInterface* shape = regions.Shape(d, i);
            // A region without a shape still gets an entry, an empty one, so that an index into
            // masks stays the region's index.
            masks.push_back(shape ? shape->ToMask() : cv::Mat());
        }
    }
}

// The reference is good only until the next RebuildActiveMasks, which clears the list it points
// into.
const cv::Mat& CameraDetectionState::ActiveMask(int detect, int region) const
{
    static const cv::Mat none;
    if (!ValidDetect(detect))
        return none;
    const auto& masks = activeMasks_[static_cast<size_t>(detect)];
    return region >= 0 && region < static_cast<int>(masks.size()) ? masks[static_cast<size_t>(region)] : none;
}

// Answers true unless a stored entry says 0, so unknown regions, and all regions after
// ResetResults, count as judged.
bool CameraDetectionState::RegionJudged(int detect, int region) const
{
    if (!ValidDetect(detect) || region < 0)
        return true;
    const auto& judged = judged_[static_cast<size_t>(detect)];
    return static_cast<size_t>(region) >= judged.size() || judged[static_cast<size_t>(region)] != 0;
}

// Resets the verdicts of the last judgement only; templates, ignore points, masks and the kept NG
// frames stay.
void CameraDetectionState::ResetResults()
{
    cameraOk = true;
    temperatureOk = true;
    finding = Finding::kJudged;
    nothingTaught = false;
    for (auto& outcomes : outcomes_)
        for (Outcome& outcome : outcomes)
            outcome.Clear();
    for (auto& judged : judged_)
        judged.clear();
}

// Sums what each matrix refers to, so a frame kept by KeepNgFrame without a copy is counted again
// if another image here shares its pixels.
int64_t CameraDetectionState::ImageBytes() const
{
    int64_t total = Bytes(raw_) + Bytes(aligned_) + Bytes(located_) + Bytes(single_) + Bytes(display_)
        + Bytes(overlay_);
    for (int d = 0; d < kDetections; ++d) {
        for (const cv::Mat& t : templates_[static_cast<size_t>(d)])
            total += Bytes(t);
        total += Bytes(ignore_[static_cast<size_t>(d)]);
        for (const cv::Mat& f : ngFrames_[static_cast<size_t>(d)])
            total += Bytes(f);
        for (const cv::Mat& m : activeMasks_[static_cast<size_t>(d)])
            total += Bytes(m);
    }
    return total;
}
