#include "CsvExport.h"

#include <QAbstractItemModel>
#include <QSaveFile>

namespace {

void appendCell(QByteArray& out, QString text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend('\'');
    text.replace('"', QLatin1String("\"\""));
    out.append('"').append(text.toUtf8()).append("\";");
}

} // namespace

QByteArray csvText(const QAbstractItemModel& model) {
    QByteArray out;
    for (int column = 0; column < model.columnCount(); ++column)
        appendCell(out, model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    for (int row = 0; row < model.rowCount(); ++row) {
        out.append('\n');
        for (int column = 0; column < model.columnCount(); ++column)
            appendCell(out, model.data(model.index(row, column), Qt::DisplayRole).toString());
    }
    return out;
}

bool writeCsvFile(const QAbstractItemModel& model, const QString& fileName, QString& error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray text = csvText(model);
    if (file.write(text) != text.size() || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
