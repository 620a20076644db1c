#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardItemModel>

#include "CsvExport.h"
#include "NetworkNamespace.h"
#include "TempFolder.h"

namespace {

using OrlanTest::readFile;

TEST(Csv, WritesQuotedCellsWithLineFeedsBetweenLines) {
    QStandardItemModel empty(0, 3);
    empty.setHorizontalHeaderLabels({"ID", "Model", "IP"});
    EXPECT_EQ("\"ID\";\"Model\";\"IP\";", csvText(empty).toStdString());

    QStandardItemModel table(0, 3);
    table.setHorizontalHeaderLabels({"ID", "Model", "IP"});
    table.appendRow({new QStandardItem("1"), new QStandardItem("NC \"200\"; x"), new QStandardItem("192.0.2.1")});
    table.appendRow({new QStandardItem("2"), new QStandardItem("=1+2"), new QStandardItem("Камера")});
    EXPECT_EQ("\"ID\";\"Model\";\"IP\";\n\"1\";\"NC \"\"200\"\"; x\";\"192.0.2.1\";\n\"2\";\"'=1+2\";\"Камера\";",
              csvText(table).toStdString());
}

// A spreadsheet reader (Python's csv module) reads every cell back as shown.
TEST(Csv, ReadsBackCellForCell) {
    const QStringList texts = {"plain", "with \"quotes\"", "semi;colon", "=SUM(A1)",      "+1", "-2",
                               "@x",    "\ttab",           "\rreturn",   "Kamera Камера", "",   "a\nb"};
    QStandardItemModel table(0, 2);
    table.setHorizontalHeaderLabels({"Text", "Row"});
    for (int i = 0; i < texts.size(); ++i)
        table.appendRow({new QStandardItem(texts[i]), new QStandardItem(QString::number(i))});
    OrlanTest::TempFolder folder("gui-csv");
    std::string file = folder.path() + "/export.csv";
    QString error;
    ASSERT_TRUE(writeCsvFile(table, QString::fromStdString(file), error)) << error.toStdString();

    std::string script = folder.path() + "/read.py";
    std::ofstream(script) << "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    rows = list(csv.reader(f, delimiter=';', quotechar='\"'))\n"
                             "print(json.dumps(rows))\n";
    const OrlanTest::CommandResult read =
        OrlanTest::runCommand({"python3", script, file}, OrlanTest::CommandOutput::StandardOutputOnly);
    ASSERT_EQ(0, read.status) << "python3 (Debian package python3) is needed";
    const std::string& output = read.output;

    // Every line ends with the last cell's semicolon, which a reader sees as one more, empty cell.
    QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(output)).array();
    ASSERT_EQ(texts.size() + 1, rows.size()) << output;
    EXPECT_EQ(QJsonArray({"Text", "Row", ""}), rows[0].toArray());
    for (int i = 0; i < texts.size(); ++i) {
        QString shown = texts[i];
        if (!shown.isEmpty() && QString("=+-@\t\r").contains(shown[0]))
            shown.prepend('\'');
        EXPECT_EQ(QJsonArray({shown, QString::number(i), ""}), rows[i + 1].toArray()) << i;
    }
}

TEST(Csv, FailedExportKeepsTheOldFileAndSaysWhy) {
    OrlanTest::TempFolder folder("gui-csv");
    std::string file = folder.path() + "/export.csv";
    std::ofstream(file) << "old";
    QStandardItemModel table(0, 1);
    QString error;
    EXPECT_FALSE(writeCsvFile(table, QString::fromStdString(folder.path() + "/absent/x.csv"), error));
    EXPECT_FALSE(error.isEmpty());
    // A folder of that name: the replacement cannot take its place.
    std::string folderName = folder.path() + "/taken.csv";
    ASSERT_EQ(0, mkdir(folderName.c_str(), 0755));
    std::ofstream(folderName + "/inside") << "kept";
    error.clear();
    EXPECT_FALSE(writeCsvFile(table, QString::fromStdString(folderName), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ("kept", readFile(folderName + "/inside"));
    EXPECT_EQ("old", readFile(file));
    table.setHorizontalHeaderLabels({"New"});
    ASSERT_TRUE(writeCsvFile(table, QString::fromStdString(file), error));
    EXPECT_EQ("\"New\";", readFile(file));
}

} // namespace
