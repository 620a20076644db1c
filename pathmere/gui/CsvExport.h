// The device table as the user sees it, in semicolon-separated, double-quoted
// cells that spreadsheet programs open.
#pragma once

#include <QByteArray>
#include <QString>

class QAbstractItemModel;

// The header line and one line per row of the model, UTF-8, "\n" before each
// row line. A quote in a text is doubled; a text that a spreadsheet would run
// as a formula gets a leading "'".
QByteArray csvText(const QAbstractItemModel& model);

// Replaces the file as a whole; on failure the old file stays and error says why.
bool writeCsvFile(const QAbstractItemModel& model, const QString& fileName, QString& error);
