// The device table view: its header check box checks or unchecks every shown row.
#pragma once

#include <QTableView>

class CheckableHeader;

class CheckableTableView : public QTableView {
    Q_OBJECT

public:
    explicit CheckableTableView(QWidget* parent = nullptr);
    ~CheckableTableView() override;

    CheckableHeader* checkableHeader() const { return header_; }
    // The width the column's cells in view need to be shown whole.
    int cellsWidth(int column) const { return sizeHintForColumn(column); }

signals:
    // The view has taken its new size; the viewport has its new width.
    void resized();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggleAll(bool checked);

    CheckableHeader* header_;
};
