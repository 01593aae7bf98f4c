#include "WQuestion.h"

#include <QAbstractButton>
#include <QButtonGroup>

WQuestion::WQuestion(const QByteArray& id, QWidget* parent)
    : QWidget(parent)
    , id(id)
    , group(new QButtonGroup(this))
{
    group->setExclusive(true);
}

void WQuestion::Clear()
{
    // An exclusive group never lets its checked button go.
    group->setExclusive(false);
    if (QAbstractButton* checked = group->checkedButton())
        checked->setChecked(false);
    group->setExclusive(true);
}
