#pragma once

#include <QString>

#include <vector>

class SystemParams;

// The parameter block in table sysparam of PARAM.db: one row of blank-separated
// integers per group of parameters, under fixed row names that other
// installations' files share.
//
// Owns the "dbIn" connection (the region tables of the cameras run their own
// queries on it by name). GUI thread only; no locking.
class ParamStore {
public:
    // Row positions that are not a parameter of their own.
    static constexpr int kSpare = -1; // read into parameter 201, written from it
    static constexpr int kLanguage = -2; // the display language

    struct Row {
        const char* name;
        std::vector<int> positions; // parameter numbers, kSpare or kLanguage, in row order
        bool insertWhenMissing; // newer rows are added to older files
    };
    // Every integer row, in load order ("password" is handled apart).
    static const std::vector<Row>& rows();

    struct LoadResult {
        bool readable = false; // the file answered; false leaves the built-in defaults
        int language = 0; // 0..3
        int detectCount = 2; // detections per moulding cycle
    };

    explicit ParamStore(const QString& connectionName = QStringLiteral("dbIn"));
    ~ParamStore();
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // Opens an existing parameter file; a missing file is never created (an
    // empty PARAM.db would hide the loss at the next start). False when the file
    // is missing or not a database; the connection then stays closed.
    bool open(const QString& fileName = QStringLiteral("PARAM.db"));
    void close();
    bool isOpen() const;
    // The open file holds what every parameter file has: table sysparam with rows
    // and the first camera's region table "cammer0". An empty file (a copy a power
    // cut left unsynced) opens as a database but would run on defaults with no
    // region judged.
    bool hasDocumentedTables() const;
    QString connectionName() const { return connectionName_; }

    // Reads every row into `params` (which holds the built-in defaults), adds the
    // missing newer rows, turns a clear password into its digest, then applies
    // the load corrections and derives the detections from the machine type.
    // Parameter 134 (stored camera serial numbers) is left to the camera order table.
    LoadResult load(SystemParams& params);

    // Writes every row from `params` and `language` in one transaction; rows the
    // file lacks are not added. False (and nothing changed) when the write fails.
    bool save(const SystemParams& params, int language);

    // The corrections applied after loading (comparisons unsigned, so negative
    // stored values count as huge). `language` is corrected to 0..3.
    static void applyLoadCorrections(SystemParams& params, int& language);
    // Detections enabled and their trigger inputs from the machine type, mould
    // side and switches; returns detectCount (2 or 4).
    static int deriveDetections(SystemParams& params);

private:
    bool readRow(const Row& row, SystemParams& params, int& language);
    void readPassword(SystemParams& params);
    void insertMissingRow(const Row& row);

    QString connectionName_;
};
