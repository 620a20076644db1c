#include "CheckableHeader.h"

#include <QCheckBox>

CheckableHeader::CheckableHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), checkBox_(new QCheckBox(this)) {
    connect(this, &QHeaderView::sectionResized, this, [this](int logical, int, int) { handleSectionResized(logical); });
    connect(this, &QHeaderView::sectionMoved, this, &CheckableHeader::handleSectionMoved);
    setSectionsClickable(true);
    checkBox_->hide();
}

void CheckableHeader::placeCheckBox() {
    checkBox_->setGeometry(sectionViewportPosition(0) + CHECK_BOX_INDENT, 6, CHECK_BOX_SIZE, CHECK_BOX_SIZE);
}

void CheckableHeader::showEvent(QShowEvent* event) {
    placeCheckBox();
    checkBox_->show();
    QHeaderView::showEvent(event);
}

void CheckableHeader::handleSectionResized(int i) {
    if (logicalIndex(i) == 0)
        placeCheckBox();
}

void CheckableHeader::handleSectionMoved(int logical, int, int) {
    if (logical == 0)
        placeCheckBox();
}
