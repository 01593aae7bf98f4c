// The course page: the open course's segments and contents, searchable, rebuilt from the
// course document at every opening.
#pragma once

#include "WSPane.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

class SCourse : public WSPane
{
    Q_OBJECT

public:
    explicit SCourse(QWidget* parent = nullptr);

    // Rebuilds the body from the course folder, the info object, the item list and the
    // owner's user document, and shows the page.
    void Course(const QDir& folder, const QJsonObject& info, const QJsonArray& items,
                const QJsonObject& user);

    void Search(const QString& text) override;

    // The back button: closes the open course unless an exam is running.
    void Back();
};
