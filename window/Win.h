// The program's only top-level window. For now the frame with its header and the courses
// page title; the player area, side panel and playback machinery grow into it.
#pragma once

#include <QFrame>

class QFontMetrics;
class QSqlError;

class Win : public QFrame
{
    Q_OBJECT

public:
    Win();
    ~Win() override;

    // Opens the database error dialog for a real error; false for QSqlError::NoError.
    bool DbError(const QSqlError& error);

    // Reference font metrics used to elide names; set by the constructor.
    static QFontMetrics* fmetrics;
};
