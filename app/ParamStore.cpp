/*
 * Moves the program's numbered parameters between memory and the rows of table sysparam in an
 * SQLite file. One table of row names and parameter numbers drives both directions: load walks it
 * to split each row's text into numbers, save walks it to build the same text again. Loading ends
 * with a fixed sequence, the password digest, the range corrections, then the detection settings
 * computed from the corrected values, and that sequence also runs when no file is open. The class
 * keeps the connection's name and fetches the Qt connection by it where needed, so open must
 * succeed before rows are read or saved.
 */
#include "app/ParamStore.h"

#include "app/OperatorPassword.h"
#include "app/SystemParams.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace {

constexpr int S = ParamStore::kSpare;
constexpr int L = ParamStore::kLanguage;
// Backs every spare position: a row with several of them writes the same value several times, and
// on loading the last one read wins.
constexpr int kSpareParam = 201;

// Both ends are included: range(72, 79) gives the eight numbers 72 to 79.
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

// Keeps the parts in the order given, which becomes the order of the numbers in a stored row.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The cast lets one comparison catch both ends: -1 becomes 4294967295 and so lies above a limit of
// 10000, while a value equal to the limit passes.
bool above(int32_t value, uint32_t limit)
{
    return static_cast<uint32_t>(value) > limit;
}

// Both bounds are allowed values. A negative value turns into a huge unsigned one and fails on the
// high side, even where low is 0.
bool outside(int32_t value, uint32_t low, uint32_t high)
{
    const auto v = static_cast<uint32_t>(value);
    return v < low || v > high;
}

// Counterpart of readRow: one number per position in the same order, so a saved row reads back
// into the same parameters.
QString rowText(const ParamStore::Row& row, const SystemParams& params, int language)
{
    QStringList values;
    for (int position : row.positions) {
        if (position == S)
            values << QString::number(params[kSpareParam]);
        else if (position == L)
            values << QString::number(language);
        else
            values << QString::number(params[position]);
    }
    return values.join(QLatin1Char(' '));
}

} // namespace

// A number is known in the file by its place in the row alone, so inserting, dropping or
// reordering an entry shifts the meaning of the later numbers in files already written; an entry
// appended at the end reads as 0 from them. A group of eight may be spread over rows: parameters 0
// to 7 lie in exposeTime (0 to 3), system5 (4, 5) and system6 (6, 7). Values set at load, such as
// 113 to 117, 119 to 122 and 190, have no place here.
const std::vector<ParamStore::Row>& ParamStore::rows()
{
    // Built on the first call and shared afterwards. Joined rows list their parts in file order:
    // system8 has 1 + 8 + 8 + 3 = 20 positions.
    static const std::vector<Row> table = {
        {"trigInDelay", range(72, 79), false},
        {"exposeTime", range(0, 3), false},
        {"adjustPlus", range(8, 11), false},
        {"numFailDetect", {189, 191, 193, 194, S, 195, 196, 199}, false},
        {"numAllDetect", range(32, 39), false},
        {"isPswUsed", {131}, false},
        {"system1", {118, 133, 127, 129, 128, 192, 143, 137, S}, false},
        {"system2", {130, 135, 185, 136, 144, 145, 152, 154, 151, 161, 162, S, L, 173, 174, 138, 139, 146},
            false},
        {"system3", {153, 164, 140, 165, 166, 167, 168, 169, 141, 171, 170}, false},
        {"system4", {132, 149, 150}, false},
        {"sharp", range(16, 19), false},
        {"contrast", range(24, 27), false},
        {"system5", {4, 5, 12, 13, 20, 21, 28, 29, 156, 200, 157, 306, 158}, false},
        {"system6", {6, 7, 14, 15, 22, 23, 30, 31, 147, 172, 178, 163}, false},
        {"system7",
            {181, 182, 183, 186, 108, 109, 110, 184, 111, 188, 175, 227, 176, S, 112, 148, S, S, S, 197},
            true},
        {"system8", join({{228}, range(239, 246), range(249, 256), {155, 177, 179}}), true},
        {"system9", join({range(229, 236), {S, 198}, range(56, 63), {S, 187}}), true},
        {"system10", join({range(270, 277), range(280, 287), range(64, 67)}), true},
        {"system11", join({range(308, 315), range(324, 331), range(68, 71)}), true},
        {"system12", join({{180}, range(341, 348), {159, 160, 307}, {S, S, S, S, S, S, S, S}}), true},
        {"mirror", range(40, 55), true},
    };
    return table;
}

ParamStore::ParamStore(const QString& connectionName)
    : connectionName_(connectionName)
{ }

ParamStore::~ParamStore()
{
    // removeDatabase wants no connection handle left in use; the one inside close() is gone by the
    // time it returns.
    close();
    QSqlDatabase::removeDatabase(connectionName_);
}

// The former file is closed first, so a failed open leaves the store closed instead of on the old
// file. The connection is registered once and reused by later calls.
bool ParamStore::open(const QString& fileName)
{
    close();
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
        ? QSqlDatabase::database(connectionName_, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    // Has to come before db.open(), because SQLite would create a file that does not exist.
    if (!QFileInfo(fileName).isFile()) {
        qWarning() << "parameter file" << fileName << "is missing; the built-in defaults apply";
        return false;
    }
    db.setDatabaseName(fileName);
    if (!db.open()) {
        qWarning() << "cannot open parameter file" << fileName << db.lastError().text();
        return false;
    }
    // SQLite opens any file; the first read tells whether it is a database.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        qWarning() << "parameter file" << fileName << "is not a database:" << probe.lastError().text()
                   << "- the built-in defaults apply and the file is left untouched";
        // The probe still refers to the connection, so it is emptied before the close.
        probe = QSqlQuery();
        db.close();
        return false;
    }
    return true;
}

bool ParamStore::hasDocumentedTables() const
{
    if (!isOpen())
        return false;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    const QStringList tables = db.tables();
    for (const QString& table : {QStringLiteral("sysparam"), QStringLiteral("cammer0")}) {
        if (!tables.contains(table)) {
            qWarning() << "parameter file" << db.databaseName() << "has no table" << table;
            return false;
        }
    }
    QSqlQuery rows(db);
    // count(*) yields a result row even for an empty table, so the number itself has to be tested
    // as well.
    if (!rows.exec(QStringLiteral("SELECT count(*) FROM sysparam")) || !rows.next()
        || rows.value(0).toInt() <= 0) {
        qWarning() << "parameter file" << db.databaseName() << "has no parameter rows";
        return false;
    }
    return true;
}

void ParamStore::close()
{
    // Covers a store that was never opened. Closing keeps the connection registered under its name
    // for the next open.
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen())
        db.close();
}

bool ParamStore::isOpen() const
{
    // The argument false stops Qt from opening the connection as a side effect of asking for it.
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

ParamStore::LoadResult ParamStore::load(SystemParams& params)
{
    LoadResult result;
    int language = 0;
    if (isOpen()) {
        result.readable = true;
        bool passwordDone = false;
        for (const Row& row : rows()) {
            if (!passwordDone && qstrcmp(row.name, "system1") == 0) {
                readPassword(params); // read between isPswUsed and system1
                passwordDone = true;
            }
            if (!readRow(row, params, language) && row.insertWhenMissing)
                insertMissingRow(row);
        }
    }
    // The order matters: deriveDetections reads parameters 189 and 191, which the corrections must
    // first bring into range. A stored 7 in 189 becomes 0 there and then yields 2 detections.
    hashClearOperatorPassword(params);
    applyLoadCorrections(params, language);
    result.language = language;
    result.detectCount = deriveDetections(params);
    return result;
}

// False leaves params and language untouched. Numbers beyond the row's positions are ignored, and
// positions beyond the numbers become 0: "10 20" in exposeTime sets parameters 0 to 3 to 10, 20,
// 0, 0.
bool ParamStore::readRow(const Row& row, SystemParams& params, int& language)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    const bool prepared = query.prepare(QStringLiteral("select value from sysparam where name=?"));
    query.addBindValue(QString::fromLatin1(row.name));
    if (!prepared || !query.exec()) {
        qWarning() << "cannot read parameter row" << row.name << query.lastError().text();
        return false;
    }
    if (!query.next())
        return false;

    const QStringList numbers
        = query.value(0).toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A fresh block supplies the fallback for text that is no number, as params may already hold
    // other values: "10 x 30 40" in exposeTime gives 10, the default of parameter 1, 30 and 40.
    const SystemParams defaults;
    for (size_t i = 0; i < row.positions.size(); ++i) {
        const int position = row.positions[i];
        bool ok = true;
        int32_t value = 0; // no number left at this position
        if (static_cast<int>(i) < numbers.size())
            value = numbers[static_cast<int>(i)].toInt(&ok);
        // ok stays true for a missing number, so this branch runs only where a text exists and the
        // index used in the message is valid.
        if (!ok) {
            qWarning() << "parameter row" << row.name << "position" << i + 1 << "holds"
                       << numbers[static_cast<int>(i)] << "which is not a 32-bit number; default kept";
            value = position == L ? 0 : defaults[position == S ? kSpareParam : position];
        }
        if (position == S)
            params[kSpareParam] = value;
        else if (position == L)
            language = value;
        else
            params[position] = value;
    }
    return true;
}

// The password in params stays as it is when the row is missing, unreadable or too long. A length
// equal to kPasswordBytes is already too long.
void ParamStore::readPassword(SystemParams& params)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.prepare(QStringLiteral("select value from sysparam where name=?"));
    query.addBindValue(QStringLiteral("password"));
    if (!query.exec() || !query.next())
        return;
    const QString stored = query.value(0).toString();
    if (stored.size() >= SystemParams::kPasswordBytes) {
        qWarning() << "stored password row is" << stored.size() << "characters long; ignored";
        return;
    }
    params.setPassword(stored.toLatin1());
}

// Writes one 0 per position, so the row has its full length and save, which only updates, finds it
// later.
void ParamStore::insertMissingRow(const Row& row)
{
    QStringList zeros;
    for (size_t i = 0; i < row.positions.size(); ++i)
        zeros << QStringLiteral("0");
    // Index 6 is parameter 110 in the system7 row; the two must stay in step if that row changes.
    if (qstrcmp(row.name, "system7") == 0)
        zeros[6] = QStringLiteral("1"); // output 3 (alarm) rests "close"
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    // Values go in by column order, so sysparam must have exactly two columns, name before value.
    const bool prepared = query.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
    query.addBindValue(QString::fromLatin1(row.name));
    query.addBindValue(zeros.join(QLatin1Char(' ')));
    if (!prepared || !query.exec())
        qWarning() << "cannot add missing parameter row" << row.name << query.lastError().text();
}

bool ParamStore::save(const SystemParams& params, int language)
{
    if (!isOpen()) {
        qWarning() << "parameters not saved: the parameter file is not open";
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        qWarning() << "parameters not saved:" << db.lastError().text();
        return false;
    }

    // Works on a copy, so params keeps what it holds. An empty password stays empty, and one
    // already hashed is not hashed a second time.
    QByteArray password = params.password();
    if (!password.isEmpty() && !isHashedOperatorPassword(password))
        password = hashOperatorPassword(password); // never a clear password on disk

    std::vector<std::pair<QString, QString>> updates;
    for (const Row& row : rows()) {
        updates.emplace_back(QString::fromLatin1(row.name), rowText(row, params, language));
        if (qstrcmp(row.name, "isPswUsed") == 0)
            updates.emplace_back(QStringLiteral("password"), QString::fromLatin1(password));
    }

    QSqlQuery query(db);
    query.prepare(QStringLiteral("update sysparam set value=? where name=?"));
    // After each exec, binding starts again at the first placeholder, so the value has to be added
    // before the name, as in the statement.
    for (const auto& [name, value] : updates) {
        query.addBindValue(value);
        query.addBindValue(name);
        if (!query.exec()) {
            qWarning() << "parameters not saved: row" << name << query.lastError().text();
            // The statement is released first so that no query is active when the transaction
            // ends; the commit below is prepared the same way.
            query = QSqlQuery();
            db.rollback();
            return false;
        }
        // SQLite counts a matched row even if its value does not change, so 0 means no row has
        // this name. That is only logged: the other rows are still committed and save returns
        // true.
        if (query.numRowsAffected() == 0)
            qWarning() << "parameter row" << name << "is missing from the file and was not saved";
    }
    query = QSqlQuery();
    if (!db.commit()) {
        qWarning() << "parameters not saved:" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// A value out of range is replaced by a fixed one, not by the nearest limit: 150 in parameter 135
// (1 to 100) becomes 10.
void ParamStore::applyLoadCorrections(SystemParams& p, int& language)
{
    for (int n = 113; n <= 117; ++n)
        p[n] = p[112]; // outputs 6..10 share the initial state of output 5

    // Camera settings lie in blocks of eight, the camera counted from 0 and added to the block's
    // first number: the gain of camera 2 is parameter 10.
    for (int camera = 0; camera < 8; ++camera) {
        if (above(p[0 + camera], 10000))
            p[0 + camera] = 30; // exposure
        if (above(p[8 + camera], 10000))
            p[8 + camera] = 32; // gain
        if (above(p[16 + camera], 10000))
            p[16 + camera] = 0; // clarity
        if (above(p[24 + camera], 10000))
            p[24 + camera] = 50; // "truth"
        if (above(p[32 + camera], 10000))
            p[32 + camera] = 70; // gamma
        if (above(p[64 + camera], 2))
            p[64 + camera] = 1; // thermal setting
    }

    // Only 0 and -1 are kept; a stored 1 becomes -1.
    if (p[129] != 0 && p[129] != -1)
        p[129] = -1;
    if (outside(p[135], 1, 100))
        p[135] = 10;
    for (int n : {136, 137, 141, 143, 144, 145, 192})
        if (above(p[n], 10000))
            p[n] = 0;
    // 0 is a value of its own here and is kept; otherwise 20 becomes 600 while 30 stays.
    if (p[138] != 0 && outside(p[138], 30, 9999))
        p[138] = 600;
    if (above(p[139], 100))
        p[139] = 12;
    if (above(p[140], 4))
        p[140] = 0;
    if (above(p[146], 100000000))
        p[146] = 60;
    if (outside(p[149], 1, 100))
        p[149] = 3;
    if (outside(p[150], 1, 100000))
        p[150] = 100;
    if (p[165] == 0 && p[166] == 0 && p[195] == 0 && p[196] == 0 && p[197] == 0 && p[199] == 0)
        p[165] = 1; // some detection algorithm is always on
    if (outside(p[174], 1, 8000))
        p[174] = 8000;
    if (above(p[181], 100))
        p[181] = 0;
    if (outside(p[185], 1, 100))
        p[185] = 3;
    if (above(p[189], 2))
        p[189] = 0;
    // Copied after 189 is corrected, so both hold 0 to 2.
    p[190] = p[189];
    if (above(p[191], 3))
        p[191] = 0;
    if (above(p[200], 180))
        p[200] = 0;
    if (above(p[201], 100000000))
        p[201] = 0;
    if (outside(p[228], 2, 8))
        p[228] = 2;

    if (outside(language, 0, 3))
        language = 0;
}

// Expects 189 and 191 as corrected. Machine type 0 gives 2 detections and leaves 121 and 122
// alone; the other types give 4. With type 1, side 1 and 133 set, 119 and 120 become 0, 121 and
// 122 become 1, 81 becomes 0 and 82 becomes 3.
int ParamStore::deriveDetections(SystemParams& p)
{
    const int machineType = p[189];
    const bool semiauto = p[118] != 0;
    const int productFlag = p[133] != 0 ? 1 : 0;
    int detectCount = 2;

    if (machineType == 0) {
        p[119] = p[133];
        p[120] = 1;
        p[81] = 0;
        p[82] = semiauto ? 2 : 0;
    } else {
        detectCount = 4;
        const int side = p[191];
        // Sides 2 and 3 are neither left nor right: both moulds stay enabled, both products follow
        // 133, and the side's input is 255.
        const bool left = side == 0;
        const bool right = side == 1;
        // Left product, left mould, right product, right mould.
        p[119] = right ? 0 : productFlag;
        p[120] = right ? 0 : 1;
        p[121] = left ? 0 : productFlag;
        p[122] = left ? 0 : 1;
        const int sideInput = left ? 0 : right ? 3 : 255;
        if (machineType == 1) {
            p[81] = 0;
            p[82] = left ? 2 : right ? 3 : 255;
        } else {
            // Here 82 follows 81 unless 118 is set: side 1 gives 3 for both, or 3 and 2 with 118
            // set.
            p[81] = sideInput;
            p[82] = semiauto ? 2 : p[81];
        }
    }
    p[290] = 4;
    return detectCount;
}
