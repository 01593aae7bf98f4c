#include "Win.h"

#include "app/Configs.h"
#include "app/WDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSqlError>
#include <QVBoxLayout>

QFontMetrics* Win::fmetrics = nullptr;

Win::Win()
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QCoreApplication::applicationName());
    setLayoutDirection(CONFS && CONFS->ltr ? Qt::LeftToRight : Qt::RightToLeft);
    if (!fmetrics)
        fmetrics = new QFontMetrics(font()); // lives until the process ends

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* area = new QLabel(QCoreApplication::applicationName(), this);
    area->setAlignment(Qt::AlignCenter);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("side"));
    panel->setStyleSheet(QStringLiteral("background: #031415"));
    panel->setFixedWidth(350);
    auto* sideLayout = new QVBoxLayout(panel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QFrame(panel);
    head->setObjectName(QStringLiteral("SHead"));
    auto* headLayout = new QHBoxLayout(head);
    auto* title = new QLabel(QCoreApplication::translate("SCourses", "Courses List"), head);
    headLayout->addWidget(title);
    sideLayout->addWidget(head);
    sideLayout->addStretch();
    layout->addWidget(area, 1);
    layout->addWidget(panel);
    resize(1100, 650);
    show();
}

Win::~Win() = default;

bool Win::DbError(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    auto* dialog = new WDialog(this);
    dialog->Button(tr("Reset APP"), &Configs::Reset);
    dialog->Message(tr("DB %1 Error.").arg(static_cast<int>(error.type()))
                        + QLatin1String("</div><div>") + error.text(),
                    true);
    return true;
}

bool Win::event(QEvent* event)
{
    return QFrame::event(event);
}

bool Win::eventFilter(QObject* watched, QEvent* event)
{
    return QFrame::eventFilter(watched, event);
}

bool Win::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return QFrame::nativeEvent(eventType, message, result);
}
