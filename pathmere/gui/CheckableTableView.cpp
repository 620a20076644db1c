#include "CheckableTableView.h"

#include <QCheckBox>

#include "CheckableHeader.h"

CheckableTableView::CheckableTableView(QWidget* parent)
    : QTableView(parent), header_(new CheckableHeader(Qt::Horizontal, this)) {
    connect(header_->checkBox(), &QCheckBox::clicked, this, &CheckableTableView::toggleAll);
    setHorizontalHeader(header_);
}

CheckableTableView::~CheckableTableView() {
    delete header_;
}

void CheckableTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        header_->placeCheckBox();
}

void CheckableTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    emit resized();
}

void CheckableTableView::toggleAll(bool checked) {
    // Through the view's model, so only the rows in view change.
    for (int row = 0; model() && row < model()->rowCount(); ++row)
        model()->setData(model()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}
