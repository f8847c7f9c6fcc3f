/*
 * Turns a region's function code, stored parameters and measured value into one report row, and
 * serves a list of such rows to Qt views as read-only text, colours and alignment. reportRowFor()
 * takes the name from reportToolName() and picks the limits by the same code, so a new function
 * code concerns both switches. Finished rows enter through setRows(), whose reset makes attached
 * views query the counts and cells again. The model judges nothing itself: verdict and limits are
 * shown as the row holds them.
 */
#include "results/CameraReportForm_Model.h"

#include <QCoreApplication>

#include <QColor>

#include <cmath>
#include <cstdint>

QString reportToolName(int function)
{
    // Code 8 has no case of its own and gets the default name, as does any unknown code.
    switch (function) {
    case 1:
        return QCoreApplication::translate("CameraReportForm_Model", "斑点检测");
    case 2:
        return QCoreApplication::translate("CameraReportForm_Model", "忽略区域");
    case 3:
        return QCoreApplication::translate("CameraReportForm_Model", "目标定位");
    case 4:
        return QCoreApplication::translate("CameraReportForm_Model", "黑斑面积");
    case 5:
        return QCoreApplication::translate("CameraReportForm_Model", "白斑面积");
    case 6:
        return QCoreApplication::translate("CameraReportForm_Model", "相似度");
    case 7:
        return QCoreApplication::translate("CameraReportForm_Model", "白斑个数");
    case 9:
        return QCoreApplication::translate("CameraReportForm_Model", "温度报警");
    case 10:
        return QCoreApplication::translate("CameraReportForm_Model", "角度矫正");
    default:
        return QCoreApplication::translate("CameraReportForm_Model", "缺陷检测");
    }
}

ReportRow reportRowFor(int position, int function, int p2, int p3, int value, bool passed)
{
    ReportRow row;
    row.number = position + 1;
    row.tool = reportToolName(function);
    // An int cannot carry NaN, so a row built here shows a number unless the caller sets value to
    // NaN afterwards.
    row.value = value;
    row.passed = passed;
    // A limit that a case leaves unset stays 0 and is shown as 0, not as an empty cell.
    switch (function) {
    case 6:
        row.lower = p2;
        break;
    case 1:
        row.lower = p2;
        row.upper = p3;
        break;
    case 9:
        // The cast restores the sign of the low half: p2 = 65486 (0xFFCE) gives -50, and anything
        // in the upper 16 bits is dropped.
        row.lower = static_cast<int16_t>(p2 & 0xFFFF);
        row.upper = static_cast<int16_t>(p3 & 0xFFFF);
        break;
    default:
        row.upper = p3;
        break;
    }
    return row;
}

CameraReportForm_Model::CameraReportForm_Model(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void CameraReportForm_Model::setRows(const QList<ReportRow>& rows)
{
    // The list may change only between these two calls; the reset also invalidates the views'
    // selection and any persistent indexes.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int CameraReportForm_Model::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : rows_.size();
}

int CameraReportForm_Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant CameraReportForm_Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size() || index.column() < 0
        || index.column() >= kColumns)
        return QVariant();
    const ReportRow& row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return row.number;
        case 1:
            return row.tool;
        case 2:
            return row.lower;
        case 3:
            return row.upper;
        case 4:
            // A region that was not judged has no value (NaN).
            return std::isnan(row.value) ? QVariant(QStringLiteral("--")) : QVariant(row.value);
        default:
            return row.passed ? QStringLiteral("OK") : QStringLiteral("NG");
        }
    case Qt::ForegroundRole:
        if (index.column() == kColumns - 1)
            return QColor(row.passed ? Qt::green : Qt::red);
        return QColor(Qt::white);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

QVariant CameraReportForm_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    // QT_TR_NOOP only marks the titles for translation; tr() below looks them up at each call, so
    // they follow the translator installed at that time.
    static const char* const kTitles[kColumns] = {QT_TR_NOOP("序号"), QT_TR_NOOP("检测工具"),
        QT_TR_NOOP("下限"), QT_TR_NOOP("上限"), QT_TR_NOOP("检测值"), QT_TR_NOOP("结果")};
    if (section < 0 || section >= kColumns)
        return QVariant();
    return tr(kTitles[section]);
}

Qt::ItemFlags CameraReportForm_Model::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
