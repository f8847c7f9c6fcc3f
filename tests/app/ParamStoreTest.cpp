/*
 * Checks how the parameter block travels between memory and the sysparam table of PARAM.db.
 * ParamStore::rows() says which parameter sits at which position of which row; save() writes by
 * that map, and load() reads by it, corrects values out of range and then derives the detection
 * parameters. The password has a row of its own outside the map, and the language is handed over
 * beside the block. The tests prepare the file directly, act through a ParamStore and look at the
 * rows again without it.
 */
#include "app/ParamStore.h"
#include "app/OperatorPassword.h"
#include "app/SystemParams.h"
#include "tests/app/SqliteFiles.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

const QString kFile = QStringLiteral("PARAM.db");

QString zeros(int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QStringLiteral("0");
    return values.join(QLatin1Char(' '));
}

// A parameter file with every row, all zeros unless `values` says otherwise.
void writeParamFile(const std::map<QString, QString>& values = {}, const QStringList& leaveOut = {})
{
    sqlitefiles::Rows rows;
    for (const ParamStore::Row& row : ParamStore::rows()) {
        const QString name = QString::fromLatin1(row.name);
        // By default a row gets as many zeros as it has positions, so it is complete unless a test
        // passes a shorter value.
        if (!leaveOut.contains(name))
            rows.emplace_back(name, values.count(name) ? values.at(name) : zeros(int(row.positions.size())));
        // The password is not in rows(), so it is added once, behind isPswUsed. Its default is an
        // empty text, since "0" would be a password.
        if (name == QLatin1String("isPswUsed") && !leaveOut.contains(QStringLiteral("password")))
            rows.emplace_back(QStringLiteral("password"),
                values.count(QStringLiteral("password")) ? values.at(QStringLiteral("password")) : "");
    }
    ASSERT_TRUE(sqlitefiles::writeTable(kFile, QStringLiteral("sysparam"), rows));
}

// Gives a null string when the row is absent, which is how the tests tell a missing row from a
// written one.
QString row(const QString& name)
{
    return sqlitefiles::value(kFile, QStringLiteral("sysparam"), name);
}

struct Loaded {
    SystemParams params;
    ParamStore::LoadResult result;
};

// The result of open() is not looked at, because load() must give a usable block for a bad file
// too. Tests that care about open() make their own store.
Loaded loadFile(const QString& file = kFile)
{
    Loaded loaded;
    ParamStore store;
    store.open(file);
    loaded.result = store.load(loaded.params);
    return loaded;
}

// The block after loading a file that holds nothing usable.
SystemParams correctedDefaults()
{
    // The corrections come first because the derivation reads parameters they may change, such as
    // the machine type (189).
    SystemParams params;
    int language = 0;
    ParamStore::applyLoadCorrections(params, language);
    ParamStore::deriveDetections(params);
    return params;
}

} // namespace

// Every documented row position, written from a block whose parameter N holds N
// (spares from 201, language 3).
TEST(ParamStore, SaveWritesEveryParameterAtItsRowPosition)
{
    writeParamFile();
    SystemParams params;
    for (int n = 0; n < SystemParams::kCount; ++n)
        params[n] = n;
    // An empty password is saved as an empty row. Any other text would be saved as a digest with a
    // random salt, which no fixed string can match.
    params.setPassword(QByteArray());
    {
        ParamStore store;
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.save(params, 3));
    }
    // These strings are the file format. If a number moves to another position, files already
    // saved load into the wrong parameters. The 3 in system2 is the language passed to save(), not
    // parameter 3.
    const std::map<QString, QString> expected = {
        {"trigInDelay", "72 73 74 75 76 77 78 79"},
        {"exposeTime", "0 1 2 3"},
        {"adjustPlus", "8 9 10 11"},
        {"sharp", "16 17 18 19"},
        {"contrast", "24 25 26 27"},
        {"numFailDetect", "189 191 193 194 201 195 196 199"},
        {"numAllDetect", "32 33 34 35 36 37 38 39"},
        {"isPswUsed", "131"},
        {"password", ""},
        {"system1", "118 133 127 129 128 192 143 137 201"},
        {"system2", "130 135 185 136 144 145 152 154 151 161 162 201 3 173 174 138 139 146"},
        {"system3", "153 164 140 165 166 167 168 169 141 171 170"},
        {"system4", "132 149 150"},
        {"system5", "4 5 12 13 20 21 28 29 156 200 157 306 158"},
        {"system6", "6 7 14 15 22 23 30 31 147 172 178 163"},
        {"system7", "181 182 183 186 108 109 110 184 111 188 175 227 176 201 112 148 201 201 201 197"},
        {"system8", "228 239 240 241 242 243 244 245 246 249 250 251 252 253 254 255 256 155 177 179"},
        {"system9", "229 230 231 232 233 234 235 236 201 198 56 57 58 59 60 61 62 63 201 187"},
        {"system10", "270 271 272 273 274 275 276 277 280 281 282 283 284 285 286 287 64 65 66 67"},
        {"system11", "308 309 310 311 312 313 314 315 324 325 326 327 328 329 330 331 68 69 70 71"},
        {"system12", "180 341 342 343 344 345 346 347 348 159 160 307 201 201 201 201 201 201 201 201"},
        {"mirror", "40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(value, row(name)) << name.toStdString();
    // One row for each entry of the table above, the password included.
    EXPECT_EQ(22, sqlitefiles::select(kFile, QStringLiteral("SELECT name FROM sysparam")).size())
        << "save never adds rows";
}

// The same file read back: every stored parameter lands where it came from, apart
// from the ones the load corrections and derivations own.
TEST(ParamStore, LoadReadsEveryPositionBackAndCorrectsOutOfRangeOnes)
{
    writeParamFile();
    SystemParams written;
    for (int n = 0; n < SystemParams::kCount; ++n)
        written[n] = n;
    written.setPassword(QByteArray());
    {
        ParamStore store;
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.save(written, 3));
    }
    const Loaded loaded = loadFile();
    EXPECT_EQ(3, loaded.result.language);
    EXPECT_EQ(2, loaded.result.detectCount);

    // With N stored in parameter N, many values lie outside their range: 135 is over 100 and
    // becomes 10. Machine type 189 falls back to 0, so 190 follows and the derivation runs for a
    // standard machine: 119 takes the product value 133, and 82 becomes 2 because 118 is not zero.
    std::map<int, int> corrected = {
        {129, -1}, {135, 10}, {139, 12}, {140, 0}, {149, 3}, {181, 0}, {185, 3}, {189, 0}, {190, 0}, {191, 0},
        {200, 0}, {228, 2}, {290, 4}, {119, 133}, {120, 1}, {81, 0}, {82, 2}, // semiauto (118) on
    };
    // Parameters 113 to 117 are no values of their own after a load; they copy 112, which holds
    // 112 here.
    for (int n = 113; n <= 117; ++n)
        corrected[n] = 112;
    // Only 1 and 2 are kept here, so 64 to 71 all become 1.
    for (int n = 64; n <= 71; ++n)
        corrected[n] = 1;

    // Collects the parameters the rows name. Negative positions are not parameter numbers and are
    // passed over; 201, which the spare positions carry, is added by hand so that it is checked in
    // any case.
    std::vector<int> stored;
    for (const ParamStore::Row& r : ParamStore::rows())
        for (int position : r.positions)
            if (position >= 0)
                stored.push_back(position);
    stored.push_back(201);
    for (int n : stored) {
        const int expected = corrected.count(n) ? corrected[n] : n;
        EXPECT_EQ(expected, loaded.params[n]) << "parameter " << n;
    }
    // Parameters no row holds keep their defaults.
    for (int n : {80, 89, 107, 142, 237, 238, 257, 258, 278, 279, 288, 289, 349})
        EXPECT_EQ(SystemParams()[n], loaded.params[n]) << "parameter " << n;
}

TEST(ParamStore, LoadSaveLoadGivesTheSameBlock)
{
    // Machine type 1 and side 2 make the derivation run for a two-colour machine, so the second
    // load must derive the same values again. The spare positions all hold 7 because they share
    // parameter 201. The password is clear in the file: the first load turns it into a digest and
    // the second one reads a digest.
    writeParamFile({{"trigInDelay", "5 10 15 20 25 30 35 40"},
        {"system2", "1 10 3 100 4 5 1 1 1 0 1 7 2 3 8000 600 12 60"},
        {"system7", "2 1 0 1 0 1 0 1 0 1 1 5 1 7 0 30 7 7 7 1"},
        {"system9", "0 1 -1 -1 -1 -1 -1 -1 7 1 5 6 7 8 9 10 11 12 7 1"}, {"numFailDetect", "1 2 0 1 7 1 0 1"},
        {"password", "2468"}});
    const Loaded first = loadFile();
    {
        ParamStore store;
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.save(first.params, first.result.language));
    }
    const Loaded second = loadFile();
    EXPECT_TRUE(first.params == second.params);
    EXPECT_EQ(first.result.language, second.result.language);
    EXPECT_EQ(first.result.detectCount, second.result.detectCount);
}

struct CorrectionCase {
    int parameter;
    int32_t stored;
    int32_t loaded;
};

class LoadCorrection : public testing::TestWithParam<CorrectionCase> { };

TEST_P(LoadCorrection, BringsStoredValueIntoRange)
{
    const CorrectionCase c = GetParam();
    SystemParams params;
    // The other parameters keep their defaults and no file is involved, so the result shows the
    // correction of this one value.
    params[c.parameter] = c.stored;
    int language = 0;
    ParamStore::applyLoadCorrections(params, language);
    EXPECT_EQ(c.loaded, params[c.parameter]);
}

// Pairs around a limit show that the limit itself is allowed: for 146, 100000000 stays and
// 100000001 becomes 60. The replacement is a value of its own and not the nearest limit: 138 with
// 10000 gives 600, not 9999. A negative value is treated like one that is too large, so 15 with -1
// gives 32, except where -1 has a meaning, as for 129.
INSTANTIATE_TEST_SUITE_P(ParamStore, LoadCorrection,
    testing::Values(
        // per-camera values: exposure, gain, clarity, truth, gamma, thermal setting
        CorrectionCase{0, 10001, 30}, CorrectionCase{7, 10000, 10000}, CorrectionCase{15, -1, 32},
        CorrectionCase{16, 10001, 0}, CorrectionCase{31, 20000, 50}, CorrectionCase{39, -70, 70},
        CorrectionCase{64, 3, 1}, CorrectionCase{71, 2, 2},
        // motion correction is 0 (on) or -1 (off)
        CorrectionCase{129, 5, -1}, CorrectionCase{129, -1, -1}, CorrectionCase{129, 0, 0},
        // template count 1..100
        CorrectionCase{135, 0, 10}, CorrectionCase{135, 101, 10}, CorrectionCase{135, 100, 100},
        CorrectionCase{135, -3, 10},
        // the "above 10000 becomes 0" group, negative counting as huge
        CorrectionCase{136, 10001, 0}, CorrectionCase{136, 10000, 10000}, CorrectionCase{137, -1, 0},
        CorrectionCase{141, 10001, 0}, CorrectionCase{143, 10001, 0}, CorrectionCase{144, -5, 0},
        CorrectionCase{145, 10001, 0}, CorrectionCase{192, 10001, 0},
        // screen off: 0 never, else 30..9999
        CorrectionCase{138, 20, 600}, CorrectionCase{138, 0, 0}, CorrectionCase{138, 30, 30},
        CorrectionCase{138, 9999, 9999}, CorrectionCase{138, 10000, 600}, CorrectionCase{138, -5, 600},
        CorrectionCase{139, 101, 12}, CorrectionCase{139, 100, 100}, CorrectionCase{140, 5, 0},
        CorrectionCase{140, 4, 4}, CorrectionCase{146, 100000001, 60}, CorrectionCase{146, -1, 60},
        CorrectionCase{146, 100000000, 100000000}, CorrectionCase{149, 0, 3}, CorrectionCase{149, 101, 3},
        CorrectionCase{150, 0, 100}, CorrectionCase{150, 100001, 100}, CorrectionCase{150, 100000, 100000},
        CorrectionCase{174, 0, 8000}, CorrectionCase{174, 8001, 8000}, CorrectionCase{174, 1, 1},
        CorrectionCase{181, 101, 0}, CorrectionCase{181, 100, 100}, CorrectionCase{185, 0, 3},
        CorrectionCase{185, -1, 3}, CorrectionCase{189, 3, 0}, CorrectionCase{189, -1, 0},
        CorrectionCase{189, 2, 2}, CorrectionCase{191, 4, 0}, CorrectionCase{191, 3, 3},
        CorrectionCase{200, 181, 0}, CorrectionCase{200, 180, 180}, CorrectionCase{201, 100000001, 0},
        CorrectionCase{228, 1, 2}, CorrectionCase{228, 9, 2}, CorrectionCase{228, 8, 8}));

TEST(ParamStore, MachineTypeAsEditedFollowsTheCorrectedMachineType)
{
    SystemParams params;
    // 7 is no machine type, so 189 becomes 0. 190 has to follow that corrected value, not the 7
    // and not its own 1.
    params[189] = 7;
    params[190] = 1;
    int language = 0;
    ParamStore::applyLoadCorrections(params, language);
    EXPECT_EQ(0, params[190]);
    // Only 189 is set this time; 190 still holds 0 from the first call and must be copied again.
    params[189] = 2;
    ParamStore::applyLoadCorrections(params, language);
    EXPECT_EQ(2, params[190]);
}

TEST(ParamStore, OutputFiveStateIsCopiedToOutputsSixToTen)
{
    SystemParams params;
    // The default of 112 is 1, so a 0 in 113 to 117 can only come from the copy.
    params[112] = 0;
    int language = 0;
    ParamStore::applyLoadCorrections(params, language);
    for (int n = 113; n <= 117; ++n)
        EXPECT_EQ(0, params[n]) << n;
}

TEST(ParamStore, DefectDetectionSwitchesOnOnlyWhenEveryAlgorithmIsOff)
{
    // Each of the five is switched on alone, because one is enough to keep 165 at 0. In a new
    // block all of them are off, and there 165 is turned on.
    for (int other : {166, 195, 196, 197, 199}) {
        SystemParams params;
        params[other] = 1;
        int language = 0;
        ParamStore::applyLoadCorrections(params, language);
        EXPECT_EQ(0, params[165]) << "with " << other << " on";
    }
    SystemParams allOff;
    int language = 0;
    ParamStore::applyLoadCorrections(allOff, language);
    EXPECT_EQ(1, allOff[165]);
}

TEST(ParamStore, DisplayLanguageOutsideTheFourBecomesSimplifiedChinese)
{
    // Valid languages are 0 to 3. 4 is the first value above them and -1 the first below, and both
    // become 0.
    for (const auto& [stored, loaded] :
        std::vector<std::pair<int, int>>{{5, 0}, {-1, 0}, {4, 0}, {3, 3}, {1, 1}}) {
        SystemParams params;
        int language = stored;
        ParamStore::applyLoadCorrections(params, language);
        EXPECT_EQ(loaded, language) << stored;
    }
}

// The inputs go into parameters 189, 191, 118 and 133. The second line is what the derivation must
// return and leave in the parameters named.
struct DerivationCase {
    const char* what;
    int machineType, side, semiauto, product;
    int detectCount, p119, p120, p121, p122, p81, p82;
};

class DetectionDerivation : public testing::TestWithParam<DerivationCase> { };

TEST_P(DetectionDerivation, FollowsMachineTypeSideAndSemiauto)
{
    const DerivationCase c = GetParam();
    SystemParams params;
    params[189] = c.machineType;
    params[191] = c.side;
    params[118] = c.semiauto;
    params[133] = c.product;
    params[121] = params[122] = -9; // untouched on a standard machine
    EXPECT_EQ(c.detectCount, ParamStore::deriveDetections(params));
    EXPECT_EQ(c.p119, params[119]);
    EXPECT_EQ(c.p120, params[120]);
    EXPECT_EQ(c.p121, params[121]);
    EXPECT_EQ(c.p122, params[122]);
    EXPECT_EQ(c.p81, params[81]);
    EXPECT_EQ(c.p82, params[82]);
    // 290 is 4 in every case, also on a standard machine, where the returned count is 2.
    EXPECT_EQ(4, params[290]);
}

// With machine types 1 and 2 the side chooses the pair: 0 fills 119 and 120, 1 fills 121 and 122,
// and 2 or 3 fill both. The first of each pair is the product flag, so side 3 without a product
// gives 0 1 0 1. Semiauto changes the two-colour result nowhere here, but it turns 82 from 0 into
// 2 on a standard machine.
INSTANTIATE_TEST_SUITE_P(ParamStore, DetectionDerivation,
    testing::Values(DerivationCase{"standard", 0, 0, 0, 1, 2, 1, 1, -9, -9, 0, 0},
        DerivationCase{"standard semiauto no product", 0, 0, 1, 0, 2, 0, 1, -9, -9, 0, 2},
        DerivationCase{"two-colour left", 1, 0, 0, 1, 4, 1, 1, 0, 0, 0, 2},
        DerivationCase{"two-colour right", 1, 1, 1, 1, 4, 0, 0, 1, 1, 0, 3},
        DerivationCase{"two-colour both", 1, 2, 0, 1, 4, 1, 1, 1, 1, 0, 255},
        DerivationCase{"two-colour all (3) no product", 1, 3, 0, 0, 4, 0, 1, 0, 1, 0, 255},
        DerivationCase{"two-colour product flag is 0 or 1", 1, 2, 0, 7, 4, 1, 1, 1, 1, 0, 255},
        DerivationCase{"turntable left", 2, 0, 0, 1, 4, 1, 1, 0, 0, 0, 0},
        DerivationCase{"turntable right", 2, 1, 0, 1, 4, 0, 0, 1, 1, 3, 3},
        DerivationCase{"turntable both semiauto", 2, 2, 1, 1, 4, 1, 1, 1, 1, 255, 2}),
    [](const testing::TestParamInfo<DerivationCase>& info) {
        // Test names may hold only letters, digits and underscores, so "two-colour left" becomes
        // two_colour_left. The cast is needed because isalnum() is undefined for negative char
        // values.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ParamStore, NewerRowsMissingFromAnOlderFileAreAddedOlderOnesAreNot)
{
    // The text each added row must have. system7 is the only one that is not all zeros: its
    // seventh number is 1.
    const std::map<QString, QString> inserted = {
        {"system7", "0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"system8", zeros(20)},
        {"system9", zeros(20)},
        {"system10", zeros(20)},
        {"system11", zeros(20)},
        {"system12", zeros(20)},
        {"mirror", zeros(16)},
    };
    // Two older rows are left out as well, to show that load() adds only the newer ones.
    QStringList leaveOut = {QStringLiteral("trigInDelay"), QStringLiteral("system2")};
    for (const auto& entry : inserted)
        leaveOut << entry.first;
    writeParamFile({}, leaveOut);

    const Loaded loaded = loadFile();
    for (const auto& [name, value] : inserted)
        EXPECT_EQ(value, row(name)) << name.toStdString();
    EXPECT_TRUE(row(QStringLiteral("trigInDelay")).isNull());
    EXPECT_TRUE(row(QStringLiteral("system2")).isNull());
    // Parameters of missing rows keep their built-in defaults.
    for (int n : {108, 109, 110, 111, 112})
        EXPECT_EQ(1, loaded.params[n]) << n;
    EXPECT_EQ(2, loaded.params[228]);
    EXPECT_EQ(30, loaded.params[307]);

    ParamStore store;
    ASSERT_TRUE(store.open());
    // An UPDATE that finds no row is not an error in SQL, so the save succeeds although
    // trigInDelay has nowhere to go.
    EXPECT_TRUE(store.save(loaded.params, 0));
    EXPECT_TRUE(row(QStringLiteral("trigInDelay")).isNull()) << "save never inserts";
}

TEST(ParamStore, RowWithTooFewNumbersReadsZeroForTheRest)
{
    // Numbers that are missing count as 0, unlike text that is no number, which leaves the
    // default. The empty system4 therefore gives 0 for 149, and the correction makes it 3.
    writeParamFile({{"trigInDelay", "5 10"}, {"system4", ""}});
    const Loaded loaded = loadFile();
    EXPECT_EQ(5, loaded.params[72]);
    EXPECT_EQ(10, loaded.params[73]);
    for (int n = 74; n <= 79; ++n)
        EXPECT_EQ(0, loaded.params[n]);
    EXPECT_EQ(3, loaded.params[149]) << "empty row reads 0, then corrected";
}

struct BadNumberCase {
    QString value; // the trigInDelay row
    int32_t first; // parameter 72
    int32_t second; // parameter 73
};

class NonNumber : public testing::TestWithParam<BadNumberCase> { };

TEST_P(NonNumber, KeepsTheDefaultAtThatPositionOnly)
{
    writeParamFile({{"trigInDelay", GetParam().value}});
    const Loaded loaded = loadFile();
    EXPECT_EQ(GetParam().first, loaded.params[72]);
    EXPECT_EQ(GetParam().second, loaded.params[73]);
    EXPECT_EQ(8, loaded.params[79]) << "later positions still read";
}

// A number counts only as a whole: 1x is not read as 1, and 99999999999 does not fit into 32 bits,
// so both leave the default 0. The two ends of the 32-bit range are accepted. A tab or a double
// space separates like a single space and creates no extra position.
INSTANTIATE_TEST_SUITE_P(ParamStore, NonNumber,
    testing::Values(BadNumberCase{"abc 10 0 0 0 0 0 8", 0, 10}, BadNumberCase{"5 1x 0 0 0 0 0 8", 5, 0},
        BadNumberCase{"99999999999 10 0 0 0 0 0 8", 0, 10},
        BadNumberCase{"-2147483648 2147483647 0 0 0 0 0 8", INT32_MIN, INT32_MAX},
        BadNumberCase{"5\t10  0 0 0 0 0 8", 5, 10}));

TEST(ParamStore, NegativeAndHugeStoredValuesAreCorrectedLikeUnsignedOnes)
{
    // Counted from zero, position 1 is 135, 3 is 136, 12 the language, 14 is 174, and 15 to 17 are
    // 138, 139 and 146. 4294967296 is 2^32, one more than 32 bits can hold.
    writeParamFile({{"system2", "0 -1 3 4294967296 0 0 0 0 0 0 0 0 9 0 -8000 20 -12 -1"}});
    const Loaded loaded = loadFile();
    EXPECT_EQ(10, loaded.params[135]);
    EXPECT_EQ(0, loaded.params[136]) << "not a 32-bit number: default";
    EXPECT_EQ(8000, loaded.params[174]);
    EXPECT_EQ(600, loaded.params[138]);
    EXPECT_EQ(12, loaded.params[139]);
    EXPECT_EQ(60, loaded.params[146]);
    EXPECT_EQ(0, loaded.result.language);
}

TEST(ParamStore, FileThatIsNotADatabaseLoadsDefaultsAndIsLeftUntouched)
{
    // 200 times 27 bytes make 5400, well past SQLite's 100-byte header, so the file fails by its
    // content and not by being short.
    const QByteArray garbage = QByteArray("this is not an SQLite file\n").repeated(200);
    ASSERT_TRUE(testsupport::writeFile(kFile, garbage));
    SystemParams params;
    ParamStore store;
    EXPECT_FALSE(store.open());
    // load() is called although open() failed: it must still fill the block with corrected
    // defaults, while save() below has to refuse.
    const ParamStore::LoadResult result = store.load(params);
    EXPECT_FALSE(result.readable);
    EXPECT_TRUE(params == correctedDefaults());
    EXPECT_EQ(2, result.detectCount);
    EXPECT_FALSE(store.save(params, 0));
    EXPECT_EQ(garbage, testsupport::readFile(kFile));
}

TEST(ParamStore, MissingFileIsNotCreated)
{
    ParamStore store;
    // SQLite normally creates a missing file when it opens one, so the store has to prevent that
    // itself.
    EXPECT_FALSE(store.open());
    SystemParams params;
    store.load(params);
    EXPECT_TRUE(params == correctedDefaults());
    EXPECT_FALSE(QFileInfo::exists(kFile));
}

TEST(ParamStore, DatabaseWithoutTheTableLoadsDefaults)
{
    ASSERT_TRUE(sqlitefiles::run(kFile, QStringLiteral("CREATE TABLE other(x)")));
    const Loaded loaded = loadFile();
    // readable speaks of the database, not of its contents: the file opens, so it is true although
    // no parameter could be read.
    EXPECT_TRUE(loaded.result.readable);
    EXPECT_TRUE(loaded.params == correctedDefaults());
}

// A failing row aborts the whole save: the file keeps every old row.
TEST(ParamStore, SaveThatFailsHalfwayChangesNothing)
{
    writeParamFile({{"trigInDelay", "1 2 3 4 5 6 7 8"}});
    // Makes the UPDATE of system5 fail while other rows can be written. Without one transaction
    // around them all, the rows written before it would keep their new values.
    ASSERT_TRUE(sqlitefiles::run(kFile,
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON sysparam "
                       "WHEN NEW.name = 'system5' BEGIN SELECT RAISE(ABORT, 'no'); END")));
    Loaded loaded = loadFile();
    // Changes two rows, 72 in trigInDelay and 307 in system12, so that both would show a save that
    // was only partly undone.
    loaded.params[72] = 50;
    loaded.params[307] = 45;
    ParamStore store;
    ASSERT_TRUE(store.open());
    EXPECT_FALSE(store.save(loaded.params, 0));
    EXPECT_EQ(QStringLiteral("1 2 3 4 5 6 7 8"), row(QStringLiteral("trigInDelay")));
    EXPECT_EQ(zeros(20), row(QStringLiteral("system12")));
}

TEST(ParamStore, PasswordOfOneHundredCharactersIsIgnored)
{
    // A password that is too long is dropped and not cut, since the first 99 characters would be a
    // different password. 99 is the longest that is kept.
    writeParamFile({{"password", QString(100, QLatin1Char('7'))}});
    EXPECT_TRUE(loadFile().params.password().isEmpty());

    // The second table is written to a new file, so nothing of the first password is left.
    QFile::remove(kFile);
    writeParamFile({{"password", QString(99, QLatin1Char('7'))}});
    const Loaded loaded = loadFile();
    EXPECT_TRUE(passwordMatches(loaded.params, QString(99, QLatin1Char('7'))));
}

TEST(ParamStore, ClearPasswordOfAnOlderFileLogsInAndIsStoredHashedAtTheNextSave)
{
    // The quote would end an SQL string if the value were pasted into the statement. It also has
    // to count in the comparison, so 1234 is refused below.
    writeParamFile({{"password", "12'34"}});
    Loaded loaded = loadFile();
    EXPECT_NE(QByteArray("12'34"), loaded.params.password()) << "no clear text kept in memory";
    EXPECT_TRUE(passwordMatches(loaded.params, QStringLiteral("12'34")));
    EXPECT_FALSE(passwordMatches(loaded.params, QStringLiteral("1234")));
    EXPECT_EQ(QStringLiteral("12'34"), row(QStringLiteral("password"))) << "loading alone writes nothing";

    {
        ParamStore store;
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(store.save(loaded.params, 0));
    }
    const QString stored = row(QStringLiteral("password"));
    EXPECT_FALSE(stored.contains(QStringLiteral("12'34")));
    EXPECT_TRUE(isHashedOperatorPassword(stored.toLatin1()));
    EXPECT_LT(stored.size(), SystemParams::kPasswordBytes);
    // A fresh load from the file shows that the saved digest, and not just the one in memory,
    // accepts the old password.
    EXPECT_TRUE(passwordMatches(loadFile().params, QStringLiteral("12'34")));
}

TEST(ParamStore, ClearPasswordSetInMemoryIsNeverWrittenInTheClear)
{
    writeParamFile();
    SystemParams params;
    // This puts clear text into the block without the hashing that load() does, so save() has to
    // hash it on the way out.
    params.setPassword("8642");
    ParamStore store;
    ASSERT_TRUE(store.open());
    ASSERT_TRUE(store.save(params, 0));
    EXPECT_TRUE(isHashedOperatorPassword(row(QStringLiteral("password")).toLatin1()));
}

// The shipped default group: a complete file for a standard machine.
TEST(ParamStore, FactoryFileLoadsWithoutCorrectionsAsAStandardMachine)
{
    const QString factory = testsupport::binaryDir() + QStringLiteral("/paraGroup/default/PARAM.db");
    // Works on a copy, so the shipped file stays as it is. QFile::copy() does not overwrite, so
    // PARAM.db must not exist yet.
    ASSERT_TRUE(QFile::copy(factory, kFile)) << factory.toStdString();
    // Read before the load, because load() adds newer rows that are missing; an equal list
    // afterwards means that it had nothing to add.
    const QStringList rowsBefore
        = sqlitefiles::select(kFile, QStringLiteral("SELECT name, value FROM sysparam"));
    const Loaded loaded = loadFile();
    EXPECT_EQ(rowsBefore, sqlitefiles::select(kFile, QStringLiteral("SELECT name, value FROM sysparam")))
        << "no row is missing";
    EXPECT_EQ(0, loaded.result.language);
    EXPECT_EQ(2, loaded.result.detectCount);

    // Every value is already in range: the corrections change nothing.
    SystemParams again = loaded.params;
    int language = loaded.result.language;
    ParamStore::applyLoadCorrections(again, language);
    EXPECT_TRUE(again == loaded.params);

    const SystemParams& p = loaded.params;
    EXPECT_EQ(0, p[189]) << "standard machine";
    // 119 and 120 are in no row but are derived at each load. On a standard machine 119 copies the
    // product parameter, so 1 here means that 133 is 1 in the file.
    EXPECT_EQ(1, p[119]);
    EXPECT_EQ(1, p[120]);
    EXPECT_GT(p[72], 0);
    EXPECT_GT(p[73], 0);
    EXPECT_EQ(1, p[165]);
    EXPECT_TRUE(p.password().isEmpty());
    for (int n = 108; n <= 117; ++n)
        EXPECT_EQ(1, p[n]) << "outputs rest closed";

    // The same file holds a table for each of the eight cameras, cammer0 to cammer7, with rows
    // detect0 to detect7. Each of the 64 values must be nine zeros.
    for (int camera = 0; camera < 8; ++camera)
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(QStringLiteral("0 0 0 0 0 0 0 0 0"),
                sqlitefiles::value(
                    kFile, QStringLiteral("cammer%1").arg(camera), QStringLiteral("detect%1").arg(d)))
                << camera << " " << d;
}
