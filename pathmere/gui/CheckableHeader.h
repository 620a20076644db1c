// A header view with a real check box over the left of section 0.
#pragma once

#include <QHeaderView>

class QCheckBox;

class CheckableHeader : public QHeaderView {
    Q_OBJECT

public:
    // The box sits this far into the first section, and is this wide.
    static const int CHECK_BOX_INDENT = 4;
    static const int CHECK_BOX_SIZE = 14;

    CheckableHeader(Qt::Orientation orientation, QWidget* parent);

    QCheckBox* checkBox() const { return checkBox_; }
    // 4 pixels right of the start of section 0, 6 from the top, 14 by 14.
    void placeCheckBox();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void handleSectionResized(int i);
    void handleSectionMoved(int logical, int oldVisualIndex, int newVisualIndex);

private:
    QCheckBox* checkBox_;
};
