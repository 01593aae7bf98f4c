// One question of the exam panel: its identifier and the group of its option buttons, whose
// ids are the options' indexes in the course document (0 is the correct one).
#pragma once

#include <QByteArray>
#include <QWidget>

class QButtonGroup;

class WQuestion : public QWidget
{
    Q_OBJECT

public:
    WQuestion(const QByteArray& id, QWidget* parent = nullptr);

    // Unchecks every option.
    void Clear();

    QByteArray id; // 12 bytes
    QButtonGroup* group;
};
