// The filter field above the device table; its text changes go to the parent's
// onFilterTextChanged(const QString&).
#pragma once

#include <QWidget>

#include "ui_FilterWidget.h"

class QCompleter;

class FilterWidget : public QWidget {
    Q_OBJECT

public:
    explicit FilterWidget(QWidget* parent);

    // The line edit does not own the completer.
    void setCompleter(QCompleter* completer);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui_FilterWidget ui;
};
