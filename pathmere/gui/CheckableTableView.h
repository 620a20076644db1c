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

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    void toggleAll(bool checked);

    CheckableHeader* header_;
};
