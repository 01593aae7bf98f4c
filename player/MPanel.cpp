#include "MPanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MPanel::MPanel(QWidget* parent)
    : QFrame(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    box = new QWidget;
    box->setMaximumSize(350, 210);
    // The box never asks the area for room: a small player area squeezes it, not the reverse.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    outer->addWidget(box);

    column = new QVBoxLayout(box);
    column->setSpacing(15);
    column->setContentsMargins(8, 8, 8, 8);
    column->addStretch();
    column->addStretch();
    hide();
}

void MPanel::Add(QWidget* part, Qt::Alignment alignment)
{
    column->insertWidget(column->count() - 1, part, 0, alignment);
}
