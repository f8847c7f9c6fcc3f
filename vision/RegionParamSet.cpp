/*
 * Holds one camera's regions in memory and moves them to and from its database table. Region i of
 * detection d is spread over parallel columns (p1 to kind) and shapes_[d][i]; the length of
 * shapes_[d] is the region count, so columns and shapes must change together. Loading empties the
 * set, then reads a detection's count row before its region rows. Saving writes the same rows back
 * and deletes those past the count in one transaction.
 */
#include "vision/RegionParamSet.h"

#include "vision/ClustomRect.h"

#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QtDebug>

#include <cstdint>

namespace {

QString DetectRowName(int detect)
{
    return QStringLiteral("detect%1").arg(detect);
}

QString RegionRowName(int detect, int region)
{
    return QStringLiteral("ROI%1-%2").arg(detect).arg(region);
}

// Executes a statement whose values are already bound; `what` only names the step in the log line.
bool Run(QSqlQuery& query, const char* what)
{
    if (query.exec())
        return true;
    qWarning() << "region table:" << what << "failed:" << query.lastError().text();
    return false;
}

// The stored value of a row, or a null string when the row is missing or unreadable.
QString SelectValue(QSqlQuery& select, const QString& name)
{
    select.bindValue(0, name);
    if (!Run(select, "select"))
        return QString();
    QString value;
    if (select.next())
        value = select.value(0).toString();
    // Ends the result, so the prepared select can be bound again for the next name; the text has
    // been copied out by now.
    select.finish();
    return value.isNull() ? QString() : value;
}

// Update a row, or insert it when the update found none.
bool WriteRow(QSqlQuery& update, QSqlQuery& insert, const QString& name, const QString& value)
{
    update.bindValue(0, value);
    update.bindValue(1, name);
    if (!Run(update, "update"))
        return false;
    // The table has no unique key, so inserting without this check would add a second row of the
    // same name.
    if (update.numRowsAffected() > 0)
        return true;
    insert.bindValue(0, name);
    insert.bindValue(1, value);
    return Run(insert, "insert");
}

// Shape for a counted region whose row is missing or damaged; LoadRegionTable sets the matching
// kind and parameters itself.
std::unique_ptr<ROIInterface> DefaultRegionShape()
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setTopLeft(QPoint(50, 50));
    shape->setBottomRight(QPoint(100, 100));
    return shape;
}

} // namespace

RegionParamSet::RegionParamSet(int cameraIndex)
    : camera(cameraIndex)
{ }

RegionParamSet::~RegionParamSet() = default;

QString RegionParamSet::TableName(int cameraIndex)
{
    return QStringLiteral("cammer%1").arg(cameraIndex);
}

// "if not exists" lets loading and saving both run this first without harm to a filled table.
QString RegionParamSet::CreateTableStatement(int cameraIndex)
{
    return QStringLiteral("create table if not exists %1 (name text, value text)")
        .arg(TableName(cameraIndex));
}

// Checks the array bounds only, not whether the region exists; code that touches shapes_ must
// compare with RegionCount as well.
bool RegionParamSet::ValidIndex(int detect, int region)
{
    return detect >= 0 && detect < kDetections && region >= 0 && region < kMaxRegions;
}

int RegionParamSet::RegionCount(int detect) const
{
    if (detect < 0 || detect >= kDetections)
        return 0;
    return static_cast<int>(shapes_[detect].size());
}

// The set keeps ownership: the pointer dies when the region is removed, its detection cleared or
// overwritten, or the set reloaded.
ROIInterface* RegionParamSet::Shape(int detect, int region) const
{
    if (!ValidIndex(detect, region) || region >= RegionCount(detect))
        return nullptr;
    return shapes_[detect][region].get();
}

// Takes the shape over even on failure, when it is destroyed on return. The output choice is not a
// parameter: the region gets the one already standing at its index.
bool RegionParamSet::AppendRegion(
    int detect, std::unique_ptr<ROIInterface> shape, int p1Value, int p2Value, int p3Value, int functionValue)
{
    if (detect < 0 || detect >= kDetections || !shape || RegionCount(detect) >= kMaxRegions)
        return false;
    const int i = RegionCount(detect);
    p1[detect][i] = p1Value;
    p2[detect][i] = p2Value;
    p3[detect][i] = p3Value;
    function[detect][i] = functionValue;
    // The kind must be read before the next line moves the shape away.
    kind[detect][i] = shape->ShapeKind();
    shapes_[detect].push_back(std::move(shape));
    return true;
}

void RegionParamSet::RemoveRegion(int detect, int region)
{
    if (!ValidIndex(detect, region) || region >= RegionCount(detect))
        return;
    // Taken before the erase below. With 4 regions and region 1 removed, slots 2 and 3 move to 1
    // and 2, and slot 3 returns to 0, which matters because IsEqual compares whole arrays.
    const int count = RegionCount(detect);
    for (RegionValues* values : {&p1, &p2, &p3, &function, &kind}) {
        auto& row = (*values)[detect];
        std::move(row.begin() + region + 1, row.begin() + count, row.begin() + region);
        row[count - 1] = 0;
    }
    // All detections share one list of output choices, so removing a region elsewhere must not
    // shift detection 0's choices.
    if (detect == 0) {
        std::move(
            outputChoice.begin() + region + 1, outputChoice.begin() + count, outputChoice.begin() + region);
        outputChoice[count - 1] = 0;
    }
    shapes_[detect].erase(shapes_[detect].begin() + region);
}

// Dropping the shapes makes the count 0; the column values stay in place until AppendRegion or a
// load overwrites them.
void RegionParamSet::ClearDetection(int detect)
{
    if (detect < 0 || detect >= kDetections)
        return;
    shapes_[detect].clear();
}

void RegionParamSet::CopyDetection(int from, int to)
{
    // Copying a detection onto itself is refused, since the clear below would destroy the source
    // shapes.
    if (from < 0 || from >= kDetections || to < 0 || to >= kDetections || from == to)
        return;
    shapes_[to].clear();
    for (const auto& shape : shapes_[from])
        shapes_[to].push_back(CloneShape(*shape));
    p1[to] = p1[from];
    p2[to] = p2[from];
    p3[to] = p3[from];
    function[to] = function[from];
    kind[to] = kind[from];
}

bool RegionParamSet::LoadRegionTable(QSqlDatabase db, int imageWidth, int imageHeight)
{
    for (auto& list : shapes_)
        list.clear();
    // Slots past the loaded counts must read 0, not values of the previous set.
    reserved = {};
    p1 = p2 = p3 = function = kind = RegionValues{};
    outputChoice = {};

    const QString table = TableName(camera);
    QSqlQuery query(db);
    // A failure is only logged: loading goes on, and rows that cannot be read are treated as
    // missing.
    if (!query.exec(CreateTableStatement(camera)))
        qWarning() << "region table" << table << "cannot be created:" << query.lastError().text();
    // One transaction makes the row inserts of a fresh table cheap; loading works without it.
    const bool inTransaction = db.transaction();

    // Prepared after the table exists, and reused for all detections and regions with new bound
    // names.
    QSqlQuery select(db);
    select.prepare(QStringLiteral("select value from %1 where name=?").arg(table));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table));

    bool clean = true;
    std::array<bool, kMaxRegions> outputFromDetection0{};
    const QJsonObject imageSize{
        {QStringLiteral("width"), imageWidth}, {QStringLiteral("height"), imageHeight}};

    for (int d = 0; d < kDetections; ++d) {
        int count = 0;
        const QString detectValue = SelectValue(select, DetectRowName(d));
        if (detectValue.isNull()) {
            insert.bindValue(0, DetectRowName(d));
            insert.bindValue(1, QStringLiteral("0"));
            Run(insert, "insert");
        } else {
            QString text = detectValue;
            QTextStream stream(&text, QIODevice::ReadOnly);
            // A fixed base stops prefix detection, which would read "010" as octal 8 instead of
            // 10.
            stream.setIntegerBase(10);
            stream >> count;
            // A row with fewer than nine numbers leaves the remaining reserved values at 0.
            for (int& value : reserved[d]) {
                value = 0;
                stream >> value;
            }
        }
        // The unsigned cast catches negative counts with the same comparison: -1 becomes a huge
        // number and fails, 50 passes, 51 fails. It also keeps the loop below inside the 50-slot
        // arrays.
        if (static_cast<unsigned>(count) > static_cast<unsigned>(kMaxRegions)) {
            qWarning() << "region table" << table << "row" << DetectRowName(d) << "counts" << count
                       << "regions; loading none";
            clean = false;
            count = 0;
        }

        for (int i = 0; i < count; ++i) {
            const QString rowName = RegionRowName(d, i);
            QString value = SelectValue(select, rowName);
            std::unique_ptr<ROIInterface> shape;
            int output = 0;
            if (!value.isNull()) {
                QTextStream stream(&value, QIODevice::ReadOnly);
                stream.setIntegerBase(10);
                int pointCount = 0;
                // The order must match RegionRowValue. The seventh number, pointCount, is already
                // the first one of the shape's text.
                stream >> p1[d][i] >> p2[d][i] >> p3[d][i] >> function[d][i] >> kind[d][i] >> output
                    >> pointCount;
                // Choices outside 0..8, negative ones included, fall back to 0.
                if (static_cast<unsigned>(output) >= static_cast<unsigned>(kOutputChoices))
                    output = 0;
                shape = CreateShape(kind[d][i]);
                QJsonObject context = imageSize;
                context.insert(QStringLiteral("pointCount"), pointCount);
                // The shape continues on the same stream, just behind pointCount, so the numbers
                // above must have been consumed first.
                if (shape->ReadText(stream, context)) {
                    shape->Normalize();
                } else {
                    qWarning() << "region table" << table << "row" << rowName
                               << "is damaged; using the default region";
                    clean = false;
                    shape.reset();
                }
            }
            if (shape) {
                // Only detection 0 uses the output choice: its row wins over the other detections'.
                if (d == 0 || !outputFromDetection0[i])
                    outputChoice[i] = output;
                // Detection 0 is visited first, so its flags stand before the others are read. At
                // an index where it has no readable row, the last detection that has one decides:
                // with region 2 in detections 3 and 5, the choice comes from 5.
                if (d == 0)
                    outputFromDetection0[i] = true;
            } else {
                // Also overwrites whatever a damaged row had filled in. A missing row gets the
                // same defaults, but does not make the load return false.
                p1[d][i] = 3;
                p2[d][i] = 25;
                p3[d][i] = 100;
                function[d][i] = kFunctionDefect;
                kind[d][i] = ROIInterface::kRectangle;
                shape = DefaultRegionShape();
            }
            // Pushed on both paths, so that shape i stays aligned with column slot i.
            shapes_[d].push_back(std::move(shape));
        }
    }
    if (inTransaction && !db.commit())
        qWarning() << "region table" << table << "commit after loading failed:" << db.lastError().text();
    return clean;
}

// The space after the output choice separates it from the shape's text. A default region starts "3
// 25 100 0", followed by kind and output. The choice is stored per index, so region i of different
// detections writes the same one.
QString RegionParamSet::RegionRowValue(int d, int i) const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 ")
               .arg(p1[d][i])
               .arg(p2[d][i])
               .arg(p3[d][i])
               .arg(function[d][i])
               .arg(kind[d][i])
               .arg(outputChoice[i])
        + shapes_[d][i]->ToText();
}

bool RegionParamSet::SaveRegionTable(QSqlDatabase db) const
{
    const QString table = TableName(camera);
    QSqlQuery create(db);
    if (!create.exec(CreateTableStatement(camera))) {
        qWarning() << "region table" << table << "cannot be created:" << create.lastError().text();
        return false;
    }
    // Without a transaction a failure halfway would leave old and new rows mixed, so nothing is
    // written.
    if (!db.transaction()) {
        qWarning() << "region table" << table << "save cannot start a transaction:" << db.lastError().text();
        return false;
    }
    QSqlQuery update(db);
    QSqlQuery insert(db);
    QSqlQuery remove(db);
    bool ok = update.prepare(QStringLiteral("update %1 set value=? where name=?").arg(table))
        && insert.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(table))
        && remove.prepare(QStringLiteral("delete from %1 where name=?").arg(table));

    // `ok` is part of each loop condition: the first failed statement stops the writing and leads
    // to the rollback.
    for (int d = 0; ok && d < kDetections; ++d) {
        const int count = RegionCount(d);
        // Three regions with unused reserved values give "3 0 0 0 0 0 0 0 0", the nine numbers
        // loading expects.
        QStringList detectValues{QString::number(count)};
        for (int value : reserved[d])
            detectValues << QString::number(value);
        ok = WriteRow(update, insert, DetectRowName(d), detectValues.join(QLatin1Char(' ')));
        for (int i = 0; ok && i < count; ++i)
            ok = WriteRow(update, insert, RegionRowName(d, i), RegionRowValue(d, i));
        // Deletes the rows of regions that no longer exist: with 3 regions in detection 2, ROI2-3
        // to ROI2-49.
        for (int i = count; ok && i < kMaxRegions; ++i) {
            remove.bindValue(0, RegionRowName(d, i));
            ok = Run(remove, "delete");
        }
    }
    // A failed commit also falls through to the rollback.
    if (ok && db.commit())
        return true;
    qWarning() << "region table" << table << "not saved, kept as it was:" << db.lastError().text();
    db.rollback();
    return false;
}

void RegionParamSet::CopyFrom(const RegionParamSet& other)
{
    // Self-copy must stop here, because the loop clears each shape list before cloning from the
    // other set.
    if (&other == this)
        return;
    // The camera is copied too, so a later save goes to the other set's table.
    camera = other.camera;
    reserved = other.reserved;
    p1 = other.p1;
    p2 = other.p2;
    p3 = other.p3;
    function = other.function;
    kind = other.kind;
    outputChoice = other.outputChoice;
    for (int d = 0; d < kDetections; ++d) {
        shapes_[d].clear();
        for (const auto& shape : other.shapes_[d])
            shapes_[d].push_back(CloneShape(*shape));
    }
}

// Compares the plain arrays first, with all their slots, and the shapes only when those agree.
bool RegionParamSet::IsEqual(const RegionParamSet& other) const
{
    if (camera != other.camera || reserved != other.reserved || p1 != other.p1 || p2 != other.p2
        || p3 != other.p3 || function != other.function || kind != other.kind
        || outputChoice != other.outputChoice)
        return false;
    for (int d = 0; d < kDetections; ++d) {
        // Equal lengths are needed before the other set's list is indexed below.
        if (shapes_[d].size() != other.shapes_[d].size())
            return false;
        for (size_t i = 0; i < shapes_[d].size(); ++i) {
            if (!shapes_[d][i]->IsSameAs(*other.shapes_[d][i]))
                return false;
        }
    }
    return true;
}

QString RegionParamSet::LimitText(int detect, int region, bool allParameters, int systemAlarmArea) const
{
    if (!ValidIndex(detect, region))
        return QString();
    const size_t d = static_cast<size_t>(detect);
    const size_t i = static_cast<size_t>(region);
    // Keeps the low 16 bits as a signed number: 65546 (0x1000A) gives 10, and 65526 (0xFFF6) gives
    // -10.
    const auto lowHalf = [](int value) { return static_cast<int>(static_cast<int16_t>(value & 0xFFFF)); };
    switch (function[d][i]) {
    case kFunctionSimilarity:
        return QString::number(p2[d][i]);
    case kFunctionSpot:
        return QStringLiteral("%1--%2").arg(p2[d][i]).arg(p3[d][i]);
    case kFunctionTemperature:
        return QStringLiteral("%1--%2").arg(lowHalf(p2[d][i])).arg(lowHalf(p3[d][i]));
    case kFunctionDefect:
        return QString::number(allParameters ? p3[d][i] : systemAlarmArea);
    default:
        return QString::number(p3[d][i]);
    }
}
