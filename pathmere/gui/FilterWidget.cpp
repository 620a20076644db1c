#include "FilterWidget.h"

#include <QEvent>

FilterWidget::FilterWidget(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    connect(ui.filterLineEdit, SIGNAL(textChanged(const QString&)), parent, SLOT(onFilterTextChanged(const QString&)));
    connect(ui.clearFilterButton, &QToolButton::clicked, ui.filterLineEdit, &QLineEdit::clear);
}

void FilterWidget::setCompleter(QCompleter* completer) {
    ui.filterLineEdit->setCompleter(completer);
}

void FilterWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}
